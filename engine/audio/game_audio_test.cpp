/*
 * Builds an in-memory store holding one written pack. It checks that effects find their sample
 * through the sourcefile property, and that takeCommands lists music before effects and then comes
 * back empty.
 */
#include "engine/audio/game_audio.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/data/rpak_writer.h"

namespace velk::audio {
namespace {

std::unique_ptr<ResourceStore> storeWithSounds() {
    // The catalogue names the pack file, the horn sample the sourcefile points to, and two menu
    // tracks for the music set.
    auto store = std::make_unique<ResourceStore>(GameCatalogue({{"sound.rpk", 100},
                                       {"sound/horn/horn_01.wav", 10},
                                       {"music/main_menu/01_theme.mp3", 100},
                                       {"music/main_menu/02_next.wav", 100}}));
    RpakDraft draft;
    // Entry 0x15 carries a sourcefile and 0x16 only mindist, which gives one resolving case and
    // one failing case.
    draft.entries = {
        {0, 0x15, 9, 0, "horn", std::nullopt, propertyPayload("sourcefile sound/horn/horn_01.wav\r\nmindist 3\r\n")},
        {0, 0x16, 9, 0, "silent", std::nullopt, propertyPayload("mindist 3\r\n")},
    };
    store->providePack("sound.rpk", writeRpak(draft));
    return store;
}

TEST(GameAudio, EffectsFindTheirSampleThroughTheResourcesSourcefile) {
    const auto owned = storeWithSounds();
    ResourceStore& store = *owned;
    EXPECT_EQ(resourceSourceFile(store, "sound.rpk", 0x15), "sound/horn/horn_01.wav");
    EXPECT_EQ(resourceSourceFile(store, "sound.rpk", 0x16), std::nullopt);  // no sourcefile
    EXPECT_EQ(resourceSourceFile(store, "sound.rpk", 0x99), std::nullopt);  // no such entry
    EXPECT_EQ(resourceSourceFile(store, "other.rpk", 0x15), std::nullopt);  // a pack not read

    GameAudio audio(store);
    // The resource with a sourcefile plays and returns a positive value; the one without fails
    // with a message naming the pack and the hex id.
    EXPECT_EQ(audio.effects().play({"sound.rpk", 0x15}, 0).value_or(0) > 0, true);
    EXPECT_EQ(audio.effects().play({"sound.rpk", 0x16}, 0).error().message(), "SfxRef sound.rpk:0x16 has no audio source");
}

TEST(GameAudio, CommandsCarryTheMusicFirstThenTheEffects) {
    const auto owned = storeWithSounds();
    ResourceStore& store = *owned;
    GameAudio audio(store);
    ASSERT_TRUE(audio.effects().play({"sound.rpk", 0x15}, 0));
    // The effect was played first, yet its Start comes last, behind the MusicPlay from changeSet
    // and the MusicVolume from setVolume.
    ASSERT_TRUE(audio.music().changeSet(kMusicSetMenu));
    audio.music().setVolume(0.25);
    const AudioCommands commands = audio.takeCommands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].kind, AudioCommand::Kind::MusicPlay);
    EXPECT_EQ(commands[0].path, "music/main_menu/01_theme.mp3");
    EXPECT_EQ(commands[1].kind, AudioCommand::Kind::MusicVolume);
    EXPECT_EQ(commands[1].gain, 0.25);
    EXPECT_EQ(commands[2].kind, AudioCommand::Kind::Start);
    EXPECT_EQ(commands[2].path, "sound/horn/horn_01.wav");
    // The previous take drained both sources.
    EXPECT_TRUE(audio.takeCommands().empty());

    const std::string state = audio.musicStateJson();
    // The fields appear in the order musicStateJson writes them, and the missing artist shows as
    // null.
    EXPECT_NE(state.find(R"("set":3,"index":0,"tracks":2,"title":"01 theme","artist":null)"), std::string::npos) << state;
}

}  // namespace
}  // namespace velk::audio

/*
 * Tests the sound natives through a harness that calls them by class and method name and compares
 * each answer's text form, such as "int -1" or "error: ...". The fixture wires real AudioLevels, a
 * MusicPlayer over a three-file catalogue and ScriptEffects whose resolver knows only resource
 * 0x12, then registers the natives once per test. Each test drives one area: the music calls in
 * sequence, the class constants, volume checks and clamping, and SfxRef play and stop, read back
 * from the commands ScriptEffects queues. The now callback reads the fixture's clock field, so a
 * test can move time by assigning it.
 */
#include "engine/audio/sound_natives.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/script/java/java_value.h"
#include "engine/script/natives/native_test_harness.h"

namespace velk::audio {
namespace {

using java::JavaValue;
using script::testing::describe;

class SoundNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only id 0x12 resolves, to a path built from the pack name, so the nplay test's id 0x44
        // has no source; the expected path shows the empty pack from sfxResource reaching this
        // resolver as frontend.rpk.
        effects = std::make_unique<ScriptEffects>(levels, [](const std::string& pack, std::uint32_t id) {
            return id == 0x12 ? std::optional<std::string>("sound/ui/" + pack + ".wav") : std::nullopt;
        });
        SoundNativeTargets targets{&levels, &music, effects.get(),
                                   [](const JavaValue& receiver) -> std::optional<std::pair<std::string, std::uint32_t>> {
                                       // A receiver stands for a resource only when it is a
                                       // number; its value becomes the id, paired with an empty
                                       // pack, which the header reads as the front end's pack.
                                       if (!receiver.isNumber()) return std::nullopt;
                                       return std::pair{std::string(), std::uint32_t(receiver.number())};
                                   },
                                   [this] { return clock; }};
        // If registration fails, SetUp stops here and each test ends without running its body.
        ASSERT_TRUE(registerSoundNatives(harness.natives, std::move(targets)));
    }

    std::string sound(std::string_view method, std::vector<JavaValue> arguments = {}) {
        return describe(harness.call(kSoundClass, method, std::move(arguments)));
    }
    // The receiver is the integer id; only the position, pitch, flags and key vary, and the other
    // two floats stay fixed.
    std::string nplay(int id, JavaValue position, double pitch, int flags = 0, int key = 0) {
        return describe(harness.callOn(JavaValue::integer(id), kSfxRefClass, "nplay",
                                       {std::move(position), JavaValue::floating(2), JavaValue::floating(float(pitch)),
                                        JavaValue::floating(1), JavaValue::integer(flags), JavaValue::integer(key)}));
    }

    // Set 3 covers the two main_menu files, as the music test's getTotalTracks of 2 shows; the
    // roam_ride file lets playTrack find a catalogued path.
    GameCatalogue catalogue{{{"music/main_menu/first_song.ogg", 10}, {"music/main_menu/second.wav", 20},
                             {"music/roam_ride/ride.mp3", 30}}};
    AudioLevels levels;
    MusicPlayer music{catalogue};
    std::unique_ptr<ScriptEffects> effects;
    double clock = 0;
    script::testing::NativeHarness harness;
};

TEST_F(SoundNativesTest, MusicCallsAndTheirAnswers) {
    struct Step {
        std::string_view method;
        std::vector<JavaValue> arguments;
        std::string answer;
    };
    // The steps share one player and run in order. Before any set, nothing plays, giving -1 and
    // null. After set 3, the title comes from the file name with its underscore read as a space.
    // After nextTrack, re-selecting set 3 still reports 1. An unknown set or an uncatalogued path
    // gives an error. A playTrack path gives a one-track list.
    const Step steps[] = {
        {"getNowPlaying", {}, "int -1"},
        {"getTrackTitle", {}, "String null"},
        {"changeMusicSet", {JavaValue::integer(3)}, "void void"},
        {"getTotalTracks", {}, "int 2"},
        {"getTrackTitle", {}, "String first song"},
        {"getTrackPath", {}, "String music/main_menu/first_song.ogg"},
        {"nextTrack", {}, "void void"},
        {"getTrackIndex", {}, "int 1"},
        {"changeMusicSet", {JavaValue::integer(3)}, "void void"},
        {"getNowPlaying", {}, "int 1"},
        {"changeMusicSet", {JavaValue::integer(7)}, "error: Unknown Java music set 7"},
        {"playTrack", {JavaValue::text("music/roam_ride/ride.mp3")}, "void void"},
        {"getTotalTracks", {}, "int 1"},
        {"playTrack", {JavaValue::text("music/none.mp3")}, "error: Music file unavailable: music/none.mp3"},
        {"getTrackDuration", {}, "float 0"},
        {"getTrackArtist", {}, "String null"},
    };
    // Streaming the method name into the failure shows which step broke.
    for (const Step& step : steps) EXPECT_EQ(sound(step.method, step.arguments), step.answer) << step.method;
}

TEST_F(SoundNativesTest, ConstantsNameChannelsAndSets) {
    // -99 marks a missing field, so an unregistered constant fails the comparison instead of
    // dereferencing null.
    const auto field = [&](std::string_view name) {
        const JavaValue* value = harness.natives.getField(java::intern(kSoundClass), java::intern(name));
        return value ? value->number() : -99;
    };
    EXPECT_EQ(field("CHANNEL_MUSIC"), 1);
    EXPECT_EQ(field("MUSIC_SET_MENU"), 3);
    EXPECT_EQ(field("MUSIC_SET_DRIVING"), 1);
    EXPECT_EQ(field("MUSIC_SET_NONE"), -1);
    EXPECT_EQ(field("MUSIC_SET_ANIM"), 5);
}

TEST_F(SoundNativesTest, VolumesAreCheckedClampedAndTheMusicVolumeFollows) {
    // Channel 1 drives the music volume. A volume of 2 is clamped to 1, and decreasing by 0.25
    // then leaves 0.75.
    EXPECT_EQ(sound("setVolume", {JavaValue::integer(1), JavaValue::floating(2)}), "void void");
    EXPECT_EQ(sound("getVolume", {JavaValue::integer(1)}), "float 1");
    EXPECT_EQ(music.volume(), 1.0);
    EXPECT_EQ(sound("decreaseVolume", {JavaValue::integer(1), JavaValue::floating(0.25)}), "void void");
    EXPECT_EQ(music.volume(), 0.75);
    // An out-of-range channel and an infinite volume share one message; missing arguments are
    // named by their position.
    EXPECT_EQ(sound("setVolume", {JavaValue::integer(3), JavaValue::floating(0.5)}),
              "error: Invalid audio channel or volume");
    EXPECT_EQ(sound("setVolume", {JavaValue::integer(0), JavaValue::floating(std::numeric_limits<float>::infinity())}),
              "error: Invalid audio channel or volume");
    EXPECT_EQ(sound("setVolume", {JavaValue::integer(0)}), "error: Sound.setVolume missing argument 2");
    EXPECT_EQ(sound("getVolume", {}), "error: Sound.getVolume missing argument 1");
    EXPECT_EQ(sound("getVolume", {JavaValue::text("x")}), "error: no native");  // a text fits no numeric parameter
}

TEST_F(SoundNativesTest, NplayPlaysWithClampedPitchAndReportsMissingSources) {
    auto* vector = new java::JavaObject(java::intern("java.lang.Vector3"));
    vector->insert(java::intern("x"), JavaValue::floating(1));
    vector->insert(java::intern("y"), JavaValue::floating(2));
    vector->insert(java::intern("z"), JavaValue::floating(3));
    // A NaN pitch reaches the command as rate 1, and the Vector3's fields become the panner
    // position.
    const std::string voice = nplay(0x12, JavaValue::object(vector), std::numeric_limits<double>::quiet_NaN());
    ASSERT_TRUE(voice.starts_with("int ")) << voice;
    const AudioCommands commands = effects->takeCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].rate, 1);
    EXPECT_EQ(commands[0].path, "sound/ui/frontend.rpk.wav");
    EXPECT_EQ(commands[0].panner, (AudioPanner{{1, 2, 3}, 2, 20, 1}));
    // nplay answers with the same voice id the queued command carries, so a script can later stop
    // it.
    EXPECT_EQ("int " + std::to_string(commands[0].voice), voice);

    // Id 0x44 has no path in the resolver, so nplay fails and names the pack and the hexadecimal
    // id, even though the position is null.
    EXPECT_EQ(nplay(0x44, JavaValue::null(java::intern("Vector3")), 1),
              "error: SfxRef: SfxRef frontend.rpk:0x44 has no audio source");
    // stop takes the voice id returned by nplay and queues a Stop command.
    EXPECT_EQ(describe(harness.callOn(JavaValue::integer(0x12), kSfxRefClass, "stop", {JavaValue::integer(commands[0].voice)})),
              "void void");
    EXPECT_EQ(effects->takeCommands().at(0).kind, AudioCommand::Kind::Stop);
}

}  // namespace
}  // namespace velk::audio

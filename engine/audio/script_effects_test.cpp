/*
 * Checks the effect rate and gain formulas, how requests become start commands with or without a
 * panner, the repeat rule, keyed loop reuse, the missing-source error and the JSON form of a
 * command batch. The lookup fixture knows three resources; any other pack and id has no source.
 */
#include "engine/audio/script_effects.h"

#include <gtest/gtest.h>

#include <limits>

namespace velk::audio {
namespace {

ScriptEffects::SourceLookup lookup() {
    return [](const std::string& pack, std::uint32_t id) -> std::optional<std::string> {
        if (pack == "frontend.rpk" && id == 0x12) return "sound/ui/click.wav";
        if (pack == "frontend.rpk" && id == 0x13) return "sound/ui/hum.wav";
        if (pack == "maps/harbor.rpk" && id == 0x7) return "sound/harbor/bell.wav";
        return std::nullopt;
    };
}

TEST(ScriptEffects, RateAndGainFormulas) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Below 0.1, including negative pitches, clamps up; above 4 clamps down.
    const std::pair<double, double> rates[] = {{0, 1}, {nan, 1}, {0.05, 0.1}, {2.5, 2.5}, {9, 4}, {-1, 0.1}};
    for (auto [pitch, rate] : rates) EXPECT_EQ(effectRate(pitch), rate) << pitch;

    AudioLevels levels;
    // Effects volume 0.5 and game level 0.8 make the gain volume × 0.4: 1 gives 0.4, 5 clamps to
    // 1, and -1 clamps to 0.
    ASSERT_TRUE(levels.setVolume(0, 0.5));
    ASSERT_TRUE(levels.setGameLevel(0.8));
    const std::pair<double, double> gains[] = {{1, 0.4}, {2, 0.8}, {5, 1}, {-1, 0}, {nan, 0}};
    for (auto [volume, gain] : gains) EXPECT_DOUBLE_EQ(effectGain(volume, levels), gain) << volume;
}

TEST(ScriptEffects, StartsPositionalAndFlatVoices) {
    AudioLevels levels;
    ScriptEffects effects(levels, lookup());
    // The empty pack falls back to frontend.rpk and 0x10012 keeps 0x12; with default levels the
    // expected gain equals the requested 0.5.
    const int flat = *effects.play({"", 0x10012, std::nullopt, 0, 0.5, 0.5, 0, 0}, 0);
    const int near = *effects.play({"maps/harbor.rpk", 7, Vec3{1, 2, 3}, 0.5, 1, 1, 0, 0}, 0);
    // The same bell a second later is past the repeat window. Distance 10 gives reference 10 and
    // max 50, while the near call's 0.5 was raised to 1 with max 20.
    const int far = *effects.play({"maps/harbor.rpk", 7, Vec3{1, 2, 3}, 10, 1, 1, 0, 0}, 1);
    const AudioCommands commands = effects.takeCommands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].voice, flat);
    EXPECT_EQ(commands[0].path, "sound/ui/click.wav");  // the id's low 16 bits, in the front end's pack
    EXPECT_EQ(commands[0].rate, 0.5);
    EXPECT_EQ(commands[0].gain, 0.5);
    EXPECT_FALSE(commands[0].panner);
    EXPECT_EQ(commands[1].voice, near);
    EXPECT_EQ(commands[1].panner, (AudioPanner{{1, 2, 3}, 1, 20, 1}));
    EXPECT_EQ(commands[2].voice, far);
    EXPECT_EQ(commands[2].panner, (AudioPanner{{1, 2, 3}, 10, 50, 1}));
}

TEST(ScriptEffects, RepeatRuleHoldsBackTheSameSample) {
    AudioLevels levels;
    ScriptEffects effects(levels, lookup());
    struct Step {
        double time;
        bool started;
    };
    // 0.035 s between starts, and no third one-shot while two play.
    const Step steps[] = {{0.0, true}, {0.02, false}, {0.035, true}, {0.5, false}};
    // 0.0 starts; 0.02 is inside the window; 0.035 starts because the gap is not less than the
    // window; 0.5 is held back by two playing one-shots.
    for (const Step& step : steps)
        EXPECT_EQ(*effects.play({"", 0x12, std::nullopt, 0, 1, 1, 0, 0}, step.time) != 0, step.started) << step.time;
    const AudioCommands commands = effects.takeCommands();
    // Only starts were queued, so commands[0] is the first one-shot; ending it leaves one playing.
    effects.ended(commands[0].voice);
    EXPECT_NE(*effects.play({"", 0x12, std::nullopt, 0, 1, 1, 0, 0}, 0.6), 0);
    // Another sample is not held back.
    EXPECT_NE(*effects.play({"", 0x13, std::nullopt, 0, 1, 1, 0, 0}, 0.6), 0);
}

TEST(ScriptEffects, KeyedLoopsReuseTheirVoiceUntilStopped) {
    AudioLevels levels;
    ScriptEffects effects(levels, lookup());
    const int first = *effects.play({"", 0x13, std::nullopt, 0, 1, 1, kEffectLoopFlag, 4}, 0);
    // The same key at time 1 returns the first voice without a second start.
    EXPECT_EQ(*effects.play({"", 0x13, std::nullopt, 0, 1, 1, kEffectLoopFlag, 4}, 1), first);
    const int otherKey = *effects.play({"", 0x13, std::nullopt, 0, 1, 1, kEffectLoopFlag, 5}, 2);
    EXPECT_NE(otherKey, first);
    // Key 0 is never indexed, so an unkeyed loop gets its own voice.
    const int unkeyed = *effects.play({"", 0x13, std::nullopt, 0, 1, 1, kEffectLoopFlag, 0}, 3);
    EXPECT_NE(unkeyed, first);
    EXPECT_EQ(effects.voiceCount(), 3u);
    effects.takeCommands();

    effects.stop(first);
    EXPECT_EQ(effects.takeCommands(), (AudioCommands{AudioCommand{.kind = AudioCommand::Kind::Stop, .voice = first}}));
    const int again = *effects.play({"", 0x13, std::nullopt, 0, 1, 1, kEffectLoopFlag, 4}, 4);
    // Stopping freed key 4, so the same request starts a new loop voice.
    EXPECT_NE(again, first);
    EXPECT_TRUE(effects.takeCommands()[0].loop);
}

TEST(ScriptEffects, MissingSourceFailsWithTheResourceName) {
    AudioLevels levels;
    ScriptEffects effects(levels, lookup());
    EXPECT_EQ(effects.play({"", 0xab, std::nullopt, 0, 1, 1, 0, 0}, 0).error().message(),
              "SfxRef frontend.rpk:0xab has no audio source");
    // A failed lookup leaves no voice behind.
    EXPECT_EQ(effects.voiceCount(), 0u);
}

TEST(ScriptEffects, CommandsBecomeTheBatchJson) {
    AudioCommands commands = {
        {.kind = AudioCommand::Kind::Start, .voice = 3, .bus = AudioBus::Script, .path = "a\"b.wav", .loop = true,
         .gain = 0.5, .rate = 2, .panner = AudioPanner{{1, 0, -2}, 1, 20, 1}},
        {.kind = AudioCommand::Kind::BusGain, .bus = AudioBus::Master, .gain = 0.25, .timeConstant = 0.05},
        {.kind = AudioCommand::Kind::Stop, .voice = 3, .timeConstant = 0.02},
    };
    // Fields the commands leave unset, such as offset and tc, appear as 0, and the quote in the
    // path is escaped.
    EXPECT_EQ(audioCommandsJson(commands),
              R"([{"op":"start","voice":3,"bus":"script","path":"a\"b.wav","loop":true,"offset":0,"gain":0.5,"rate":2,"tc":0,"rtc":0,)"
              R"("pos":[1,0,-2],"ref":1,"max":20,"rolloff":1},{"op":"bus","bus":"master","gain":0.25,"tc":0.05},)"
              R"({"op":"stop","voice":3,"tc":0.02}])");
}

}  // namespace
}  // namespace velk::audio

/*
 * Tests ambient CFG reading, AmbientAudio's voice, start and repeat limits, and MapAmbience
 * driving it over time. A lookup lambda supplies each sample's properties. A Shell struct confirms
 * every start at once and ends one-shots later, playing the shell's part so the limits can be
 * checked frame by frame.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/audio/ambient_audio.h"
#include "engine/audio/ambient_config.h"
#include "engine/audio/map_ambience.h"

namespace velk::audio {
namespace {

// The first line is not an sfx command and is skipped. Five sfx lines are rejected, and the failed
// sfx_loop on the last line leaves the first loop in place.
TEST(AmbientConfig, ReadsLoopAndRandomLines) {
    const AmbientConfig config = readAmbientConfig(
        "mesh 0x10r\r\n"
        "sfx_loop 0x20r 30 22 4 ; night hum\n"
        "sfx_random 33 12 2 5\n"
        "SFX_RANDOM 0x22 8 1 3 6 18\n"
        "sfx_random 0 8 1 3\n"       // id must be positive
        "sfx_random 0x23r -1 1 3\n"  // radius below 0
        "sfx_random 1.5 8 1 3\n"     // not an integer
        "sfx_random 0x24 8 1\n"      // min without max
        "sfx_loop 0x25r 10 7\n");    // from without to
    ASSERT_TRUE(config.loop);
    // Field order is id, radius, minDelay, maxDelay, from, to. A loop line keeps the default
    // delays of 1.
    EXPECT_EQ(*config.loop, (AmbientSound{0x20, 30, 1, 1, 22 * 3600, 4 * 3600}));
    EXPECT_EQ(config.randoms, (std::vector<AmbientSound>{{33, 12, 2, 5, 0, kSecondsPerDay},
                                                         {0x22, 8, 1, 3, 6 * 3600, 18 * 3600}}));
    // The loop's 30 beats the randoms' 12 and 8.
    EXPECT_EQ(config.largestRadius(), 30);
}

TEST(AmbientConfig, KeepsAtMostSixteenRandomsAndTheLastLoop) {
    std::string text = "sfx_loop 1 5\nsfx_loop 2 6\n";
    // Twenty random lines with ids 1..20, so the cap of sixteen must leave ids 17..20 out.
    for (int i = 1; i <= 20; ++i) text += "sfx_random " + std::to_string(i) + " 5 1 2\n";
    const AmbientConfig config = readAmbientConfig(text);
    EXPECT_EQ(config.randoms.size(), 16u);
    EXPECT_EQ(config.randoms.back().id, 16u);
    EXPECT_EQ(config.loop->id, 2u);
}

TEST(AmbientConfig, DayWindowsIncludingPastMidnight) {
    struct Case {
        double hour, from, to;
        bool inside;
    };
    // The window start is inclusive and the end exclusive: 22 is inside 22..4, but 4 is outside
    // 22..4 and 18 is outside 6..18.
    const Case cases[] = {
        {23, 22, 4, true}, {3, 22, 4, true},  {12, 22, 4, false}, {4, 22, 4, false}, {22, 22, 4, true},
        {6, 6, 18, true},  {18, 6, 18, false}, {5.99, 6, 18, false}, {0, 0, 24, true}, {23.9, 0, 24, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inDayWindow(c.hour * 3600, c.from * 3600, c.to * 3600), c.inside) << c.hour << " in " << c.from << "-" << c.to;
}

// Id 404 fails like a resource without a sourcefile. Id 7 has volume 3, mindist 0.001 and maxdist
// 0 to hit every clamp, and other ids get 0.5, 4 and 80.
AmbientAudio::SampleLookup lookup() {
    return [](const std::string& pack, std::uint32_t id) -> Result<AmbientSample> {
        if (id == 404) return fail("Ambient sound " + pack + ":" + std::to_string(id) + " has no sourcefile");
        return AmbientSample{"sound/amb/" + std::to_string(id) + ".wav", id == 7 ? 3.0 : 0.5, id == 7 ? 0.001 : 4,
                             id == 7 ? 0.0 : 80};
    };
}

TEST(AmbientAudio, GainAndPannerFromTheResource) {
    AudioLevels levels;
    AmbientAudio audio(levels, lookup());
    ASSERT_NE(*audio.play("maps/harbor.rpk", 7, {1, 2, 3}, true, 0), 0);
    ASSERT_NE(*audio.play("maps/harbor.rpk", 8, {1, 2, 3}, false, 0), 0);
    const AudioCommands commands = audio.takeCommands();
    // Id 7 gives gain min(1, 3) = 1, reference max(0.01, 0.001) = 0.01 and maximum max(0.01, 0) =
    // 0.01.
    EXPECT_EQ(commands[0].gain, 1);
    EXPECT_EQ(commands[0].panner, (AudioPanner{{1, 2, 3}, 0.01, 0.01, 1}));
    EXPECT_TRUE(commands[0].loop);
    EXPECT_EQ(commands[1].gain, 0.5);
    EXPECT_EQ(commands[1].panner, (AudioPanner{{1, 2, 3}, 4, 80, 1}));
    EXPECT_FALSE(commands[1].loop);
    EXPECT_EQ(commands[1].bus, AudioBus::Ambient);
}

TEST(AmbientAudio, VoiceAndStartLimits) {
    AudioLevels levels;
    AmbientAudio audio(levels, lookup());
    std::vector<int> voices;
    // Ten distinct loops at time 0 with no start confirmed, so only the first four get voices.
    for (std::uint32_t id = 1; id <= 10; ++id) voices.push_back(*audio.play("p", id, {}, true, 0));
    // Four starts in flight at most.
    EXPECT_EQ(std::count(voices.begin(), voices.end(), 0), 6);
    EXPECT_EQ(audio.startsInFlight(), 4);
    // Confirmed starts free the way; 32 voices at most.
    for (std::uint32_t id = 100; id < 200; ++id) {
        // The returned ids are not kept, so every id in a wide range is confirmed until nothing is
        // in flight. That leaves room for the next play.
        for (int voice = 1; voice < 100000 && audio.startsInFlight() > 0; ++voice) audio.started(voice);
        (void)audio.play("p", id, {}, true, 0);
    }
    for (int voice = 1; voice < 100000; ++voice) audio.started(voice);
    EXPECT_EQ(audio.voiceCount(), kAmbientVoiceLimit);
    // With 32 voices confirmed, a further play is held back even though nothing is in flight.
    EXPECT_EQ(*audio.play("p", 300, {}, true, 0), 0);
}

TEST(AmbientAudio, SameSampleRepeatRuleAndSilentSamples) {
    AudioLevels levels;
    AmbientAudio audio(levels, lookup());
    const int first = *audio.play("p", 5, {}, false, 1.0);
    EXPECT_NE(first, 0);
    // 1.01 is 0.01 s after the first start. 1.04 is 0.04 s after, past 0.035, and is allowed.
    EXPECT_EQ(*audio.play("p", 5, {}, false, 1.01), 0);  // within 0.035 s
    const int second = *audio.play("p", 5, {}, false, 1.04);
    EXPECT_NE(second, 0);
    EXPECT_EQ(*audio.play("p", 5, {}, false, 2.0), 0);  // two one-shots play
    audio.ended(first);
    // Ending one of the two one-shots lets the same sample play again at the same time.
    EXPECT_NE(*audio.play("p", 5, {}, false, 2.0), 0);

    const int quiet = *audio.play("p", 6, {}, true, 0);
    audio.silent(quiet);
    EXPECT_TRUE(audio.unavailable("p", 6));
    // Once marked silent, the sample stays refused at any later time.
    EXPECT_EQ(*audio.play("p", 6, {}, true, 10), 0);

    EXPECT_EQ(audio.play("p", 404, {}, true, 0).error().message(), "Ambient sound p:404 has no sourcefile");
    // The lookup's failure is both returned and kept for the diagnostics line.
    EXPECT_NE(audio.diagnosticLine().find("Ambient sound p:404 has no sourcefile"), std::string::npos);
}

// The shell's side in a test: every start is confirmed at once, and
// one-shots end after a fixed time.
struct Shell {
    AmbientAudio& audio;
    std::vector<std::pair<double, int>> oneShots;
    std::vector<AudioCommand> starts;
    int stops = 0;
    // Each Start is confirmed and recorded. A one-shot is scheduled to end 0.5 s later by the
    // clock passed in, and Stops are only counted.
    void run(double now) {
        for (const AudioCommand& c : audio.takeCommands()) {
            if (c.kind == AudioCommand::Kind::Start) {
                audio.started(c.voice);
                starts.push_back(c);
                if (!c.loop) oneShots.push_back({now + 0.5, c.voice});
            }
            if (c.kind == AudioCommand::Kind::Stop) ++stops;
        }
        // Reports ended for every due one-shot and removes it, so the one-shot count can fall.
        std::erase_if(oneShots, [&](const auto& shot) {
            if (shot.first > now) return false;
            audio.ended(shot.second);
            return true;
        });
    }
};

AmbientConfig loopConfig(double radius, double fromHour, double toHour) {
    AmbientConfig config;
    // Sample id 11 with delays of 1 and the window given in hours.
    config.loop = AmbientSound{11, radius, 1, 1, fromHour * 3600, toHour * 3600};
    return config;
}

TEST(MapAmbience, LoopsPlayInTheirWindowAndReachAndStopOutside) {
    AudioLevels levels;
    AmbientAudio audio(levels, lookup());
    MapAmbience ambience(audio);
    ambience.add("maps/harbor.rpk", {0, 0, 0}, loopConfig(50, 22, 4));
    Shell shell{audio};
    // Each step runs one second of updates, long enough for the 1 s loop retry.
    const auto runFor = [&](double hour, Vec3 listener) {
        for (int i = 0; i < 20; ++i) {
            ambience.update(0.05, listener, hour * 3600, 1);
            shell.run(ambience.clock());
        }
        return audio.voiceCount();
    };
    EXPECT_EQ(runFor(23, {10, 0, 0}), 1);
    EXPECT_EQ(runFor(3, {10, 0, 0}), 1);
    // Noon lies outside 22..4, so the running loop is stopped.
    EXPECT_EQ(runFor(12, {10, 0, 0}), 0);
    EXPECT_EQ(runFor(23, {10, 0, 0}), 1);
    EXPECT_EQ(runFor(23, {250, 0, 50}), 1);   // d² = 65000 ≤ 50² + 250² = 65000
    // 250² + 60² = 66100, past the 65000 bound shown above.
    EXPECT_EQ(runFor(23, {250, 0, 60}), 0);   // just beyond reach
    // The path comes from the lookup lambda for id 11.
    EXPECT_EQ(shell.starts.front().path, "sound/amb/11.wav");
}

TEST(MapAmbience, EndedLoopRestartsNoSoonerThanOneSecondAfterItsStart) {
    AudioLevels levels;
    AmbientAudio audio(levels, lookup());
    MapAmbience ambience(audio);
    ambience.add("p", {0, 0, 0}, loopConfig(10, 0, 24));
    ambience.update(0.25, {}, 0, 1);
    AudioCommands commands = audio.takeCommands();
    const auto start = std::find_if(commands.begin(), commands.end(), [](auto& c) { return c.kind == AudioCommand::Kind::Start; });
    ASSERT_NE(start, commands.end());
    audio.started(start->voice);
    audio.ended(start->voice);  // the shell reports the loop ended (a decode that stopped, say)
    double restartedAt = -1;
    // Twelve updates of 0.25 s bound the wait to 3 s of clock time.
    for (int i = 0; i < 12 && restartedAt < 0; ++i) {
        ambience.update(0.25, {}, 0, 1);
        for (const AudioCommand& c : audio.takeCommands())
            if (c.kind == AudioCommand::Kind::Start) restartedAt = ambience.clock();
    }
    // The restart comes at 1.25, one second after the first start.
    EXPECT_DOUBLE_EQ(restartedAt, 1.25);  // first start at 0.25
}

TEST(MapAmbience, RandomsFireWithTheirDelaysAndTimeScalePauses) {
    AudioLevels levels;
    AmbientAudio audio(levels, lookup());
    MapAmbience ambience(audio);
    AmbientConfig config;
    // Two randoms, each with a 2 s delay and a radius of 40, around an emitter about 7 m from the
    // listener.
    config.randoms = {AmbientSound{21, 40, 2, 2}, AmbientSound{22, 40, 2, 2}};
    ambience.add("p", {5, 0, 5}, config);
    Shell shell{audio};
    // 400 updates of 0.05 s each make 20 s of clock time.
    for (int i = 0; i < 400; ++i) {  // 20 s
        ambience.update(0.05, {}, 12 * 3600, 1);
        shell.run(ambience.clock());
    }
    // One random every 2 s, checked on 0.25 s ticks.
    EXPECT_GE(shell.starts.size(), 8u);
    EXPECT_LE(shell.starts.size(), 10u);
    const bool both = std::any_of(shell.starts.begin(), shell.starts.end(), [](auto& c) { return c.path == "sound/amb/21.wav"; }) &&
                      std::any_of(shell.starts.begin(), shell.starts.end(), [](auto& c) { return c.path == "sound/amb/22.wav"; });
    EXPECT_TRUE(both);

    const double clock = ambience.clock();
    const std::size_t before = shell.starts.size();
    ambience.update(0.5, {}, 12 * 3600, 0);
    EXPECT_EQ(ambience.clock(), clock);
    const AudioCommands paused = audio.takeCommands();
    // With time scale 0 the only command is the ambient bus gain set to 0, and no random starts.
    ASSERT_EQ(paused.size(), 1u);
    EXPECT_EQ(paused[0].kind, AudioCommand::Kind::BusGain);
    EXPECT_EQ(paused[0].gain, 0);
    EXPECT_EQ(shell.starts.size(), before);
    // Frames longer than a second count as one second, times the scale.
    ambience.update(5, {}, 12 * 3600, 2);
    EXPECT_DOUBLE_EQ(ambience.clock(), clock + 2);
}

TEST(MapAmbience, CollectsNearestFirstAndTenThousandInOneCellStayWithinLimits) {
    AudioLevels levels;
    AmbientAudio audio(levels, lookup());
    MapAmbience ambience(audio);
    // Index 0 is this far emitter, so grid emitter i gets index i + 1.
    ambience.add("p", {900, 0, 0}, loopConfig(10, 0, 24));  // far: never near
    for (int i = 0; i < 10000; ++i) {
        AmbientConfig config = loopConfig(5, 0, 24);
        config.loop->id = std::uint32_t(1000 + i % 50);
        config.randoms = {AmbientSound{std::uint32_t(2000 + i % 30), 5, 0.1, 0.2}};
        // A 60-by-60 grid repeats: x = i % 60, z = (i / 60 % 60) × 0.5. Loops share 50 samples and
        // randoms share 30.
        ambience.add("p", {double(i % 60), 0, double(i / 60 % 60) * 0.5}, config);
    }
    Shell shell{audio};
    for (int i = 0; i < 100; ++i) {
        ambience.update(0.05, {1, 0, 1}, 0, 1);
        shell.run(ambience.clock());
        // The limits are checked after every frame, not only at the end.
        ASSERT_LE(audio.voiceCount(), kAmbientVoiceLimit);
        ASSERT_LE(audio.startsInFlight(), kAmbientStartsInFlight);
    }
    EXPECT_EQ(ambience.nearCount(), 10000u);
    EXPECT_EQ(audio.voiceCount(), kAmbientVoiceLimit);
    const auto& near = ambience.nearEmitters();
    // The listener at (1, 0, 1) sits on grid x 1, row 2 (z 1.0), so i = 121 and the index is 122.
    EXPECT_EQ(near.front(), 1u + 60 * 2 + 1);  // the emitter at (1, 0, 1)
    EXPECT_EQ(std::find(near.begin(), near.end(), 0u), near.end());
}

}  // namespace
}  // namespace velk::audio

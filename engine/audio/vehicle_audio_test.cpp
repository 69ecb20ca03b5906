/*
 * Drives VehicleAudio through whole frames and checks the commands it queues. Activation starts
 * the looping voices, and each update() turns a VehicleAudioState into gain, rate, place, bus and
 * one-shot commands. takeCommands() drains the queue between steps. A fixed setup with four
 * engine-part voices and a translated car pose gives known numbers, and the formula helpers
 * windGain, rollingGain and skidGain are checked on their own.
 */
#include "engine/audio/vehicle_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/audio/engine_voice_mix.h"

namespace velk::audio {
namespace {

using vehicle::SurfaceKind;

// Two engine-table loops, one exhaust loop and one item from table 1 that must never start. Any
// path put in `missing` is reported unavailable, which is how the skipping test removes samples.
VehicleAudioSetup demoSetup(std::set<std::string> missing = {}) {
    VehicleAudioSetup setup;
    setup.engineVoices = {
        {{kEngineTable, "parts.engines.demo", 1, 1000, 800, 3000, 0.4, 1.0}, "sound/engine/low.wav", 2.5, 60},
        {{kEngineTable, "parts.engines.demo", 2, 4000, 2500, 6000, 0.4, 1.0}, "sound/engine/high.wav", 2.5, 60},
        {{kExhaustTable, "parts.engines.demo", 3, 2000, 0, 7000, 0.5, 0.5}, "sound/engine/exhaust.wav", 3, 40},
        {{1, "parts.engines.demo", 4, 2000, 0, 7000, 0.5, 0.5}, "sound/engine/turbo.wav", 3, 40},
    };
    setup.exhaustMinVolume = 0.2;
    setup.engineBlock = {0, 0.4, -1.2};
    setup.available = [missing](const std::string& path) { return !missing.contains(path); };
    return setup;
}

// A running engine at half throttle, with the car moved to (10, 0, 5) and not rotated, so world
// positions are the car-frame ones plus that offset.
VehicleAudioState running(double rpm, double time = 1) {
    VehicleAudioState state;
    state.time = time;
    state.rpm = rpm;
    state.throttle = 0.5;
    state.engineRunning = true;
    state.pose = vehicle::translationMatrix({10, 0, 5});
    return state;
}

// First Start for the path, or null; tests use it both to find a start and to prove there was
// none.
const AudioCommand* startOf(const AudioCommands& commands, std::string_view path) {
    for (const AudioCommand& c : commands)
        if (c.kind == AudioCommand::Kind::Start && c.path == path) return &c;
    return nullptr;
}
int countStarts(const AudioCommands& commands, std::string_view path) {
    return int(std::count_if(commands.begin(), commands.end(), [&](const AudioCommand& c) {
        return c.kind == AudioCommand::Kind::Start && c.path == path;
    }));
}
// First Update addressed to the voice id handed out with that voice's Start.
const AudioCommand* updateOf(const AudioCommands& commands, int voice) {
    for (const AudioCommand& c : commands)
        if (c.kind == AudioCommand::Kind::Update && c.voice == voice) return &c;
    return nullptr;
}

// Holds a car already activated, with its start commands drained, so later takeCommands() calls
// see only what update() adds. levels is declared before audio because audio is built from it and
// members are constructed in declaration order.
struct Started {
    AudioLevels levels;
    VehicleAudio audio;
    AudioCommands startCommands;
    explicit Started(VehicleAudioSetup setup = demoSetup()) : audio(std::move(setup), levels) {
        audio.activate();
        startCommands = audio.takeCommands();
    }
    // Dereferences the lookup, so it may be asked only for a path that started at activation.
    int voiceOf(std::string_view path) const { return startOf(startCommands, path)->voice; }
};

TEST(VehicleAudio, ActivationStartsEngineExhaustAndWindLoopsOnly) {
    Started car;
    EXPECT_EQ(car.startCommands.size(), 4u);  // two engine items, one exhaust, wind; table 1 is not played
    const AudioCommand* low = startOf(car.startCommands, "sound/engine/low.wav");
    ASSERT_TRUE(low);
    EXPECT_EQ(low->bus, AudioBus::Engine);
    EXPECT_TRUE(low->loop);
    // The engine loop sits at the engine block with the item's 2.5 and 60 distances.
    EXPECT_EQ(low->panner, (AudioPanner{{0, 0.4, -1.2}, 2.5, 60, 0.25}));
    EXPECT_EQ(startOf(car.startCommands, "sound/engine/exhaust.wav")->panner, (AudioPanner{kExhaustPlace, 3, 40, 0.25}));
    EXPECT_EQ(startOf(car.startCommands, vehicle_sounds::kWind)->bus, AudioBus::Effects);
    EXPECT_FALSE(startOf(car.startCommands, "sound/engine/turbo.wav"));
}

TEST(VehicleAudio, EngineVoicesFollowRpm) {
    Started car;
    car.audio.update(running(2750), false);
    const AudioCommands commands = car.audio.takeCommands();
    const AudioCommand* low = updateOf(commands, car.voiceOf("sound/engine/low.wav"));
    const AudioCommand* high = updateOf(commands, car.voiceOf("sound/engine/high.wav"));
    const AudioCommand* exhaust = updateOf(commands, car.voiceOf("sound/engine/exhaust.wav"));
    ASSERT_TRUE(low && high && exhaust);
    // Each weighs 0.5 at 2750 rpm.
    const double lowVolume = 0.5 * (0.4 + 0.6 * (1950.0 / 2200));
    const double highVolume = 0.5 * (0.4 + 0.6 * (250.0 / 3500));
    // Expected gains go through engineVoiceGain itself, so this checks the inputs handed to the
    // mix, not the mix formula.
    EXPECT_DOUBLE_EQ(low->gain, engineVoiceGain(0.85, lowVolume, 1));
    EXPECT_DOUBLE_EQ(high->gain, engineVoiceGain(0.85, highVolume, 1));
    // Rate is rpm over the item's first number: 2750/1000 and 2750/4000; at 5000 rpm the high
    // voice gives 5000/4000 = 1.25.
    EXPECT_DOUBLE_EQ(low->rate, 2.75);
    EXPECT_DOUBLE_EQ(high->rate, 0.6875);
    EXPECT_EQ(low->timeConstant, 0.07);
    EXPECT_EQ(low->rateTimeConstant, 0.05);
    // Exhaust volume starts from the setup's 0.2 minimum and adds 0.8 of the 0.5 throttle.
    EXPECT_DOUBLE_EQ(exhaust->gain, engineVoiceGain((0.2 + 0.8 * 0.5) * 0.58, 0.5, 1));
    // The voices move with the car: the block and the tail in world space.
    ASSERT_TRUE(low->panner && exhaust->panner);
    // Block (0, 0.4, −1.2) plus the pose offset (10, 0, 5) gives (10, 0.4, 3.8).
    EXPECT_EQ(low->panner->position, (Vec3{10, 0.4, 3.8}));
    EXPECT_EQ(exhaust->panner->position, (Vec3{10, -0.2, 7}));

    // Higher rpm: higher rates; a stopped engine falls silent.
    car.audio.update(running(5000), false);
    EXPECT_DOUBLE_EQ(updateOf(car.audio.takeCommands(), car.voiceOf("sound/engine/high.wav"))->rate, 1.25);
    VehicleAudioState off = running(5000);
    off.engineRunning = false;
    car.audio.update(off, false);
    const AudioCommands silent = car.audio.takeCommands();
    // The loops get a zero-gain update, not a Stop, so the same voice ids keep receiving later
    // updates.
    EXPECT_EQ(updateOf(silent, car.voiceOf("sound/engine/high.wav"))->gain, 0);
    EXPECT_EQ(updateOf(silent, car.voiceOf("sound/engine/exhaust.wav"))->gain, 0);
    // Nothing changed: nothing sent.
    car.audio.update(off, false);
    EXPECT_TRUE(car.audio.takeCommands().empty());
}

TEST(VehicleAudio, BusesFollowLevelsMutingAndVisibility) {
    Started car;
    ASSERT_TRUE(car.levels.setVolume(2, 0.7));
    ASSERT_TRUE(car.levels.setGameLevel(0.9));
    // Passing true mutes the engine and effects buses while the master keeps the 0.9 game level;
    // the master fades with 0.05 s, the others with 0.08 s.
    car.audio.update(running(1000), true);
    AudioCommands buses;
    for (const AudioCommand& c : car.audio.takeCommands())
        if (c.kind == AudioCommand::Kind::BusGain) buses.push_back(c);
    EXPECT_EQ(buses, (AudioCommands{{.kind = AudioCommand::Kind::BusGain, .bus = AudioBus::Master, .gain = 0.9, .timeConstant = 0.05},
                                    {.kind = AudioCommand::Kind::BusGain, .bus = AudioBus::Engine, .gain = 0, .timeConstant = 0.08},
                                    {.kind = AudioCommand::Kind::BusGain, .bus = AudioBus::Effects, .gain = 0, .timeConstant = 0.08}}));
    // Suspending silences the master instead; unmuted, the engine bus shows the 0.7 set for volume
    // index 2, and bus commands come master first, then engine.
    car.audio.suspend(true);
    car.audio.update(running(1000), false);
    const AudioCommands next = car.audio.takeCommands();
    EXPECT_EQ(next[0].gain, 0);  // master silent while hidden
    EXPECT_EQ(next[1].gain, 0.7);
}

TEST(VehicleAudio, IgnitionPlaysOnceWhenCrankingStarts) {
    Started car;
    int ignitions = 0;
    // Cranking goes false, true, true, false, true: the sound starts only on the two rises, never
    // again while cranking stays true.
    for (bool cranking : {false, true, true, false, true}) {
        VehicleAudioState state = running(300);
        state.cranking = cranking;
        car.audio.update(state, false);
        const AudioCommands commands = car.audio.takeCommands();
        if (const AudioCommand* start = startOf(commands, vehicle_sounds::kIgnition)) {
            ++ignitions;
            EXPECT_EQ(start->gain, 0.75);
            EXPECT_EQ(start->bus, AudioBus::Engine);
            EXPECT_FALSE(start->loop);
        }
    }
    EXPECT_EQ(ignitions, 2);
}

TEST(VehicleAudio, WindTyreAndSkidFormulas) {
    // The points fit a ramp from zero at 11 m/s to 0.18 at 53 m/s, flat beyond; the rate rises
    // from 0.8 with speed.
    const std::pair<double, double> wind[] = {{0, 0}, {11, 0}, {32, 0.09}, {53, 0.18}, {80, 0.18}};
    for (auto [speed, gain] : wind) EXPECT_DOUBLE_EQ(windGain(speed), gain) << speed;
    const std::pair<double, double> windRates[] = {{0, 0.8}, {45, 1.3}, {100, 1.6}};
    for (auto [speed, rate] : windRates) EXPECT_DOUBLE_EQ(windRate(speed), rate) << speed;

    struct Case {
        WheelAudioState wheel;
        double speed;
        double rolling;
        double skid;
    };
    // Wheel fields are contact, rolling speed, slip and lateral speed. The slide is the hypotenuse
    // of slip and lateral (3, 4 gives 5; 8, 6 gives 10). A wheel off the ground makes neither
    // sound, and rolling gain uses the spin's size, so −31 sounds like 31.
    const Case cases[] = {
        {{true, 16, 0, 0}, 16, 0.06, 0},
        {{true, -31, 0, 0}, 31, 0.12, 0},
        {{false, 31, 20, 20}, 31, 0, 0},
        {{true, 0.5, 3, 4}, 2, 0, 0.09},                      // slide 5 m/s, below 8 m/s: f = 1
        {{true, 10, 8, 6}, 30, 0.036, 0.24 * 0.45},            // slide 10 m/s, f = 0.45
        {{true, 10, 0, 12}, 19, 0.036, 0.3 * (1 - 0.55 * 0.5)},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(rollingGain(c.wheel), c.rolling, 1e-12) << c.wheel.rollingSpeed;
        EXPECT_NEAR(skidGain(c.wheel, c.speed), c.skid, 1e-12) << c.wheel.lateralSpeed;
    }
}

TEST(VehicleAudio, SurfaceChangeSwapsTheWheelsPair) {
    Started car;
    VehicleAudioState state = running(1000);
    state.wheels = {WheelAudioState{true, 10, 0, 0, SurfaceKind::Road, {1, 0, 1}}};
    car.audio.update(state, false);
    const AudioCommands onRoad = car.audio.takeCommands();
    // On road the pair is Wheel_Asphalt and Slip3, both placed at the wheel's contact point.
    const AudioCommand* rolling = startOf(onRoad, "sound/wav/surface/Wheel_Asphalt.wav");
    ASSERT_TRUE(rolling);
    EXPECT_EQ(rolling->panner, (AudioPanner{{1, 0, 1}, 2, 45, 0.25}));
    EXPECT_EQ(startOf(onRoad, "sound/wav/surface/Slip3.wav")->panner, (AudioPanner{{1, 0, 1}, 2, 55, 0.25}));

    for (auto [surface, rollingPath, skidPath] :
         {std::tuple{SurfaceKind::Grass, "sound/wav/surface/Fld.wav", "sound/wav/surface/Slip.wav"},
          std::tuple{SurfaceKind::Dirt, "sound/wav/surface/Kavics.wav", "sound/wav/surface/skid_sand.wav"}}) {
        // Each surface change stops the old pair with a 0.02 fade and starts the new surface's
        // pair.
        state.wheels[0].surface = surface;
        car.audio.update(state, false);
        const AudioCommands commands = car.audio.takeCommands();
        EXPECT_EQ(std::count_if(commands.begin(), commands.end(), [](const AudioCommand& c) {
                      return c.kind == AudioCommand::Kind::Stop && c.timeConstant == 0.02;
                  }), 2);
        EXPECT_TRUE(startOf(commands, rollingPath));
        EXPECT_TRUE(startOf(commands, skidPath));
    }
    // The four activation loops plus one rolling and one skid loop: a swapped pair replaces the
    // old one rather than adding to it.
    EXPECT_EQ(car.audio.loopCount(), 4 + 2);
}

TEST(VehicleAudio, SharpSkidRearmsOnlyAfterSlowingOrStraightening) {
    Started car;
    struct Step {
        double speed;
        double lateral;
        bool plays;
    };
    // The sharp skid plays from a lateral speed of 3.5, not 3.0, and only above 14 m/s. Once
    // played, it waits until the slide drops to 1.6 or the speed to 9; 2.0 at 12 m/s does not
    // re-arm it.
    const Step steps[] = {
        {20, 3.0, false}, {20, 3.5, true},  {20, 5.0, false}, {12, 2.0, false},  // still sliding: not re-armed
        {20, 4.0, false}, {20, 1.6, false}, {20, 4.0, true},                     // straightened: re-armed
        {9, 4.0, false},  {15, 4.0, true},  {14, 4.0, false},                     // slowed to 9: re-armed; 14 is not above 14
    };
    double time = 0;
    for (const Step& step : steps) {
        VehicleAudioState state = running(2000, time += 0.1);
        state.speed = step.speed;
        // The first wheel barely slides. The second carries the slide with a negative sign, so its
        // size counts, and the cue is placed at that wheel's contact point.
        state.wheels = {WheelAudioState{true, 10, 0, 0.5}, WheelAudioState{true, 10, 0, -step.lateral, SurfaceKind::Road, {2, 0, 0}}};
        car.audio.update(state, false);
        const AudioCommands commands = car.audio.takeCommands();
        const AudioCommand* skid = startOf(commands, vehicle_sounds::kSharpSkid);
        EXPECT_EQ(skid != nullptr, step.plays) << step.speed << " " << step.lateral;
        if (skid) {
            EXPECT_DOUBLE_EQ(skid->gain, 0.62 * skidSpeedFactor(step.speed));
            EXPECT_EQ(skid->panner->position, (Vec3{2, 0, 0}));
        }
    }
}

TEST(VehicleAudio, CollisionsPlayBySpeedAtMostEvery160ms) {
    Started car;
    struct Step {
        double time;
        std::vector<CollisionHit> hits;
        int samples;  // how many of the three samples start
    };
    // Hits are speed, impulse and point. A cue plays at most once per 0.16 s, counted from the
    // last one that played, and takes the fastest qualifying hit. The number of samples started
    // follows that speed here: 5 gives 1, 10 gives 2, 20 gives 3.
    const Step steps[] = {
        {1.00, {{5, 500, {1, 2, 3}}}, 1},
        {1.10, {{20, 5000}}, 0},  // within 0.16 s of the last
        {1.30, {{20, 5000}}, 3},
        {1.50, {{1.5, 9000}, {9, 100}}, 0},  // below the cue thresholds
        {1.70, {{8, 200}, {20, 180}, {30, 100}}, 3},  // the strongest qualifying cue: 20 m/s
        {1.90, {{10, 300}}, 2},
    };
    for (const Step& step : steps) {
        VehicleAudioState state = running(1000, step.time);
        state.collisions = step.hits;
        car.audio.update(state, false);
        const AudioCommands commands = car.audio.takeCommands();
        const int started = countStarts(commands, vehicle_sounds::kCollision) + countStarts(commands, vehicle_sounds::kMetalHit) +
                            countStarts(commands, vehicle_sounds::kHeavyHit);
        EXPECT_EQ(started, step.samples) << step.time;
        // time == 1.0 is exact because the step's literal is 1.00; these checks apply to the 5 m/s
        // hit at (1, 2, 3).
        if (const AudioCommand* hit = startOf(commands, vehicle_sounds::kCollision); hit && step.time == 1.0) {
            EXPECT_DOUBLE_EQ(hit->gain, 0.32 + 0.48 * (3.0 / 18));
            EXPECT_DOUBLE_EQ(hit->rate, 0.9 + 5.0 / 90);
            EXPECT_EQ(hit->offset, 0.03);
            EXPECT_EQ(hit->bus, AudioBus::Collisions);
            EXPECT_EQ(hit->panner, (AudioPanner{{1, 2, 3}, 3, 70, 0.25}));
        }
        if (const AudioCommand* heavy = startOf(commands, vehicle_sounds::kHeavyHit)) {
            EXPECT_EQ(heavy->gain, 0.25);
            EXPECT_DOUBLE_EQ(heavy->rate, 1.05 * 1.12);
            EXPECT_EQ(heavy->offset, 0.06);
        }
    }
}

TEST(VehicleAudio, MissingSamplesAreSkipped) {
    // The high engine, wind, collision and asphalt skid samples are reported missing.
    Started car(demoSetup({"sound/engine/high.wav", vehicle_sounds::kWind, vehicle_sounds::kCollision,
                           "sound/wav/surface/Slip3.wav"}));
    // Only low and exhaust start; the turbo item would not start anyway.
    EXPECT_EQ(car.startCommands.size(), 2u);
    VehicleAudioState state = running(2750);
    state.collisions = {{20, 5000}};
    state.wheels = {WheelAudioState{true, 10}};
    car.audio.update(state, false);
    const AudioCommands commands = car.audio.takeCommands();
    EXPECT_FALSE(startOf(commands, vehicle_sounds::kCollision));
    // The other collision samples still play, and the rolling loop starts without its skid
    // partner.
    EXPECT_TRUE(startOf(commands, vehicle_sounds::kMetalHit));
    EXPECT_TRUE(startOf(commands, "sound/wav/surface/Wheel_Asphalt.wav"));
    EXPECT_FALSE(startOf(commands, "sound/wav/surface/Slip3.wav"));
}

}  // namespace
}  // namespace velk::audio

/*
 * Drives TrafficAudio with a fake traffic system that moves cars around a circle of radius 50 and
 * reports each car every step. The tests check the rate and gain formulas, that nothing sounds
 * before activate, the start parameters, per-step updates, quick silencing when inactive or
 * hidden, disposal, and a missing idle sample.
 */
#include "engine/audio/traffic_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velk::audio {
namespace {

// Stands in for the traffic system: cars on a circle, each asking the audio
// for a voice and reporting its place, rpm and throttle every frame.
struct FakeTraffic {
    struct Car {
        int voice = 0;
        double angle = 0;
        double rpm = 900;
        double throttle = 0;
        bool visible = true;
    };
    std::vector<Car> cars;

    void spawn(TrafficAudio& audio, int count) {
        // Car i starts at angle 0.5i, 900 + 500i rpm and throttle 0.2i; dereferencing addVoice
        // assumes it succeeds.
        for (int i = 0; i < count; ++i) cars.push_back({*audio.addVoice(), i * 0.5, 900.0 + 500 * i, 0.2 * i});
    }
    void step(TrafficAudio& audio) {
        for (Car& car : cars) {
            // The angle grows before each update, so after two steps car 1 is at 0.5 + 0.2 = 0.7,
            // the angle checked below.
            car.angle += 0.1;
            audio.update(car.voice, {50 * std::cos(car.angle), 0, 50 * std::sin(car.angle)}, car.rpm, car.throttle);
        }
    }
};

TEST(TrafficAudio, RateAndGainFormulas) {
    // Pairs of rpm and the rate expected for it.
    const std::pair<double, double> rates[] = {{1100, 1}, {0, 0.65}, {2200, 2}, {9999, 3}};
    for (auto [rpm, rate] : rates) EXPECT_DOUBLE_EQ(trafficVoiceRate(rpm), rate) << rpm;
    EXPECT_DOUBLE_EQ(trafficVoiceGain(1, 0), 0.08);
    // Negative throttle counts by its size: 0.5 × (0.08 + 0.06) = 0.07.
    EXPECT_DOUBLE_EQ(trafficVoiceGain(0.5, -1), 0.07);
}

TEST(TrafficAudio, VoicesStartOnActivationAndFollowTheirCars) {
    AudioLevels levels;
    ASSERT_TRUE(levels.setGameLevel(0.5));
    TrafficAudio audio(levels, [](const std::string&) { return true; });
    FakeTraffic traffic;
    traffic.spawn(audio, 3);
    traffic.step(audio);
    EXPECT_TRUE(audio.takeCommands().empty());  // no sound before a user gesture

    audio.activate();
    AudioCommands commands = audio.takeCommands();
    // One Start per car, among the set commands apply adds after each start.
    ASSERT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const AudioCommand& c) { return c.kind == AudioCommand::Kind::Start; }),
              3);
    const AudioCommand& start = commands[0];
    EXPECT_EQ(start.path, kTrafficIdleSound);
    EXPECT_EQ(start.bus, AudioBus::Traffic);
    EXPECT_EQ(start.lowpassHz, 850);
    EXPECT_EQ(start.lowpassQ, 0.5);
    EXPECT_EQ(start.panner->refDistance, 4);
    EXPECT_EQ(start.panner->maxDistance, 100);
    EXPECT_EQ(start.panner->rolloff, 1.2);

    // At game level 0.5, car 1 should get gain 0.5 × 0.14 and rate 2200 / 1100 = 2.
    traffic.cars[1].throttle = -1;
    traffic.cars[1].rpm = 2200;
    traffic.step(audio);
    commands = audio.takeCommands();
    ASSERT_EQ(commands.size(), 3u);  // every car moved
    // Index 1 is car 1, because cars are updated in spawn order.
    EXPECT_DOUBLE_EQ(commands[1].gain, 0.5 * 0.14);
    EXPECT_DOUBLE_EQ(commands[1].rate, 2);
    EXPECT_EQ(commands[1].timeConstant, 0.1);
    EXPECT_EQ(commands[1].panner->position[0], 50 * std::cos(0.7));
}

TEST(TrafficAudio, InactiveOrHiddenCarsFallSilentQuickly) {
    AudioLevels levels;
    TrafficAudio audio(levels, [](const std::string&) { return true; });
    audio.activate();
    FakeTraffic traffic;
    traffic.spawn(audio, 2);
    traffic.step(audio);
    audio.takeCommands();

    // Deactivating one car queues one command: gain 0, with the 0.05 silence time.
    audio.setActive(traffic.cars[0].voice, false);
    AudioCommands commands = audio.takeCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].gain, 0);
    EXPECT_EQ(commands[0].timeConstant, 0.05);

    audio.setHidden(true);
    commands = audio.takeCommands();
    ASSERT_EQ(commands.size(), 1u);  // the other car; the first is silent already
    EXPECT_EQ(commands[0].gain, 0);
    // Only car 1 returns, because car 0 is still inactive; its gain uses the default game level of
    // 1 and throttle 0.2.
    audio.setHidden(false);
    commands = audio.takeCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_DOUBLE_EQ(commands[0].gain, trafficVoiceGain(1, 0.2));
}

TEST(TrafficAudio, DisposalStopsVoicesAndRefusesNewOnes) {
    AudioLevels levels;
    TrafficAudio audio(levels, [](const std::string&) { return true; });
    audio.activate();
    FakeTraffic traffic;
    traffic.spawn(audio, 2);
    audio.takeCommands();
    audio.dispose();
    const AudioCommands commands = audio.takeCommands();
    // One Stop per remaining car.
    EXPECT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].kind, AudioCommand::Kind::Stop);
    EXPECT_EQ(audio.addVoice().error().message(), "Traffic audio disposed");
}

TEST(TrafficAudio, WithoutTheIdleSampleVoicesAreSkipped) {
    AudioLevels levels;
    TrafficAudio audio(levels, [](const std::string&) { return false; });
    audio.activate();
    FakeTraffic traffic;
    traffic.spawn(audio, 2);
    traffic.step(audio);
    EXPECT_TRUE(audio.takeCommands().empty());
    // Cars stay counted even though their voices never started.
    EXPECT_EQ(audio.voiceCount(), 2u);
}

}  // namespace
}  // namespace velk::audio

// The audio rules' cost per frame: the driven car's vehicle audio (engine
// and exhaust voices, wind, four wheels, collisions) and the map's ambience
// with 500 emitters in range, its 32-voice limit full, plus writing the
// frame's commands as the batch's JSON. Printed per frame beside the bar
// (0.3 ms in WebAssembly) and the share of a 60 Hz frame. Best of N rounds,
// processor time; both builds print the same command count (the rules are
// deterministic across targets).
//   velk_bench_audio [ROUNDS]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <vector>

#include "bench/process_clock.h"
#include "engine/audio/map_ambience.h"
#include "engine/audio/vehicle_audio.h"

namespace {

using namespace velk::audio;

constexpr int kFrames = 6000;
constexpr int kEmitters = 500;
constexpr double kFrameSeconds = 1.0 / 60;
constexpr double kBarMs = 0.3;

VehicleAudioSetup carSetup() {
    VehicleAudioSetup setup;
    const double bands[][3] = {{900, 0, 1800}, {3000, 1500, 4500}, {5500, 4000, 7000}};
    for (std::uint32_t i = 0; i < 3; ++i)
        setup.engineVoices.push_back({{kEngineTable, "parts.engines.demo", i + 1, bands[i][0], bands[i][1], bands[i][2], 0.4, 1.0},
                                      "sound/engine/" + std::to_string(i) + ".wav"});
    setup.engineVoices.push_back({{kExhaustTable, "parts.engines.demo", 9, 2000, 0, 7000, 0.3, 0.8}, "sound/engine/exhaust.wav"});
    setup.exhaustMinVolume = 0.2;
    setup.engineBlock = {0, 0.5, 1.2};
    return setup;
}

struct Frame {
    int commands = 0;
    std::size_t jsonBytes = 0;
};

// One round: a car driving a loop through the emitters for kFrames frames.
Frame runRound(double& rulesSeconds, double& jsonSeconds, std::vector<double>& frameSeconds) {
    AudioLevels levels;
    VehicleAudio car(carSetup(), levels);
    AmbientAudio ambient(levels, [](const std::string&, std::uint32_t id) -> velk::Result<AmbientSample> {
        return AmbientSample{"sound/amb/" + std::to_string(id % 40) + ".wav", 0.8, 2, 120};
    });
    MapAmbience ambience(ambient, 42);
    for (int i = 0; i < kEmitters; ++i) {
        AmbientConfig config;
        config.loop = AmbientSound{std::uint32_t(100 + i), 40, 1, 1, 0, kSecondsPerDay};
        config.randoms = {AmbientSound{std::uint32_t(1000 + i), 30, 2, 6}, AmbientSound{std::uint32_t(2000 + i), 30, 1, 3}};
        // A 200 m square around the listener's loop: every emitter stays in range.
        ambience.add("maps/harbor.rpk", {double(i % 25) * 8 - 100, 0, double(i / 25) * 10 - 100}, config);
    }
    car.activate();
    std::deque<std::pair<int, int>> oneShots;  // (frame it ends, voice)
    Frame out;
    VehicleAudioState state;
    state.engineRunning = true;
    state.wheels.resize(4);
    for (int frame = 0; frame < kFrames; ++frame) {
        const double t = frame * kFrameSeconds;
        const double start = cpuSeconds();
        state.time = t;
        state.rpm = 900 + 5000 * (0.5 + 0.5 * std::sin(t * 0.7));
        state.throttle = 0.5 + 0.5 * std::sin(t * 1.3);
        state.speed = 20 + 15 * std::sin(t * 0.2);
        const velk::vehicle::Vec3 place{30 * std::cos(t * 0.1), 0, 30 * std::sin(t * 0.1)};
        state.pose = velk::vehicle::translationMatrix(place);
        for (int w = 0; w < 4; ++w) {
            WheelAudioState& wheel = state.wheels[w];
            wheel.contact = true;
            wheel.rollingSpeed = state.speed;
            wheel.lateralSpeed = 3 * std::sin(t * 2 + w);
            wheel.slipSpeed = std::sin(t * 3 + w);
            wheel.surface = velk::vehicle::SurfaceKind((frame / 600 + w) % 3);
            wheel.contactPoint = {place[0] + (w % 2 ? 0.8 : -0.8), 0, place[2] + (w < 2 ? 1.3 : -1.3)};
        }
        state.collisions.clear();
        if (frame % 45 == 0) state.collisions.push_back({4.0 + frame % 20, 900, place});
        car.update(state, false);
        ambience.update(kFrameSeconds, place, std::fmod(12 * 3600 + t * 60, kSecondsPerDay), 1);
        AudioCommands commands = car.takeCommands();
        for (AudioCommand& command : ambient.takeCommands()) commands.push_back(std::move(command));
        const double rulesEnd = cpuSeconds();
        const std::string json = audioCommandsJson(commands);
        const double jsonEnd = cpuSeconds();
        rulesSeconds += rulesEnd - start;
        frameSeconds.push_back(jsonEnd - start);
        jsonSeconds += jsonEnd - rulesEnd;
        out.commands += int(commands.size());
        out.jsonBytes += json.size();

        // The shell: starts confirm at once, one-shots end after half a second.
        for (const AudioCommand& command : commands) {
            if (command.kind != AudioCommand::Kind::Start || command.bus != AudioBus::Ambient) continue;
            ambient.started(command.voice);
            if (!command.loop) oneShots.push_back({frame + 30, command.voice});
        }
        while (!oneShots.empty() && oneShots.front().first <= frame) {
            ambient.ended(oneShots.front().second);
            oneShots.pop_front();
        }
        if (frame == kFrames - 1 && ambient.voiceCount() != kAmbientVoiceLimit)
            std::fprintf(stderr, "ambient voices %d, expected the limit\n", ambient.voiceCount());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    double bestRules = 1e30, bestJson = 1e30, bestWorst = 1e30;
    Frame frame;
    for (int round = 0; round < rounds; ++round) {
        double rules = 0, json = 0;
        std::vector<double> frames;
        frame = runRound(rules, json, frames);
        // The 99th percentile takes in the 0.25 s scheduling passes (one frame
        // in 15) and leaves out a rare pause of the host (a compiler tier-up).
        std::sort(frames.begin(), frames.end());
        bestWorst = std::min(bestWorst, frames[frames.size() * 99 / 100]);
        bestRules = std::min(bestRules, rules / kFrames);
        bestJson = std::min(bestJson, json / kFrames);
    }
    const double totalMs = (bestRules + bestJson) * 1e3;
    std::printf("audio update per frame (vehicle audio + %d emitters in range, 32-voice limit full): rules %.4f ms, "
                "batch JSON %.4f ms, total %.4f ms = %.2f of the %.1f ms bar, %.2f%% of a 60 Hz frame; "
                "99th percentile frame %.4f ms = %.2f of the bar "
                "(%d commands, %zu JSON bytes over %d frames)\n",
                kEmitters, bestRules * 1e3, bestJson * 1e3, totalMs, totalMs / kBarMs, kBarMs,
                totalMs / (kFrameSeconds * 1e3) * 100, bestWorst * 1e3, bestWorst * 1e3 / kBarMs,
                frame.commands, frame.jsonBytes, kFrames);
    return 0;
}

// Generated sounds: an engine loop, a horn and a short music set.
#include <cmath>
#include <numbers>

#include "tools/forge/demo/demo_game.h"
#include "tools/forge/writers/wav_writer.h"

namespace velk::forge {
namespace {

constexpr std::uint32_t kRate = 22050;

std::int16_t sample(double value) {
    const double clamped = value < -1 ? -1 : value > 1 ? 1 : value;
    return static_cast<std::int16_t>(std::lround(clamped * 32000));
}

// A rough four-cylinder hum: a sawtooth at the firing frequency with two harmonics.
std::vector<std::int16_t> engineLoop() {
    std::vector<std::int16_t> out(kRate);  // one second, loops seamlessly at 60 Hz
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        const double saw = 2 * std::fmod(t * 60, 1.0) - 1;
        const double harmonic = std::sin(2 * std::numbers::pi * 120 * t) * 0.3 + std::sin(2 * std::numbers::pi * 180 * t) * 0.15;
        out[i] = sample(0.45 * saw + harmonic);
    }
    return out;
}

std::vector<std::int16_t> horn() {
    std::vector<std::int16_t> out(kRate / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        const double envelope = std::min(1.0, t * 40) * std::min(1.0, (0.5 - t) * 40);
        const double tone = std::sin(2 * std::numbers::pi * 420 * t) + std::sin(2 * std::numbers::pi * 525 * t);
        out[i] = sample(0.35 * envelope * tone);
    }
    return out;
}

// Eight seconds of slow chords (A minor, F, C, G), one per two seconds.
std::vector<std::int16_t> musicTrack(double transpose) {
    constexpr double kChords[4][3] = {{220.0, 261.63, 329.63}, {174.61, 220.0, 261.63},
                                      {261.63, 329.63, 392.0}, {196.0, 246.94, 293.66}};
    std::vector<std::int16_t> out(kRate * 8);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        const auto& chord = kChords[static_cast<int>(t / 2) % 4];
        const double inChord = std::fmod(t, 2.0);
        const double envelope = std::min(1.0, inChord * 8) * std::exp(-inChord * 0.8);
        double value = 0;
        for (double frequency : chord) value += std::sin(2 * std::numbers::pi * frequency * transpose * t);
        out[i] = sample(0.25 * envelope * value);
    }
    return out;
}

}  // namespace

std::vector<ForgedFile> demoSounds() {
    return {
        {"sound/engine/vespera_loop.wav", encodeWav(engineLoop(), kRate)},
        {"sound/horn/horn_01.wav", encodeWav(horn(), kRate)},
        {"music/demo/night_drive.wav", encodeWav(musicTrack(1.0), kRate)},
        {"music/demo/harbor_lights.wav", encodeWav(musicTrack(1.189), kRate)},
    };
}

}  // namespace velk::forge

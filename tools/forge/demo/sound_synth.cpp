/*
 * Generates mono 16-bit sample buffers at kRate for the demo's sounds. Each generator sizes its
 * buffer from a duration and walks the sample index, deriving the time t = i / kRate. It mixes
 * sines, sawtooths and Noise output, then passes the result through sample(), which clamps and
 * scales it. Noise is a local generator seeded on each call, so no state is shared and the
 * functions give the same result in any call order.
 */
#include "tools/forge/demo/sound_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velk::forge::sound_synth {
namespace {

constexpr double kTau = 2 * std::numbers::pi;

// A linear congruential generator: the same noise on every machine.
class Noise {
public:
    // The multiply spreads nearby seeds apart, and the +1 keeps seed 0 from starting at state 0;
    // the arithmetic wraps modulo 2^32.
    explicit Noise(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    double next() {
        state_ = state_ * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 give 0..1 (1 excluded), and × 2 − 1 maps that to -1..1.
        return double(state_ >> 8) / double(1u << 24) * 2 - 1;
    }

private:
    std::uint32_t state_;
};

// Truncates: 0.8 s at 22050 Hz gives 17640 samples.
std::size_t lengthOf(double seconds) { return std::size_t(seconds * kRate); }

}  // namespace

std::int16_t sample(double value) {
    const double clamped = std::clamp(value, -1.0, 1.0);
    // Full scale is ±32000, below the int16 limits; 0.5 becomes 16000.
    return static_cast<std::int16_t>(std::lround(clamped * 32000));
}

Samples engineTone(double rpm, double brightness) {
    // Whole cycles per second keep the loop seamless.
    const double firing = std::round(rpm / 60 * 2);
    Samples out(kRate);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        const double saw = 2 * std::fmod(t * firing, 1.0) - 1;
        const double harmonics = std::sin(kTau * 2 * firing * t) * 0.3 * brightness +
                                 std::sin(kTau * 3 * firing * t) * 0.15 * brightness;
        out[i] = sample(0.4 * saw + harmonics);
    }
    return out;
}

Samples exhaustRumble(double rpm) {
    const double firing = std::round(rpm / 60 * 2);
    Noise noise(7);
    Samples out(kRate);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        const double phase = std::fmod(t * firing, 1.0);
        // Each cycle starts at 1 and falls to 0 by its end; subtracting 0.25 moves the pulse
        // toward zero.
        const double pulse = std::exp(-phase * 6) * (1 - phase);
        out[i] = sample(0.6 * pulse - 0.25 + 0.1 * noise.next());
    }
    return out;
}

Samples ignition() {
    Noise noise(3);
    Samples out(lengthOf(0.8));
    double phase = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        const double frequency = 18 + 40 * t;  // the starter spins up
        // Phase is accumulated rather than computed as frequency × t, so the rising pitch (18 to
        // 50 Hz over 0.8 s) has no jumps.
        phase += frequency / kRate;
        const double whine = std::sin(kTau * phase * 12) * 0.25;
        const double chug = std::pow(std::max(0.0, std::sin(kTau * phase)), 6) * 0.6;
        // Fades in over the first 50 ms (t × 20 reaches 1 there) and out over the last 100 ms.
        const double envelope = std::min(1.0, t * 20) * std::min(1.0, (0.8 - t) * 10);
        out[i] = sample(envelope * (whine + chug + 0.05 * noise.next()));
    }
    return out;
}

Samples filteredNoise(double seconds, double smoothing, double level, std::uint32_t seed) {
    Noise noise(seed);
    Samples out(lengthOf(seconds));
    double filtered = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        filtered = filtered * smoothing + noise.next() * (1 - smoothing);
        // The sqrt divisor boosts the quieter, heavily smoothed output, and 1e-9 keeps it nonzero
        // at smoothing 1. At smoothing 0.5 the factor is about 1.155.
        out[i] = sample(level * filtered / std::sqrt(1 - smoothing * smoothing + 1e-9) * 0.6);
    }
    return out;
}

Samples skidSqueal(double seconds, double frequency, std::uint32_t seed) {
    Noise noise(seed);
    Samples out(lengthOf(seconds));
    double phase = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        // A 7 Hz wobble of ±35 Hz, accumulated into the phase.
        phase += (frequency + 35 * std::sin(kTau * 7 * t)) / kRate;
        const double envelope = std::min(1.0, t * 30) * std::min(1.0, (seconds - t) * 30);
        out[i] = sample(envelope * (0.4 * std::sin(kTau * phase) + 0.12 * noise.next()));
    }
    return out;
}

Samples gravel(double seconds, std::uint32_t seed) {
    Noise noise(seed);
    Samples out(lengthOf(seconds));
    double click = 0;
    double rumble = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Each sample makes three next() calls in a fixed order, and changing that order changes
        // the sound. A click starts with probability 0.0025, about 55 per second, and then decays
        // by 0.93 per sample.
        if (noise.next() > 0.995) click = 0.8;
        click *= 0.93;
        rumble = rumble * 0.97 + noise.next() * 0.03;
        out[i] = sample(click * noise.next() + 2.5 * rumble);
    }
    return out;
}

Samples impact(double seconds, double frequency, double level, std::uint32_t seed) {
    Noise noise(seed);
    Samples out(lengthOf(seconds));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        const double body = std::sin(kTau * frequency * t) * std::exp(-t * 9);
        const double crack = noise.next() * std::exp(-t * 40);
        out[i] = sample(level * (0.7 * body + 0.5 * crack));
    }
    return out;
}

Samples musicChords(double seconds, double transpose, double tempo) {
    constexpr double kChords[4][3] = {{220.0, 261.63, 329.63}, {174.61, 220.0, 261.63},
                                      {261.63, 329.63, 392.0}, {196.0, 246.94, 293.66}};
    Samples out(lengthOf(seconds));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        // tempo is the number of seconds per chord. With tempo 2, t = 5.1 picks chord 2 and is 1.1
        // s into it; the four chords then repeat.
        const auto& chord = kChords[static_cast<int>(t / tempo) % 4];
        const double inChord = std::fmod(t, tempo);
        const double envelope = std::min(1.0, inChord * 8) * std::exp(-inChord * 0.8);
        double value = 0;
        for (double frequency : chord) value += std::sin(kTau * frequency * transpose * t);
        // Three sines scaled by 0.25 peak at 0.75 before the envelope.
        out[i] = sample(0.25 * envelope * value);
    }
    return out;
}

}  // namespace velk::forge::sound_synth

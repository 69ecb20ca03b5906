// Small synthesisers for the demo's sounds. Every sound is a pure function
// of its arguments (noise comes from a seeded generator), so forging twice
// gives the same bytes. Loops last a whole number of their cycles.
#pragma once

#include <cstdint>
#include <vector>

namespace velk::forge::sound_synth {

inline constexpr std::uint32_t kRate = 22050;
using Samples = std::vector<std::int16_t>;

std::int16_t sample(double value);

// An engine at `rpm` as a four-cylinder fires: a sawtooth at the firing
// frequency with two harmonics; one second, looping seamlessly.
Samples engineTone(double rpm, double brightness);
// A deeper, rougher pulse for the exhaust at `rpm`.
Samples exhaustRumble(double rpm);
// Starter whine rising into a catch, 0.8 s.
Samples ignition();
// Noise through a one-pole low-pass (`smoothing` 0..1: higher is darker).
Samples filteredNoise(double seconds, double smoothing, double level, std::uint32_t seed);
// A squeal wobbling about `frequency` with noise.
Samples skidSqueal(double seconds, double frequency, std::uint32_t seed);
// Pebbles: sparse clicks over a low rumble.
Samples gravel(double seconds, std::uint32_t seed);
// A struck body: a decaying tone at `frequency` over a noise burst.
Samples impact(double seconds, double frequency, double level, std::uint32_t seed);
// `seconds` of slow chords (A minor, F, C, G) transposed by `transpose`.
Samples musicChords(double seconds, double transpose, double tempo);

}  // namespace velk::forge::sound_synth

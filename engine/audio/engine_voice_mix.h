// How loud and how fast each engine sample plays at an rpm.
//
// Items of one table are weighed by rpm: an item covering the rpm weighs 1,
// ramping up from its own minRpm to the previous item's maxRpm where the two
// overlap and down from the next item's minRpm to its own maxRpm (the
// fall-off wins where both apply). Where no item covers the rpm, the two
// items around a gap crossfade over ±150 rpm about the gap's midpoint, and
// below or above every item the nearest one sounds alone.
#pragma once

#include <span>
#include <vector>

#include "engine/audio/engine_sound_tables.h"

namespace velk::audio {

inline constexpr double kGapCrossfadeRpm = 150;

// One weight per item, in the order given.
std::vector<double> engineItemWeights(std::span<const EngineSoundItem> items, double rpm);
// weight × (minVolume + (maxVolume − minVolume) × clamp((rpm − minRpm)/(maxRpm − minRpm), 0, 1)).
double engineItemVolume(const EngineSoundItem& item, double weight, double rpm);
// The table's level: 0.85 for the engine, (exhaustMin + (1 − exhaustMin) × max(0, throttle)) × 0.58 for the exhaust.
double engineTableLevel(int table, double exhaustMinVolume, double throttle);
// level × (1/1.5) × clamp(volume/1.5, 0, 1.5) × power.
double engineVoiceGain(double level, double volume, double power);
// clamp(rpm / referenceRpm, 0.58, 3).
double engineVoiceRate(double rpm, double referenceRpm);

}  // namespace velk::audio

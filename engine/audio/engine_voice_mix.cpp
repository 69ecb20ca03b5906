/*
 * Turns one table's items and the current rpm into a weight per item, then a weighted item into a
 * volume, and combines a table level, volume and power into a voice gain and rpm into a playback
 * rate. Only engineItemWeights looks at several items at once; it sorts indices by minRpm so that
 * overlaps are judged between rpm neighbours. The other functions are single formulas.
 */
#include "engine/audio/engine_voice_mix.h"

#include <algorithm>
#include <numeric>

namespace velk::audio {

std::vector<double> engineItemWeights(std::span<const EngineSoundItem> items, double rpm) {
    const std::size_t count = items.size();
    std::vector<double> weights(count, 0.0);
    if (count == 0) return weights;
    // Neighbours are neighbours in rpm: visit the items by their minRpm.
    std::vector<std::size_t> order(count);
    // stable_sort keeps the given order among items with equal minRpm, so ties resolve the same
    // way on every run.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return items[a].minRpm < items[b].minRpm; });

    bool covered = false;
    for (std::size_t k = 0; k < count; ++k) {
        const EngineSoundItem& item = items[order[k]];
        if (rpm < item.minRpm || rpm > item.maxRpm) continue;
        covered = true;
        double weight = 1;
        if (k > 0) {
            const double previousMax = items[order[k - 1]].maxRpm;
            // The test previousMax > minRpm limits the ramp to a real overlap with a positive
            // divisor. For [2500,6000] after [800,3000] at 2750, the weight is
            // (2750−2500)/(3000−2500) = 0.5.
            if (rpm < previousMax && previousMax > item.minRpm)
                weight = (rpm - item.minRpm) / (previousMax - item.minRpm);
        }
        if (k + 1 < count) {
            const double nextMin = items[order[k + 1]].minRpm;
            // This runs after the rising ramp and overwrites it, so the fall-off wins. For
            // [1000,4000] next to [2500,5000] at 2800, the weight is (4000−2800)/(4000−2500) =
            // 0.8.
            if (rpm > nextMin && item.maxRpm > nextMin) weight = (item.maxRpm - rpm) / (item.maxRpm - nextMin);
        }
        weights[order[k]] = std::clamp(weight, 0.0, 1.0);
    }
    if (covered) return weights;

    // No item covers the rpm: the closest item below and above it.
    std::optional<std::size_t> below, above;
    for (std::size_t i = 0; i < count; ++i) {
        // Only items lying wholly on one side of the rpm are candidates: below takes the highest
        // maxRpm and above the lowest minRpm.
        if (items[i].maxRpm < rpm && (!below || items[i].maxRpm > items[*below].maxRpm)) below = i;
        if (items[i].minRpm > rpm && (!above || items[i].minRpm < items[*above].minRpm)) above = i;
    }
    if (below && above) {
        const double middle = (items[*below].maxRpm + items[*above].minRpm) / 2;
        // For a gap from 2000 to 3000, middle is 2500; at 2425, t = (2425−2350)/300 = 0.25, so the
        // lower item gets 0.75.
        const double t = std::clamp((rpm - (middle - kGapCrossfadeRpm)) / (2 * kGapCrossfadeRpm), 0.0, 1.0);
        weights[*below] = 1 - t;
        weights[*above] = t;
    } else if (below) {
        weights[*below] = 1;
    } else if (above) {
        weights[*above] = 1;
    }
    return weights;
}

double engineItemVolume(const EngineSoundItem& item, double weight, double rpm) {
    const double along = std::clamp((rpm - item.minRpm) / (item.maxRpm - item.minRpm), 0.0, 1.0);
    return weight * (item.minVolume + (item.maxVolume - item.minVolume) * along);
}

double engineTableLevel(int table, double exhaustMinVolume, double throttle) {
    // Negative throttle counts as 0. With exhaustMin 0.3 and throttle 0.5, the level is (0.3 +
    // 0.7×0.5)×0.58 = 0.65×0.58.
    if (table == kExhaustTable) return (exhaustMinVolume + (1 - exhaustMinVolume) * std::max(0.0, throttle)) * 0.58;
    return 0.85;
}

double engineVoiceGain(double level, double volume, double power) {
    // volume/1.5 is capped at 1.5, so any volume of 2.25 or more gives exactly level × power.
    return level * (1 / 1.5) * std::clamp(volume / 1.5, 0.0, 1.5) * power;
}

// For items add accepted, referenceRpm is above 0, so the division is defined; an rpm of 0 clamps
// up to 0.58.
double engineVoiceRate(double rpm, double referenceRpm) { return std::clamp(rpm / referenceRpm, 0.58, 3.0); }

}  // namespace velk::audio

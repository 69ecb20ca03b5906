/*
 * Checks engineItemWeights against rpm cases worked by hand over overlapping, gapped and
 * three-item tables, and pins the volume, level, gain and rate formulas to computed values.
 */
#include "engine/audio/engine_voice_mix.h"

#include <gtest/gtest.h>

namespace velk::audio {
namespace {

// Table 0, pack p, id 1 and referenceRpm 1000 are fixed, so only the rpm range and the volumes
// vary between test items.
EngineSoundItem item(double minRpm, double maxRpm, double minVolume = 0, double maxVolume = 1) {
    return {0, "p", 1, 1000, minRpm, maxRpm, minVolume, maxVolume};
}

TEST(EngineVoiceMix, WeightsByRpm) {
    // At 2500 the first item's fall-off does not start, because rpm is not above nextMin, so it
    // weighs 1; the second item rises from (2500−2500)/500 = 0.
    const std::vector<EngineSoundItem> overlapping = {item(800, 3000), item(2500, 6000)};
    // Listed out of rpm order: neighbours are found by rpm.
    const std::vector<EngineSoundItem> withGap = {item(3000, 4000), item(0, 2000)};
    // At 3750 the middle item [1500,4000] falls to (4000−3750)/500 = 0.5 and the top item rises to
    // (3750−3500)/500 = 0.5; the bottom item does not cover this rpm.
    const std::vector<EngineSoundItem> three = {item(0, 2000), item(1500, 4000), item(3500, 6000)};
    // At 2800 the first item falls to (3000−2800)/(3000−1000) = 0.1, and the third rises to
    // (2800−2500)/(4000−2500) = 0.2 using the middle item's maxRpm.
    const std::vector<EngineSoundItem> wide = {item(0, 3000), item(1000, 4000), item(2500, 5000)};
    struct Case {
        const char* name;
        const std::vector<EngineSoundItem>* items;
        double rpm;
        std::vector<double> weights;
    };
    const Case cases[] = {
        {"overlap middle", &overlapping, 2750, {0.5, 0.5}},
        {"overlap start", &overlapping, 2500, {1, 0}},
        {"overlap end", &overlapping, 3000, {0, 1}},
        {"first alone", &overlapping, 1000, {1, 0}},
        {"above all: highest alone", &overlapping, 7000, {0, 1}},
        {"below all: lowest alone", &overlapping, 100, {1, 0}},
        {"gap before crossfade", &withGap, 2349, {0, 1}},
        {"gap crossfade start", &withGap, 2350, {0, 1}},
        {"gap midpoint", &withGap, 2500, {0.5, 0.5}},
        {"gap crossfade end", &withGap, 2650, {1, 0}},
        {"gap a quarter in", &withGap, 2425, {0.25, 0.75}},
        // In both overlaps the fall-off towards the next item wins.
        {"middle item falling", &three, 3750, {0, 0.5, 0.5}},
        // Rising would give the middle item 0.9; its fall-off (0.8) wins.
        {"middle item in both overlaps", &wide, 2800, {0.1, 0.8, 0.2}},
        {"middle item rising", &three, 1750, {0.5, 0.5, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<double> weights = engineItemWeights(*c.items, c.rpm);
        ASSERT_EQ(weights.size(), c.weights.size()) << c.name;
        // The ramps divide, so weights are compared with a tolerance rather than exactly.
        for (std::size_t i = 0; i < weights.size(); ++i) EXPECT_NEAR(weights[i], c.weights[i], 1e-12) << c.name << " item " << i;
    }
    // An empty span returns before sorting.
    EXPECT_TRUE(engineItemWeights({}, 1000).empty());
}

TEST(EngineVoiceMix, VolumeGainAndRateFormulas) {
    const EngineSoundItem quiet = item(1000, 3000, 0.2, 1.0);
    // At 2000 the position along the range is 0.5, giving 0.2 + 0.8×0.5 = 0.6; at 500 the position
    // clamps to 0, giving 0.5×0.2 = 0.1.
    EXPECT_DOUBLE_EQ(engineItemVolume(quiet, 1, 2000), 0.6);
    EXPECT_DOUBLE_EQ(engineItemVolume(quiet, 0.5, 500), 0.1);
    EXPECT_DOUBLE_EQ(engineItemVolume(quiet, 1, 9000), 1.0);

    EXPECT_DOUBLE_EQ(engineTableLevel(kEngineTable, 0.3, 1), 0.85);
    EXPECT_DOUBLE_EQ(engineTableLevel(kExhaustTable, 0.3, 0), 0.3 * 0.58);
    EXPECT_DOUBLE_EQ(engineTableLevel(kExhaustTable, 0.3, 0.5), 0.65 * 0.58);
    EXPECT_DOUBLE_EQ(engineTableLevel(kExhaustTable, 0.3, -1), 0.3 * 0.58);

    // Volume 1.5 gives a clamp factor of 1; volume 9 is capped at 1.5, which cancels the 1/1.5.
    EXPECT_DOUBLE_EQ(engineVoiceGain(0.85, 1.5, 1), 0.85 / 1.5);
    EXPECT_DOUBLE_EQ(engineVoiceGain(0.85, 3.0, 1), 0.85);
    EXPECT_DOUBLE_EQ(engineVoiceGain(0.85, 9.0, 1), 0.85);
    EXPECT_DOUBLE_EQ(engineVoiceGain(1, 0.75, 0.5), 0.5 / 1.5 * 0.5);
    EXPECT_DOUBLE_EQ(engineVoiceGain(1, -1, 1), 0);

    // 500/1000 = 0.5 rises to the 0.58 floor, and 5000/1000 = 5 falls to the 3 ceiling.
    const std::pair<double, double> rates[] = {{1000, 1}, {500, 0.58}, {2500, 2.5}, {5000, 3}, {0, 0.58}};
    for (auto [rpm, rate] : rates) EXPECT_DOUBLE_EQ(engineVoiceRate(rpm, 1000), rate) << rpm;
}

}  // namespace
}  // namespace velk::audio

/*
 * Tests the default levels, clamping into 0..1, and the errors and revision behaviour for bad
 * channels and non-finite values.
 */
#include "engine/audio/audio_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velk::audio {
namespace {

TEST(AudioLevels, DefaultsAndClamping) {
    AudioLevels levels;
    EXPECT_EQ(levels.volume(AudioChannel::Effects), 1.0);
    EXPECT_EQ(levels.volume(AudioChannel::Music), 0.5);
    EXPECT_EQ(levels.volume(AudioChannel::Engine), 1.0);
    EXPECT_EQ(levels.gameLevel(), 1.0);

    struct Case {
        int channel;
        double volume;
        double expected;
    };
    // 1.5 clamps to 1.0 and -3 clamps to 0.0 on channels 1 and 2.
    for (const Case& c : {Case{0, 0.25, 0.25}, Case{1, 1.5, 1.0}, Case{2, -3, 0.0}}) {
        ASSERT_TRUE(levels.setVolume(c.channel, c.volume));
        EXPECT_EQ(*levels.volume(c.channel), c.expected);
    }
    ASSERT_TRUE(levels.increaseVolume(0, 0.5));
    // 0.25 + 0.5 = 0.75.
    EXPECT_EQ(*levels.volume(0), 0.75);
    ASSERT_TRUE(levels.decreaseVolume(0, 2));
    // 0.75 - 2 is clamped to 0.
    EXPECT_EQ(*levels.volume(0), 0.0);
}

TEST(AudioLevels, InvalidChannelsAndVolumesFail) {
    AudioLevels levels;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (auto [channel, volume] : {std::pair{-1, 0.5}, std::pair{3, 0.5}, std::pair{0, nan}, std::pair{1, inf}})
        EXPECT_EQ(levels.setVolume(channel, volume).error().message(), "Invalid audio channel or volume");
    EXPECT_EQ(levels.volume(3).error().message(), "Invalid audio channel or volume");
    EXPECT_EQ(levels.increaseVolume(0, nan).error().message(), "Invalid audio channel or volume");
    // The failed calls above leave the effects volume at its default.
    EXPECT_EQ(levels.volume(AudioChannel::Effects), 1.0);

    const unsigned before = levels.revision();
    EXPECT_EQ(levels.setGameLevel(nan).error().message(), "Invalid game sound volume");
    // A rejected game level does not bump the revision.
    EXPECT_EQ(levels.revision(), before);
    ASSERT_TRUE(levels.setGameLevel(4));
    // 4 is clamped to 1.
    EXPECT_EQ(levels.gameLevel(), 1.0);
    ASSERT_TRUE(levels.setGameLevel(0.3));
    EXPECT_EQ(levels.gameLevel(), 0.3);
    EXPECT_GT(levels.revision(), before);
}

}  // namespace
}  // namespace velk::audio

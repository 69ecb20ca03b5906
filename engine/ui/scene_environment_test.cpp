/*
 * Tests SceneEnvironment's change handoff. Each set leaves one pending change, which takeChange
 * hands out once. A change carries a serial that grows with every set, or is empty after a clear.
 * A picture that fails to decode clears the map and names the path in the error.
 */
#include "engine/ui/scene_environment.h"

#include <gtest/gtest.h>

namespace velk::ui {
namespace {

using Blob = std::vector<std::uint8_t>;

// Wraps the path and a shared, immutable copy of the bytes into an EnvironmentMap.
EnvironmentMap mapOf(std::string path, Blob bytes) {
    return EnvironmentMap{std::move(path), std::make_shared<const Blob>(std::move(bytes))};
}

TEST(SceneEnvironment, EachChangeIsTakenOnceWithANewSerialAndClearingGivesNull) {
    SceneEnvironment environment;
    // A fresh environment has nothing pending, and bytes() fails with this message.
    EXPECT_FALSE(environment.takeChange());
    EXPECT_EQ(environment.bytes().error().message(), "No environment map");

    const Blob png = {0x89, 'P', 'N', 'G', 1, 2};
    ASSERT_TRUE(environment.set(mapOf("sky/night.png", png)));
    const auto first = environment.takeChange();
    // The outer optional says a change was pending, and the inner value holds its serial.
    ASSERT_TRUE(first && *first);
    EXPECT_FALSE(environment.takeChange());  // taken
    ASSERT_TRUE(environment.bytes());
    EXPECT_EQ(**environment.bytes(), png);

    // The same picture again is a change of its own (the scripts set it again).
    ASSERT_TRUE(environment.set(mapOf("sky/night.png", png)));
    const auto second = environment.takeChange();
    ASSERT_TRUE(second && *second);
    EXPECT_GT(**second, **first);

    ASSERT_TRUE(environment.set(std::nullopt));
    const auto cleared = environment.takeChange();
    ASSERT_TRUE(cleared);
    // A clear still counts as a change to take, but its inner value is empty.
    EXPECT_FALSE(*cleared);
    EXPECT_FALSE(environment.bytes());
}

TEST(SceneEnvironment, APictureThatDoesNotDecodeClearsTheMapWithTheReason) {
    SceneEnvironment environment;
    ASSERT_TRUE(environment.set(mapOf("sky/night.png", {0x89, 'P', 'N', 'G'})));
    (void)environment.takeChange();
    const Result<void> failed = environment.set(mapOf("sky/broken.dds", {'D', 'D', 'S', ' ', 1}));
    ASSERT_FALSE(failed);
    // Only the prefix is fixed; the decoder's own reason follows it.
    EXPECT_TRUE(failed.error().message().starts_with("Environment map sky/broken.dds: DDS: ")) << failed.error().message();
    const auto change = environment.takeChange();
    ASSERT_TRUE(change);
    EXPECT_FALSE(*change);
}

}  // namespace
}  // namespace velk::ui

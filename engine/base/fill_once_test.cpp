/*
 * Checks that fillOnce replaces a vector's content, calls the maker once per element, empties on a
 * count of zero and allocates exactly the requested size.
 */
#include "engine/base/fill_once.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace velk {
namespace {

TEST(FillOnce, ReplacesTheContentWithExactlyTheMadeElements) {
    std::vector<std::uint32_t> values = {7, 7, 7, 7, 7, 7, 7, 7};
    std::size_t made = 0;
    fillOnce(values, 5, [&made](std::size_t i) {
        ++made;
        return static_cast<std::uint32_t>(i * i);
    });
    EXPECT_EQ(values, (std::vector<std::uint32_t>{0, 1, 4, 9, 16}));
    EXPECT_EQ(made, 5u);

    fillOnce(values, 0, [](std::size_t) { return 1u; });
    EXPECT_TRUE(values.empty());

    std::vector<float> large;
    fillOnce(large, 100'000, [](std::size_t i) { return float(i) / 2; });
    ASSERT_EQ(large.size(), 100'000u);
    EXPECT_EQ(large.capacity(), 100'000u);  // allocated once, at its size
    // 99'999 / 2 is 49'999.5, exact in a float, so the last element compares equal.
    EXPECT_EQ(large[99'999], 49'999.5f);
}

}  // namespace
}  // namespace velk

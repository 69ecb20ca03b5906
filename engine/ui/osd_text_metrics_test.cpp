#include "engine/ui/osd_text_metrics.h"

#include <gtest/gtest.h>

#include <string>

namespace velk::ui {
namespace {

TEST(OsdTextMetrics, FontSizesByResourceId) {
    const struct {
        std::uint32_t id;
        double size;
    } cases[] = {
        {313, 15}, {49194, 15}, {49197, 15}, {49450, 15}, {37, 24}, {49195, 24}, {49196, 24}, {49451, 24},
        {49198, 24}, {49199, 24}, {312, 10}, {35, 10}, {49211, 10}, {178, 7}, {34, 40}, {32, 20},
        {18, 18},                // unknown: the id is the size
        {0x00010000u + 34, 40},  // only the low 16 bits count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(fontSizeForId(c.id), c.size);
    }
    EXPECT_TRUE(isFadeFont(6693));
    EXPECT_TRUE(isFadeFont(0x20000000u + 6694));
    EXPECT_FALSE(isFadeFont(6695));
}

TEST(OsdTextMetrics, WidthEstimatePerCharacterClass) {
    const struct {
        std::string text;
        double units;  // in font sizes
    } cases[] = {
        {"", 0},
        {" ", 0.33},
        {"il.,:;!|", 8 * 0.28},
        {"W", 0.58},
        {"Hi there", 0.58 + 0.28 + 0.33 + 5 * 0.58},
        {"\xC3\xA9t\xC3\xA9", 3 * 0.58},  // "été": three characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NEAR(estimateTextWidth(c.text, 20), c.units * 20, 1e-9);
    }
    // A megabyte of text is measured in one pass.
    EXPECT_NEAR(estimateTextWidth(std::string(1 << 20, 'x'), 10), (1 << 20) * 5.8, 1e-3);
}

}  // namespace
}  // namespace velk::ui

/*
 * Table-driven tests of the stage geometry: stage fitting, percent boxes, viewport mapping and its
 * x inverse, priority stacking, ARGB colours, pointer x, and slider values. Each table loop labels
 * failures with SCOPED_TRACE so the failing row is named.
 */
#include "engine/ui/stage_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velk::ui {
namespace {

// Non-finite inputs that drive the guards in stageForView, stackingOrder and sliderValue.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(StageGeometry, StageIsTheLargestCentredSixteenByNine) {
    // Rows are compared with StageRect's defaulted ==. In the 2000x900 row, min(2000, 900 * 16/9 =
    // 1600) = 1600 and left = (2000 - 1600) / 2 = 200.
    const struct {
        double viewWidth, viewHeight;
        StageRect stage;
    } cases[] = {
        {1000, 1000, {0, 218.75, 1000, 562.5}},  // a square view: bands above and below
        {1920, 1080, {0, 0, 1920, 1080}},        // exactly 16:9
        {2000, 900, {200, 0, 1600, 900}},        // a wide view: bands left and right
        {0, 500, {0, 0, 0, 0}},
        {800, -1, {0, 0, 0, 0}},
        {kNaN, 600, {0, 0, 0, 0}},
        {kInf, 600, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.viewWidth << " x " << c.viewHeight);
        EXPECT_EQ(stageForView(c.viewWidth, c.viewHeight), c.stage);
    }
}

TEST(StageGeometry, PercentPlacementOfCornerAndWholeStageElements) {
    // In the quarter row, left = (0 + 1 - 0.5) * 50 = 25 and width = 1 * 50 = 50.
    const struct {
        const char* name;
        StageBox box;
        PercentBox percent;
    } cases[] = {
        {"whole stage", {0, 0, 2, 2}, {0, 0, 100, 100}},
        {"top-left corner", {-1, -1, 0, 0}, {0, 0, 0, 0}},
        {"bottom-right corner", {1, 1, 0, 0}, {100, 100, 0, 0}},
        {"quarter in the middle", {0, 0, 1, 1}, {25, 25, 50, 50}},
        {"right half", {0.5, 0, 1, 2}, {50, 0, 50, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PercentBox got = stagePercent(c.box);
        EXPECT_DOUBLE_EQ(got.left, c.percent.left);
        EXPECT_DOUBLE_EQ(got.top, c.percent.top);
        EXPECT_DOUBLE_EQ(got.width, c.percent.width);
        EXPECT_DOUBLE_EQ(got.height, c.percent.height);
    }
}

TEST(StageGeometry, ViewportLayoutMapsIntoItsRectangle) {
    // Fields are priority, left, top, width, height. Right half starts at 0.5 and spans 0.5 at
    // full height. Bottom quarter has left 0.25, top 0.75, width 0.5 and height 0.25.
    const ViewportLayout rightHalf{0, 0.5, 0, 0.5, 1};
    const ViewportLayout bottomQuarter{0, 0.25, 0.75, 0.5, 0.25};
    // Bottom quarter row: x = 0.5 + 0.5 - 1 + 1 * 0.5 = 0.5, y = 1.5 + 0.25 - 1 - 0.25 = 0.5, w =
    // 0.5, h = 0.25.
    const struct {
        const char* name;
        ViewportLayout layout;
        StageBox in, out;
    } cases[] = {
        {"default layout is the identity", {}, {0.3, -0.4, 0.5, 0.2}, {0.3, -0.4, 0.5, 0.2}},
        {"centre of the right half", rightHalf, {0, 0, 2, 2}, {0.5, 0, 1, 2}},
        {"left edge of the right half", rightHalf, {-1, 1, 0, 0}, {0, 1, 0, 0}},
        {"bottom quarter", bottomQuarter, {1, -1, 1, 1}, {0.5, 0.5, 0.5, 0.25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StageBox got = viewportToStage(c.layout, c.in);
        EXPECT_DOUBLE_EQ(got.x, c.out.x);
        EXPECT_DOUBLE_EQ(got.y, c.out.y);
        EXPECT_DOUBLE_EQ(got.w, c.out.w);
        EXPECT_DOUBLE_EQ(got.h, c.out.h);
        // The way back for x.
        if (c.layout.width != 0) EXPECT_DOUBLE_EQ(*stageToViewportX(c.layout, got.x), c.in.x);
    }
    // A viewport with zero width has no inverse.
    EXPECT_FALSE(stageToViewportX(ViewportLayout{0, 0, 0, 0, 1}, 0.5));
}

TEST(StageGeometry, HigherViewportPriorityIsAlwaysInFront) {
    // Brace initialisation sets only priority. High at depth 0 gives 2000010 and low at 999999
    // gives 2000009, so the bands meet with one step to spare.
    const ViewportLayout low{1}, high{2}, rounded{1.6};
    // The deepest element of priority 2 is in front of the frontmost of priority 1.
    EXPECT_GT(stackingOrder(viewportDepth(high, 0)), stackingOrder(viewportDepth(low, 999999)));
    // 1.6 rounds to 2, giving 2 * 1000000 + 5.
    EXPECT_EQ(viewportDepth(rounded, 5), 2000005);
    // 1000000 + 2 + 10.
    EXPECT_EQ(stackingOrder(viewportDepth(low, 2)), 1000012);
    EXPECT_EQ(stackingOrder(-3), 7);
    // Depths an int cannot hold stay in its range; a depth that is not a number stands at the back.
    EXPECT_EQ(stackingOrder(1e12), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(stackingOrder(-kInf), std::numeric_limits<std::int32_t>::min());
    // NaN gets the same back position as negative infinity.
    EXPECT_EQ(stackingOrder(kNaN), std::numeric_limits<std::int32_t>::min());
}

TEST(StageGeometry, ColoursAndOpacityFromArgb) {
    // 0x80 is 128, so red comes out at 128/255.
    const struct {
        std::uint32_t argb;
        std::uint32_t rgb;
        double opacity;
    } cases[] = {
        {0x80FF0000u, 0xFF0000, 128.0 / 255},  // red at about half
        {0xFFFFFFFFu, 0xFFFFFF, 1},            // opaque white
        {0x00123456u, 0x123456, 0},            // no alpha: transparent
        {0xFF00FF00u, 0x00FF00, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.argb);
        const TextColor color = colorFromArgb(c.argb);
        EXPECT_EQ(color.rgb, c.rgb);
        EXPECT_DOUBLE_EQ(color.opacity, c.opacity);
    }
    // Cross-checks the table value as a plain decimal.
    EXPECT_NEAR(colorFromArgb(0x80FF0000u).opacity, 0.502, 0.0005);
}

TEST(StageGeometry, PointerXBecomesStageX) {
    // The stage is 1600 wide from x 200, so pointer 1000 gives 2 * 800 / 1600 - 1 = 0.
    const StageRect stage = stageForView(2000, 900);  // 200 px bands either side
    EXPECT_DOUBLE_EQ(viewToStageX(stage, 200), -1);
    EXPECT_DOUBLE_EQ(viewToStageX(stage, 1000), 0);
    EXPECT_DOUBLE_EQ(viewToStageX(stage, 1800), 1);
    // A stage with no width yields NaN.
    EXPECT_TRUE(std::isnan(viewToStageX(stageForView(0, 0), 10)));
}

TEST(StageGeometry, SliderValueAlongItsTrack) {
    const ViewportLayout whole{};
    const ViewportLayout rightHalf{0, 0.5, 0, 0.5, 1};
    // In a viewport: h = (0.5 - 0.5) / 0.5 = 0 and t = (0 + 1) / 2 = 0.5. Reversed range: t =
    // 0.75, so 1 + (0 - 1) * 0.75 = 0.25.
    const struct {
        const char* name;
        ViewportLayout layout;
        double x, x0, x1, a, b;
        std::optional<double> value;
    } cases[] = {
        {"left end of the track gives a", whole, -0.5, -0.5, 0.5, 10, 20, 10},
        {"right end gives b", whole, 0.5, -0.5, 0.5, 10, 20, 20},
        {"beyond x1 gives b", whole, 0.9, -0.5, 0.5, 10, 20, 20},
        {"before x0 gives a", whole, -1, -0.5, 0.5, 10, 20, 10},
        {"middle", whole, 0, -0.5, 0.5, 0, 100, 50},
        {"reversed range", whole, 0.25, -0.5, 0.5, 1, 0, 0.25},
        {"in a viewport", rightHalf, 0.5, -1, 1, 0, 1, 0.5},
        {"x0 = x1 does nothing", whole, 0, 0.3, 0.3, 0, 1, std::nullopt},
        {"a = b does nothing", whole, 0, -1, 1, 4, 4, std::nullopt},
        {"zero-width viewport does nothing", ViewportLayout{0, 0, 0, 0, 1}, 0, -1, 1, 0, 1, std::nullopt},
        {"x not a number", whole, kNaN, -1, 1, 0, 1, std::nullopt},
        {"infinite bound", whole, 0, -1, kInf, 0, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> got = sliderValue(c.layout, c.x, c.x0, c.x1, c.a, c.b);
        // Presence is asserted first, so *c.value is read only when a value is expected.
        ASSERT_EQ(got.has_value(), c.value.has_value());
        if (got) EXPECT_DOUBLE_EQ(*got, *c.value);
    }
}

}  // namespace
}  // namespace velk::ui

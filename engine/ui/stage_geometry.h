// The on-screen display's stage and its coordinates. The stage is the largest
// 16:9 rectangle that fits in the game view, centred. Stage coordinates run
// from -1 (left, top) to +1 (right, bottom); an element stands at its centre
// with a width and height in the same units (2 is the whole stage). Script
// objects place things in a viewport's own -1..1 coordinates, which the
// viewport's layout maps onto the stage; a viewport's priority puts all of its
// elements in front of those of lower priorities.
#pragma once

#include <cstdint>
#include <optional>

namespace velk::ui {

inline constexpr double kStageAspect = 16.0 / 9.0;

// The stage in pixels of the view.
struct StageRect {
    double left = 0;
    double top = 0;
    double width = 16;  // before the first layout the stage counts as 16 by 9
    double height = 9;

    friend bool operator==(const StageRect&, const StageRect&) = default;
};

// The stage for a view of this size; a view with no area, or a size that is
// not a number, gives an empty stage at the origin.
StageRect stageForView(double viewWidth, double viewHeight);

// A viewport: its rectangle in fractions of the stage, and its priority.
struct ViewportLayout {
    double priority = 0;
    double left = 0;
    double top = 0;
    double width = 1;
    double height = 1;
};

// An element's box: its centre, size and depth, in stage (or viewport) units.
struct StageBox {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
};

// A box in viewport coordinates mapped onto the stage.
StageBox viewportToStage(const ViewportLayout& layout, const StageBox& box);
// A stage x mapped back into the viewport's coordinates; none when the
// viewport has no width.
std::optional<double> stageToViewportX(const ViewportLayout& layout, double stageX);

// A depth within a viewport as a depth on the stage: round(priority) x 1000000
// + depth, so that a higher priority is always in front.
double viewportDepth(const ViewportLayout& layout, double depth);
// The stacking order of a stage depth (depth + 10, higher in front), held to
// what an int carries; a depth that is not a number stands at the back.
std::int32_t stackingOrder(double depth);

// A stage box in percent of the stage.
struct PercentBox {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};
PercentBox stagePercent(const StageBox& box);

// A pointer's x in view pixels as a stage x (-1 at the stage's left edge).
double viewToStageX(const StageRect& stage, double viewX);

// A script colour: the low 24 bits are the colour, the alpha byte the opacity,
// except that 0xFFFFFFFF is fully opaque white.
struct TextColor {
    std::uint32_t rgb = 0xFFFFFF;
    double opacity = 1;
};
TextColor colorFromArgb(std::uint32_t argb);

// A slider's value for a stage x: with the slider's layout, the viewport x
// h = (x - (2 left + width - 1)) / width, t = clamp((h - x0) / (x1 - x0), 0, 1)
// and the value a + (b - a) t. None when a number is not finite, the viewport
// has no width, x0 = x1 or a = b: the slider then stays as it is.
std::optional<double> sliderValue(const ViewportLayout& layout, double stageX, double x0, double x1, double a,
                                  double b);

}  // namespace velk::ui

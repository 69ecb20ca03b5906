/*
 * Fits a centred 16:9 stage into the view and maps between the view, the stage and viewport
 * coordinates. The viewport mapping is inverted for x, so sliderValue can turn a stage pointer x
 * into viewport units. viewportDepth feeds stackingOrder, so each priority band keeps a million
 * depth steps before the int clamp.
 */
#include "engine/ui/stage_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velk::ui {

StageRect stageForView(double viewWidth, double viewHeight) {
    if (!std::isfinite(viewWidth) || !std::isfinite(viewHeight) || viewWidth <= 0 || viewHeight <= 0) {
        return StageRect{0, 0, 0, 0};
    }
    // Width is limited by the view width or by the height times 16/9. For example, 1000x1000 gives
    // min(1000, 1777.8) = 1000, a height of 562.5 and a top of 218.75.
    const double width = std::min(viewWidth, viewHeight * kStageAspect);
    const double height = width / kStageAspect;
    return StageRect{(viewWidth - width) / 2, (viewHeight - height) / 2, width, height};
}

StageBox viewportToStage(const ViewportLayout& layout, const StageBox& box) {
    // The viewport's centre on the stage is 2*left + width - 1, and its scale is width. For right
    // half, left 0.5 and width 0.5, box x 0 lands at 0.5.
    return StageBox{2 * layout.left + layout.width - 1 + box.x * layout.width,
                    2 * layout.top + layout.height - 1 + box.y * layout.height, box.w * layout.width,
                    box.h * layout.height};
}

std::optional<double> stageToViewportX(const ViewportLayout& layout, double stageX) {
    if (layout.width == 0 || !std::isfinite(layout.width)) return std::nullopt;
    // Inverse of the x mapping above, so a zero width has no answer.
    return (stageX - (2 * layout.left + layout.width - 1)) / layout.width;
}

double viewportDepth(const ViewportLayout& layout, double depth) {
    // Priority is rounded, so 1.6 counts as 2. Depths below 1000000 stay inside one priority's
    // band.
    return std::round(layout.priority) * 1000000 + depth;
}

std::int32_t stackingOrder(double depth) {
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    // Example: depth -3 gives order 7.
    const double order = std::floor(depth) + 10;
    // clamp passes NaN through, and converting NaN to an int is undefined, so NaN goes to the
    // back.
    if (std::isnan(order)) return std::numeric_limits<std::int32_t>::min();
    // Clamping before the cast keeps the conversion in range; 1e12 gives the int maximum.
    return static_cast<std::int32_t>(std::clamp(order, lowest, highest));
}

PercentBox stagePercent(const StageBox& box) {
    // The left edge is centre minus half the width; adding 1 and multiplying by 50 maps -1..1 to
    // 0..100. Example: x 0.5, w 1 gives (0.5 + 1 - 0.5) * 50 = 50.
    return PercentBox{(box.x + 1 - box.w / 2) * 50, (box.y + 1 - box.h / 2) * 50, box.w * 50, box.h * 50};
}

double viewToStageX(const StageRect& stage, double viewX) {
    // The empty stage from a view with no area gives NaN instead of dividing by zero.
    if (stage.width <= 0) return std::numeric_limits<double>::quiet_NaN();
    return 2 * (viewX - stage.left) / stage.width - 1;
}

TextColor colorFromArgb(std::uint32_t argb) {
    if (argb == 0xFFFFFFFFu) return TextColor{0xFFFFFF, 1};
    // Example: alpha byte 0x80 is 128, giving an opacity of 128/255, about 0.502.
    return TextColor{argb & 0xFFFFFFu, static_cast<double>(argb >> 24) / 255.0};
}

std::optional<double> sliderValue(const ViewportLayout& layout, double stageX, double x0, double x1, double a,
                                  double b) {
    // Only the x fields of the layout are used, so only they are checked.
    for (const double number : {stageX, x0, x1, a, b, layout.left, layout.width}) {
        if (!std::isfinite(number)) return std::nullopt;
    }
    // x0 = x1 would divide by zero, and a = b leaves no range to move along.
    if (x0 == x1 || a == b) return std::nullopt;
    const std::optional<double> h = stageToViewportX(layout, stageX);
    if (!h) return std::nullopt;
    // Clamping holds pointers beyond the track at its ends. When a > b, the value falls as t
    // rises.
    const double t = std::clamp((*h - x0) / (x1 - x0), 0.0, 1.0);
    return a + (b - a) * t;
}

}  // namespace velk::ui

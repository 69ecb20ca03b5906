// The night race's backdrop: in the city's night-race screens (the groups the
// city names `nightRaceGroup` and `nrWatchingGroup` among its Osd's
// `groups`) every shown hit box gets the frontend's panel picture behind it,
// with the box's own bounds, since the framework draws nothing there itself.
#include "engine/ui/osd_scripts.h"

namespace velk::ui {

using java::JavaObject;
using java::JavaValue;

namespace {

constexpr std::string_view kCityClass = "java.game.City";
constexpr std::string_view kFrontendPack = "frontend.rpk";
constexpr std::uint32_t kNightRaceBackdrop = 162;
// Just behind the box's own depth.
constexpr double kBehind = 1;

}  // namespace

JavaValue OsdScripts::groupAt(const JavaValue& groups, const JavaValue& index) {
    if (!index.isNumber()) return JavaValue();
    const std::int32_t at = java::toInt32(index.number());
    if (at < 0) return JavaValue();
    if (const java::JavaArray* array = groups.array()) {
        return static_cast<std::size_t>(at) < array->items.size() ? array->items[static_cast<std::size_t>(at)] : JavaValue();
    }
    if (!groups.object()) return JavaValue();
    Result<JavaValue> size = runtime_.invoke(groups, "size", {});
    if (!size || !size->isNumber() || at >= java::toInt32(size->number())) return JavaValue();
    Result<JavaValue> element = runtime_.invoke(groups, "elementAt", {JavaValue::integer(at)});
    return element ? *element : JavaValue();
}

bool OsdScripts::inNightRaceGroup(const BoxState& box) {
    if (!box.group) return false;
    const JavaValue osd = osdOf(JavaValue::object(box.group));
    const JavaValue city = field(osd, "globalHandler");
    if (!isA(city, kCityClass)) return false;
    const JavaValue groups = field(osd, "groups");
    for (const std::string_view name : {"nightRaceGroup", "nrWatchingGroup"}) {
        if (groupAt(groups, field(city, name)).object() == box.group) return true;
    }
    return false;
}

void OsdScripts::syncNightRaceBackdrop(BoxState& box, bool shown) {
    const bool wanted = shown && box.element && inNightRaceGroup(box);
    if (!wanted) {
        if (box.backdrop) layer_.setRuleVisible(box.backdrop, false);
        return;
    }
    const std::optional<StageBox> bounds = layer_.bounds(box.element);
    if (!bounds) return;
    const double depth = box.depth - kBehind;
    if (!box.backdrop) {
        const std::uint32_t image = images_.imageFor(std::string(kFrontendPack), kNightRaceBackdrop);
        box.backdrop = layer_.createRectangle(*bounds, depth, image);
        if (images_.state(image) == OsdImageState::Loading) elementsByImage_[image].push_back(box.backdrop);
        layer_.setImage(box.backdrop, image, images_.state(image));
    } else {
        layer_.setBounds(box.backdrop, *bounds, depth);
    }
    layer_.setRuleVisible(box.backdrop, true);
}

}  // namespace velk::ui

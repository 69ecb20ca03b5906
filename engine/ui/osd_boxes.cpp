// PhysicsRef boxes under a java.render.Group: the framework's mouse-picking
// boxes, shown as invisible hit targets. Their size in the script's units is
// 1.469 per stage half-height.
#include <cmath>

#include "engine/script/natives/native_support.h"
#include "engine/script/render/render_native_support.h"
#include "engine/ui/osd_scripts.h"

namespace velk::ui {

using java::JavaObject;
using java::JavaValue;

namespace {

// Script units per stage unit.
constexpr double kBoxScale = 1.469;

bool finite(const script::geometry::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

bool OsdScripts::isOsdOwner(const JavaValue& owner) { return isA(owner, script::render::kOsdGroupClass); }

bool OsdScripts::holdsBox(const JavaValue& receiver) {
    return receiver.object() && boxes_.contains(receiver.object());
}

void OsdScripts::placeBox(BoxState& box, const JavaObject* owner) {
    if (!box.position || !box.group) return;
    const JavaValue group = JavaValue::object(box.group);
    const OsdValues values = osdValues(osdOf(group));
    const ViewportLayout layout = layoutOf(group);
    const script::geometry::Vec3& p = *box.position;
    const StageBox point = viewportToStage(
        layout, {p.x / (kBoxScale * values.vpAspect * values.vpWidth), -p.y / (kBoxScale * values.vpHeight), 0, 0});
    // The size is the stage's, not scaled by the viewport.
    const double w = box.width / (kBoxScale * kStageAspect);
    const double h = box.height / kBoxScale;
    // Nearer boxes in front; at equal z the smaller before the larger.
    const double depth = std::round(p.z * 1000) * 100 + std::round(99 / (1 + std::fabs(box.width * box.height)));
    const StageBox placed{point.x, point.y, w, h};
    box.depth = viewportDepth(layout, depth);
    if (!box.element) {
        box.element = layer_.createHitTarget(box.label, placed, box.depth);
        boxByElement_[box.element] = owner;
        layer_.setRuleVisible(box.element, ruleShows(group, 0));
    } else {
        layer_.setBounds(box.element, placed, box.depth);
        if (box.backdrop) layer_.setBounds(box.backdrop, placed, box.depth - 1);
    }
    // Gadgets of an inventory panel can be dragged onto drop targets.
    const JavaValue gadget = gadgetOf(box, owner);
    const bool draggable = isA(field(osdOf(group), "globalHandler"), "java.game.InventoryPanel");
    layer_.setTargetFlags(box.element, sliderOf(owner, box).object() != nullptr,
                          gadget.object() && numberField(gadget, "dropEnabled", 0) != 0, draggable);
}

Result<JavaValue> OsdScripts::boxNative(std::string_view method, script::NativeCall& call) {
    JavaObject* receiver = call.receiver.object();
    if (!receiver) return velk::fail("OSD hit target requires a Java object: " + script::render::typeLabel(call.receiver));
    if (method == "createBox") {
        const auto& a = call.arguments;
        // One box per handle: an earlier one of this receiver goes.
        dropBox(receiver);
        BoxState box;
        box.group = a[0].object();
        box.width = script::numberArgument(a[1]);
        box.height = script::numberArgument(a[2]);
        box.label = a[4].isNull() ? std::string() : script::textArgument(a[4]);
        watch(receiver);
        watch(box.group);
        owners_.insert(box.group);
        boxes_[receiver] = std::move(box);
        return JavaValue::voidValue();
    }
    BoxState& box = boxes_.at(receiver);
    if (method == "setMatrix") {
        const script::geometry::Vec3 position = TRY(script::render::vectorArgument(call.arguments[0]));
        // A pose that is not a number leaves the box where it was.
        if (!finite(position)) return JavaValue::voidValue();
        box.position = position;
        placeBox(box, receiver);
        return JavaValue::voidValue();
    }
    if (method == "getPos") {
        if (!box.position) return velk::fail("PhysicsRef.getPos requires a positioned OSD hit box");
        return script::render::newVector(*box.position);
    }
    if (method == "getOri") return script::render::newAngles({});
    if (method == "getVel" || method == "getAngVel") return script::render::newVector({});
    if (method == "setStatic") {
        if (script::render::intArgument(call.arguments[0]) == 0) {
            return velk::fail("Dynamic standalone PhysicsRef bodies are not implemented");
        }
        return JavaValue::voidValue();
    }
    if (method == "destroy") {
        dropBox(receiver);
        return JavaValue::voidValue();
    }
    return JavaValue::voidValue();
}

}  // namespace velk::ui

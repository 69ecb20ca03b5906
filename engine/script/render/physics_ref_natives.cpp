// java.util.resource.PhysicsRef as world boxes: static collision boxes
// placed in the world tree. The boxes below a shown map are in its collision.
#include <cmath>
#include <optional>

#include "engine/script/natives/native_support.h"
#include "engine/script/objects/object_native_support.h"
#include "engine/script/render/render_native_registration.h"
#include "engine/script/render/render_native_support.h"

namespace velk::script::render {

namespace {

// The alias a box node gets when the label argument is null or empty.
constexpr std::string_view kDefaultLabel = "physics_box";

// setMatrix uses these overloads to reject a pose with any NaN or infinite component.
bool finite(const geometry::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const geometry::Angles& a) {
    return std::isfinite(a.yaw) && std::isfinite(a.pitch) && std::isfinite(a.roll);
}

// Fails when the receiver has no node or its node has no world box. Every native except createBox
// starts here, so they all fail after destroy.
Result<WorldBox*> boxOf(NativeCall& call, ScriptRender& render) {
    const ObjectNode* node = render.store().nodeOf(call.receiver);
    WorldBox* box = node ? render.box(node->id) : nullptr;
    if (!box) return fail("PhysicsRef has no world box");
    return box;
}

// The sizes (arguments 1 to 3) are checked first and must be finite and above zero. The parent
// (argument 0) must then be non-null with a node, and then the receiver's handle is obtained.
// These failures return before the node is reparented or any box is stored.
Result<JavaValue> createBox(NativeCall& call, ScriptRender& render) {
    GameObjectStore& store = render.store();
    const auto& a = call.arguments;
    // Full sizes become half extents below. For example, sizes 2, 4 and 1 give half extents 1, 2
    // and 0.5.
    const double sizes[3] = {numberArgument(a[1]), numberArgument(a[2]), numberArgument(a[3])};
    for (const double size : sizes) {
        if (!std::isfinite(size) || size <= 0) return fail("PhysicsRef.createBox requires positive finite dimensions");
    }
    ObjectNode* parent = a[0].isNull() ? nullptr : store.nodeOf(a[0]);
    if (!parent) return fail("PhysicsRef.createBox parent has no native handle");
    Result<ObjectNode*> handle = store.ensureNode(call.receiver);
    if (!handle) return fail("PhysicsRef.createBox could not allocate a native box handle");
    ObjectNode& node = **handle;
    TRY(store.setParent(node, parent));
    // The resource id is the node id offset into the physics box range.
    node.resourceId = resource_range::kPhysicsBoxes + node.id;
    node.resourceType = resource_type::kPhysicsBox;
    // A null label and an empty label both end up as the default alias.
    const std::string label = a[4].isNull() ? std::string() : textArgument(a[4]);
    node.alias = label.empty() ? std::string(kDefaultLabel) : label;
    // One box per handle: an earlier box of this receiver is replaced.
    render.putBox(WorldBox{node.id,
                           {static_cast<float>(sizes[0] / 2), static_cast<float>(sizes[1] / 2),
                            static_cast<float>(sizes[2] / 2)},
                           {},
                           {}});
    store.touchVisual(node);
    // Every native here that changes a world box calls updateCollision after the change.
    render.updateCollision();
    return JavaValue::voidValue();
}

// Both the position and the orientation are parsed and checked before either is stored, so a
// rejected pose leaves the box unchanged.
Result<JavaValue> setMatrix(NativeCall& call, ScriptRender& render) {
    WorldBox* box = TRY(boxOf(call, render));
    const geometry::Vec3 position = TRY(vectorArgument(call.arguments[0]));
    const geometry::Angles orientation = TRY(anglesArgument(call.arguments[1]));
    if (!finite(position) || !finite(orientation)) return fail("PhysicsRef.setMatrix requires a finite pose");
    box->position = position;
    box->orientation = orientation;
    render.updateCollision();
    return JavaValue::voidValue();
}

// The node id is read before dropBox, and `box` is not used after the drop.
Result<JavaValue> destroy(NativeCall& call, ScriptRender& render) {
    WorldBox* box = TRY(boxOf(call, render));
    const NodeId id = box->node;
    render.dropBox(id);
    // The node is destroyed only if the store still has it.
    if (ObjectNode* node = render.store().node(id)) render.store().destroy(*node);
    render.updateCollision();
    return JavaValue::voidValue();
}

// A box under an OSD group is the on-screen display's (a mouse-picking
// target); every native on a handle holding one goes there too.
std::optional<Result<JavaValue>> osdBox(std::string_view method, NativeCall& call, ScriptRender& render,
                                        NativeEnvironment& environment) {
    // Returns nullopt to let the world-box body run, or a result that replaces it. For createBox
    // the owner argument decides, and with no hooks an owner of the OSD group class fails rather
    // than becoming a world box. For every other method only holdsBox decides, so without hooks
    // those methods always fall through.
    OsdHooks* osd = render.osdHooks();
    if (method == "createBox") {
        const JavaValue& owner = call.arguments[0];
        if (osd) {
            if (!osd->isOsdOwner(owner)) return std::nullopt;
            return osd->boxNative(method, call);
        }
        if (classNameOf(environment, owner) == kOsdGroupClass) {
            return Result<JavaValue>(fail("PhysicsRef OSD backend is not connected"));
        }
        return std::nullopt;
    }
    if (osd && osd->holdsBox(call.receiver)) return osd->boxNative(method, call);
    return std::nullopt;
}

}  // namespace

// Every PhysicsRef native is registered through `add`, so osdBox runs before each body.
Result<void> registerPhysicsRefNatives(NativeRegistry& registry, NativeEnvironment& environment,
                                       ScriptRender& render) {
    // The wrapper captures the method name so osdBox can tell createBox apart from the other
    // natives and pass the name on to the hooks.
    const auto add = [&](std::string_view method, std::vector<std::string_view> types, object_natives::Body body) {
        return object_natives::add(
            registry, kPhysicsRefClass, method, std::move(types),
            [&render, &environment, method, body = std::move(body)](NativeCall& call) -> Result<JavaValue> {
                if (std::optional<Result<JavaValue>> osd = osdBox(method, call, render, environment)) {
                    return std::move(*osd);
                }
                return body(call);
            });
    };
    TRY(add("createBox", {"ResourceRef", "float", "float", "float", "String"},
            [&render](NativeCall& call) { return createBox(call, render); }));
    TRY(add("setMatrix", {"Vector3", "Ypr"}, [&render](NativeCall& call) { return setMatrix(call, render); }));
    // Returns the position stored on the box, which is the {} set by createBox until setMatrix
    // changes it.
    TRY(add("getPos", {}, [&render](NativeCall& call) -> Result<JavaValue> {
        return newVector(TRY(boxOf(call, render))->position);
    }));
    TRY(add("getOri", {}, [&render](NativeCall& call) -> Result<JavaValue> {
        return newAngles(TRY(boxOf(call, render))->orientation);
    }));
    // Static boxes do not move by themselves.
    TRY(add("getVel", {}, [&render](NativeCall& call) -> Result<JavaValue> {
        // The box must still exist even though the result is always a default vector.
        TRY(boxOf(call, render));
        return newVector({});
    }));
    TRY(add("getAngVel", {}, [&render](NativeCall& call) -> Result<JavaValue> {
        TRY(boxOf(call, render));
        return newVector({});
    }));
    // Zero fails. Any other value is accepted and changes nothing.
    TRY(add("setStatic", {"int"}, [&render](NativeCall& call) -> Result<JavaValue> {
        TRY(boxOf(call, render));
        if (intArgument(call.arguments[0]) == 0) return fail("Dynamic standalone PhysicsRef bodies are not implemented");
        return JavaValue::voidValue();
    }));
    TRY(add("destroy", {}, [&render](NativeCall& call) { return destroy(call, render); }));
    return {};
}

}  // namespace velk::script::render

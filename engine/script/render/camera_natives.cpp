// java.render.Camera: a camera is a render instance without a mesh whose
// settings say how the view is drawn; and Viewport.create, which records the
// viewports a camera may draw into.
#include "engine/script/natives/native_support.h"
#include "engine/script/objects/object_native_support.h"
#include "engine/script/render/render_native_registration.h"
#include "engine/script/render/render_native_support.h"

namespace velk::script::render {

namespace {

// The alias given to every camera node, both when a new render instance is made for it and when an
// existing one is reused.
constexpr std::string_view kCameraAlias = "s_renderref_camera";
// The resource type of a viewport's node.
constexpr std::int32_t kViewportResourceType = 18;

// Narrows a numeric script argument to float for the camera and viewport fields.
float floatArgument(const JavaValue& value) { return static_cast<float>(numberArgument(value)); }

// Checks in this order: the receiver is an object, it has a node handle, argument 1 names a node
// that Viewport.create recorded, and a non-null parent resolves to a node. Any failure returns
// before the render instance or its settings change.
Result<JavaValue> createCamera(NativeCall& call, ScriptRender& render) {
    GameObjectStore& store = render.store();
    if (!call.receiver.object()) return fail("Camera receiver is not a Java object: " + typeLabel(call.receiver));
    Result<ObjectNode*> handle = store.ensureNode(call.receiver);
    if (!handle) return fail("Camera.create requires a ResourceRef handle");
    // A null Viewport argument and a node never passed to Viewport.create fail with the same
    // message.
    const ObjectNode* viewport = call.arguments[1].isNull() ? nullptr : store.nodeOf(call.arguments[1]);
    if (!viewport || !render.viewport(viewport->id)) return fail("Camera.create requires a created Viewport");
    const JavaValue& parent = call.arguments[0];
    // A null parent is passed to setParent as nullptr; a non-null parent that cannot be resolved
    // fails the whole call.
    ObjectNode* parentNode = parent.isNull() ? nullptr : TRY(store.ensureNode(parent));

    RenderInstance* camera = render.instance((*handle)->id);
    ObjectNode* node = *handle;
    // With no instance yet, the node is renewed first and `node` is reassigned to the renewed
    // node, so the instance, the parent, the visual touch and the announcement all use that node.
    if (!camera) {
        node = TRY(store.renewNode(call.receiver));
        camera = &render.makeInstance(*node, std::string(kCameraAlias));
    } else {
        // An existing instance keeps its node and only gets the camera alias back.
        node->alias = kCameraAlias;
    }
    TRY(store.setParent(*node, parentNode));
    // The null type fits a camera being an instance without a mesh.
    render.setType(*camera, nullptr);
    const auto& a = call.arguments;
    // Arguments 0 and 1 are the parent and the viewport, so the settings read indices 2 through 9
    // in field order: priority, halfAov, near, far, lodBias, lodAmp, culling, planeTest. The
    // viewport field takes the viewport node's id, not the argument.
    camera->camera = RenderCameraSettings{viewport->id,         intArgument(a[2]),   floatArgument(a[3]),
                                          floatArgument(a[4]),  floatArgument(a[5]), floatArgument(a[6]),
                                          floatArgument(a[7]),  intArgument(a[8]),   intArgument(a[9])};
    // The visual is touched before announcing the node id, so the announced change reaches the
    // render sink.
    store.touchVisual(*node);
    render.announce(node->id);
    return JavaValue::voidValue();
}

// A receiver without a node does nothing and returns void. Otherwise the instance is dropped, the
// node's resource id and type are zeroed, and the node is detached from its parent but not
// destroyed.
Result<JavaValue> destroyCamera(NativeCall& call, ScriptRender& render) {
    GameObjectStore& store = render.store();
    ObjectNode* node = store.nodeOf(call.receiver);
    if (!node) return JavaValue::voidValue();
    render.dropInstance(node->id);
    node->resourceId = 0;
    node->resourceType = 0;
    TRY(store.setParent(*node, nullptr));
    return JavaValue::voidValue();
}

// The node's resource id is set to its own id. Argument 0 (int) and arguments 1 to 4 (floats) are
// recorded in order, with the last field false.
Result<JavaValue> createViewport(NativeCall& call, ScriptRender& render) {
    if (!call.receiver.object()) return fail("Viewport receiver is not a Java object: " + typeLabel(call.receiver));
    Result<ObjectNode*> node = render.store().ensureNode(call.receiver);
    if (!node) return fail("Viewport.create requires a ResourceRef handle");
    (*node)->resourceId = (*node)->id;
    (*node)->resourceType = kViewportResourceType;
    const auto& a = call.arguments;
    render.recordViewport(ViewportRecord{(*node)->id, intArgument(a[0]), floatArgument(a[1]), floatArgument(a[2]),
                                         floatArgument(a[3]), floatArgument(a[4]), false});
    return JavaValue::voidValue();
}

}  // namespace

// Each parameter type list matches the argument indices its body reads. Every lambda captures
// `render` by reference, so `render` must outlive the registry's use of these natives.
Result<void> registerCameraNatives(NativeRegistry& registry, NativeEnvironment&, ScriptRender& render) {
    TRY(object_natives::add(registry, kCameraClass, "create",
                  {"ResourceRef", "Viewport", "int", "float", "float", "float", "float", "float", "int", "int"},
                  [&render](NativeCall& call) { return createCamera(call, render); }));
    TRY(object_natives::add(registry, kCameraClass, "destroy", {},
                  [&render](NativeCall& call) { return destroyCamera(call, render); }));
    TRY(object_natives::add(registry, kViewportClass, "create", {"int", "float", "float", "float", "float"},
                  [&render](NativeCall& call) { return createViewport(call, render); }));
    return {};
}

}  // namespace velk::script::render

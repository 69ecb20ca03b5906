// java.util.resource.Animation: the state of a mesh animation on a render
// instance. Playing it is the scene's; here the scripts' wishes are kept and
// announced with the instance.
#include <cmath>
#include <format>

#include "engine/script/natives/native_support.h"
#include "engine/script/objects/object_native_support.h"
#include "engine/script/render/render_native_registration.h"
#include "engine/script/render/render_native_support.h"

namespace velk::script::render {

namespace {

// The receiver's object, made for a constructor of a class without source.
Result<JavaValue> construct(NativeCall& call, ScriptRender& render) {
    // When the receiver has no object but names a class, a new Animation object is created and
    // returned. Otherwise the receiver's own object is set up and void is returned.
    JavaValue made;
    java::JavaObject* owner = call.receiver.object();
    if (!owner) {
        if (!call.receiver.className()) return fail("Invalid Animation receiver");
        owner = new java::JavaObject(java::intern(kAnimationClass));
        made = JavaValue::object(owner);
    }
    render.forgetStaleAnimations();
    GameObjectStore& store = render.store();
    const RenderInstance* shown = render.instanceOf(call.arguments[0]);
    // A null resource argument leaves no node. Both a live render instance and a resource location
    // are required.
    const ObjectNode* resource = call.arguments[1].isNull() ? nullptr : store.nodeOf(call.arguments[1]);
    const std::optional<ResourceLocation> location = resource ? store.typeResource(*resource) : std::nullopt;
    if (!shown || !location) return fail("Animation needs a live RenderRef and animation resource");
    RenderAnimationState state;
    state.pack = location->packPath;
    state.id = location->id;
    const NodeId instance = shown->node;
    // The state is keyed by the owner object and takes the pack and id from the resource's
    // location; its other fields keep their defaults.
    render.startAnimation(*owner, instance, std::move(state));
    render.announce(instance);
    return owner == call.receiver.object() ? JavaValue::voidValue() : made;
}

// Fails when there is no receiver object, or no record that <init> started for it.
Result<AnimationRecord*> stateOf(NativeCall& call, ScriptRender& render) {
    const java::JavaObject* owner = call.receiver.object();
    if (!owner) return fail("Invalid Animation receiver");
    AnimationRecord* record = render.animation(owner);
    if (!record) return fail("Animation has not been initialized");
    return record;
}

// Applies a change while the node still is a render instance; each change
// raises the revision and announces the instance.
template <typename Change>
Result<JavaValue> change(NativeCall& call, ScriptRender& render, Change apply) {
    AnimationRecord* record = TRY(stateOf(call, render));
    // When the node is no longer a render instance, the change is dropped silently and void is
    // returned.
    if (!render.instance(record->instance)) return JavaValue::voidValue();
    apply(record->state);
    ++record->state.revision;
    render.announce(record->instance);
    return JavaValue::voidValue();
}

enum class Allowed { AnyFinite, NotNegative };

// setSpeed, setFade and seek: a finite value (for fade and seek not negative).
Result<JavaValue> setValue(NativeCall& call, ScriptRender& render, std::string_view method, Allowed allowed,
                           float RenderAnimationState::* field) {
    // The receiver is checked first, so an uninitialised Animation fails before its argument is
    // validated.
    TRY(stateOf(call, render));
    const double value = numberArgument(call.arguments[0]);
    // NaN and infinities are always rejected; negatives are rejected only for fade and seek. For
    // example, setFade(-1) fails with "Invalid Animation.setFade".
    if (!std::isfinite(value) || (allowed == Allowed::NotNegative && value < 0)) {
        return fail(std::format("Invalid Animation.{}", method));
    }
    // The checked double is narrowed to float and stored through the member pointer.
    return change(call, render, [&](RenderAnimationState& state) { state.*field = static_cast<float>(value); });
}

}  // namespace

Result<void> registerAnimationNatives(NativeRegistry& registry, NativeEnvironment&, ScriptRender& render) {
    const auto add = [&](std::string_view method, std::vector<std::string_view> types, object_natives::Body body) {
        return object_natives::add(registry, kAnimationClass, method, std::move(types), std::move(body));
    };
    // Each native registers under kAnimationClass with the listed parameter types; TRY stops at
    // the first registration that fails.
    TRY(add("<init>", {"RenderRef", "ResourceRef"}, [&render](NativeCall& call) { return construct(call, render); }));
    TRY(add("setSpeed", {"float"}, [&render](NativeCall& call) {
        return setValue(call, render, "setSpeed", Allowed::AnyFinite, &RenderAnimationState::speed);
    }));
    TRY(add("setFade", {"float"}, [&render](NativeCall& call) {
        return setValue(call, render, "setFade", Allowed::NotNegative, &RenderAnimationState::fade);
    }));
    TRY(add("seek", {"float"}, [&render](NativeCall& call) {
        return setValue(call, render, "seek", Allowed::NotNegative, &RenderAnimationState::position);
    }));
    // play clears loop, so a following play after loopPlay plays once.
    TRY(add("play", {}, [&render](NativeCall& call) {
        return change(call, render, [](RenderAnimationState& state) {
            state.playing = true;
            state.loop = false;
        });
    }));
    TRY(add("loopPlay", {}, [&render](NativeCall& call) {
        return change(call, render, [](RenderAnimationState& state) {
            state.playing = true;
            state.loop = true;
        });
    }));
    TRY(add("pause", {}, [&render](NativeCall& call) {
        return change(call, render, [](RenderAnimationState& state) { state.playing = false; });
    }));
    TRY(add("getPos", {}, [&render](NativeCall& call) -> Result<JavaValue> {
        // Reads the stored position even when the instance is gone.
        const AnimationRecord* record = TRY(stateOf(call, render));
        return JavaValue::floating(record->state.position);
    }));
    // Finalizing twice, or an Animation that never started, is no fault.
    TRY(add("finalize", {}, [&render](NativeCall& call) -> Result<JavaValue> {
        const java::JavaObject* owner = call.receiver.object();
        if (!owner) return fail("Invalid Animation receiver");
        const AnimationRecord* record = render.animation(owner);
        if (!record) return JavaValue::voidValue();
        const NodeId instance = record->instance;
        // The instance is announced only when its current animation state was this record's,
        // checked before detaching.
        const bool shown = render.instanceAnimation(instance) == &record->state;
        render.detachAnimation(owner);
        if (shown) render.announce(instance);
        return JavaValue::voidValue();
    }));
    return {};
}

}  // namespace velk::script::render

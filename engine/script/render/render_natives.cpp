#include "engine/script/render/render_natives.h"

#include <memory>

#include "engine/script/render/render_native_registration.h"

namespace velk::script::render {

Result<void> registerRenderNatives(NativeRegistry& registry, NativeEnvironment& environment, GameObjectStore& store,
                                   ScriptRender& render) {
    if (&render.store() != &store) return fail("Render natives need the state of the same object store");
    TRY(registerRenderRefNatives(registry, environment, render));
    TRY(registerCameraNatives(registry, environment, render));
    TRY(registerAnimationNatives(registry, environment, render));
    TRY(registerPhysicsRefNatives(registry, environment, render));
    return {};
}

Result<void> registerRenderNatives(NativeRegistry& registry, NativeEnvironment& environment, GameObjectStore& store,
                                   RenderChangeSink& sink) {
    auto render = std::make_shared<ScriptRender>(store, sink);
    // The natives refer to the state; it stays until the runtime is disposed
    // (kept first, so that natives registered before a failure never dangle).
    environment.disposers.push_back([render]() mutable {
        render->dispose();
        render.reset();
    });
    return registerRenderNatives(registry, environment, store, *render);
}

}  // namespace velk::script::render

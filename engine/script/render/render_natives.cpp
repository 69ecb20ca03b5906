#include "engine/script/render/render_natives.h"

#include <memory>

#include "engine/script/render/render_native_registration.h"

namespace velk::script {

Result<void> registerRenderNatives(NativeRegistry& registry, NativeEnvironment& environment, GameObjectStore& store,
                                   render::ScriptRender& render) {
    if (&render.store() != &store) return fail("Render natives need the state of the same object store");
    TRY(render::registerRenderRefNatives(registry, environment, render));
    TRY(render::registerCameraNatives(registry, environment, render));
    TRY(render::registerAnimationNatives(registry, environment, render));
    TRY(render::registerPhysicsRefNatives(registry, environment, render));
    return {};
}

Result<void> registerRenderNatives(NativeRegistry& registry, NativeEnvironment& environment, GameObjectStore& store,
                                   render::RenderChangeSink& sink) {
    auto render = std::make_shared<render::ScriptRender>(store, sink);
    TRY(registerRenderNatives(registry, environment, store, *render));
    // The natives refer to the state; it stays until the runtime is disposed.
    environment.disposers.push_back([render]() mutable {
        render->dispose();
        render.reset();
    });
    return {};
}

}  // namespace velk::script

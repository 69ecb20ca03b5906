// The natives of the scripts' render instances, cameras, animations and
// world physics boxes: java.util.resource.RenderRef (all but changeResource
// and plotRoute), java.render.Camera, java.util.resource.Animation,
// java.util.resource.PhysicsRef (world boxes), and Viewport.create, which
// records the viewports cameras need.
#pragma once

#include "engine/base/result.h"
// The registry first: the environment's header uses the names it brings in.
#include "engine/script/natives/native_registry.h"
#include "engine/script/natives/native_environment.h"
#include "engine/script/objects/object_store.h"
#include "engine/script/render/render_changes.h"
#include "engine/script/render/script_render.h"

namespace velk::script::render {

// Registers over a state the engine keeps (to bind a map's collision, take
// the flare and the scene light, and dispose it in its turn); the state
// outlives the registry's use.
Result<void> registerRenderNatives(NativeRegistry& registry, NativeEnvironment& environment,
                                   GameObjectStore& store, ScriptRender& render);

// The same with a state of its own, kept by the natives and disposed with
// the environment's disposers.
Result<void> registerRenderNatives(NativeRegistry& registry, NativeEnvironment& environment,
                                   GameObjectStore& store, RenderChangeSink& sink);

}  // namespace velk::script::render

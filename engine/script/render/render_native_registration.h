// The registration of each family of render natives (render_natives.cpp
// calls them in turn).
#pragma once

#include "engine/base/result.h"
#include "engine/script/natives/native_registry.h"
#include "engine/script/natives/native_environment.h"
#include "engine/script/render/script_render.h"

namespace velk::script::render {

Result<void> registerRenderRefNatives(NativeRegistry& registry, NativeEnvironment& environment, ScriptRender& render);
// java.render.Camera, and Viewport.create, which records the viewports cameras need.
Result<void> registerCameraNatives(NativeRegistry& registry, NativeEnvironment& environment, ScriptRender& render);
Result<void> registerAnimationNatives(NativeRegistry& registry, NativeEnvironment& environment, ScriptRender& render);
Result<void> registerPhysicsRefNatives(NativeRegistry& registry, NativeEnvironment& environment, ScriptRender& render);

}  // namespace velk::script::render

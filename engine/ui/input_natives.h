// The natives of the scripts' input: java.io.Input (raw axes, typed keys,
// hotkeys), java.io.Controller (bindings and virtual axes),
// java.io.MouseCursor (cursor and picked positions) and the cheat-code
// check java.game.GameLogic.kismajomCheck.
#pragma once

#include "engine/base/result.h"
// The registry first: the environment's header uses the names it brings in.
#include "engine/script/natives/native_registry.h"
#include "engine/script/natives/native_environment.h"
#include "engine/ui/input_system.h"

namespace velk::ui {

// The input system outlives the registry's use.
Result<void> registerInputNatives(script::NativeRegistry& registry, InputSystem& input);
Result<void> registerControllerNatives(script::NativeRegistry& registry, InputSystem& input);

}  // namespace velk::ui

// The natives of java.lang.Object (toString and the monitor natives) and of
// java.lang.Thread (cooperative script threads).
#pragma once

#include "engine/base/result.h"
// The registry first: the environment's header uses the names it brings in.
#include "engine/script/natives/native_registry.h"
#include "engine/script/natives/native_environment.h"

namespace velk::script {

// Registers the natives and a disposer in `environment.disposers` that stops
// every thread and fails every pending wait and sleep.
Result<void> registerObjectNatives(NativeRegistry& registry, NativeEnvironment& environment);

}  // namespace velk::script

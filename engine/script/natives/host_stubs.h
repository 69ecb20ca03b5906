// Calls the engine accepts and does not act on (host stubs: each reports
// itself at level "native" and returns void), java.lang.GarbageCollector
// (reported the same way, and passed on to the cycle collector), and the
// ground's water calls, which return without a report.
#pragma once

#include "engine/base/result.h"
#include "engine/script/natives/native_environment.h"
#include "engine/script/natives/native_registry.h"

namespace velk::script {

Result<void> registerHostStubs(NativeRegistry& natives, NativeEnvironment& environment);
// java.game.LoadingScreen.show(ResourceRef, int), registered only when the
// game has no loading screen script of its own.
Result<void> registerLoadingScreenStub(NativeRegistry& natives, NativeEnvironment& environment);

}  // namespace velk::script

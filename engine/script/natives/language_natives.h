// Every native of the language classes (java.lang.*), plus the host stubs
// and the ground's water calls; what the class runtime registers first.
#pragma once

#include "engine/base/result.h"
#include "engine/script/natives/native_environment.h"
#include "engine/script/natives/native_registry.h"

namespace velk::script {

Result<void> registerLanguageNatives(NativeRegistry& natives, NativeEnvironment& environment);

}  // namespace velk::script

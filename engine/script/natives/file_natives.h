// The natives of java.io.File and java.io.FindFile: the scripts' saved files
// over the engine's virtual file system, every written file an SDAT
// container. A file of the game folder whose bytes are not in memory yet, and
// a pack a resource reference needs, are read through the environment's
// fetch; the calling script thread waits meanwhile (at once when the read
// answers at once).
#pragma once

#include "engine/base/result.h"
#include "engine/script/natives/native_environment.h"
#include "engine/script/natives/native_registry.h"

namespace velk::script {

Result<void> registerFileNatives(NativeRegistry& natives, NativeEnvironment& environment);

}  // namespace velk::script

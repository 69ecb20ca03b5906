// The natives of the handle classes over the object store:
// java.util.resource.ResourceRef, java.util.resource.GameRef,
// java.lang.GameType, and RenderRef.changeResource.
#pragma once

#include "engine/base/result.h"
// The registry first: the environment's header uses the names it brings in.
#include "engine/script/natives/native_registry.h"
#include "engine/script/natives/native_environment.h"
#include "engine/script/objects/object_store.h"

namespace velk::script {

class JavaRuntime;

// Registers every native of the three classes (and RenderRef.changeResource),
// and a disposer in `environment.disposers` that disposes the store.
Result<void> registerGameObjectNatives(NativeRegistry& registry, NativeEnvironment& environment,
                                       GameObjectStore& store, JavaRuntime& runtime);

}  // namespace velk::script

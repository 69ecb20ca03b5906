// GameRef.currentPrestige: a car's prestige as the game's own descriptors
// estimate it. The descriptor is found in the static `speedymen` list of
// java.game.GameLogic: the entry whose `dummycar`, or whose `car`'s
// `chassis`, is the asking object; of that entry's `botVd` and `nightVd`,
// the one whose `id` is the object's type id, else the first present. Its
// script method `estimatePrestige` answers; 0 when there is no descriptor.
#pragma once

#include "engine/base/result.h"
#include "engine/script/natives/native_registry.h"
#include "engine/script/objects/object_store.h"

namespace velk::vehicle {

Result<void> registerPrestigeNative(script::NativeRegistry& registry, script::GameObjectStore& store);

// The descriptor the prestige of `object` comes from, or a null value.
java::JavaValue prestigeDescriptor(script::GameObjectStore& store, const java::JavaValue& object);

}  // namespace velk::vehicle

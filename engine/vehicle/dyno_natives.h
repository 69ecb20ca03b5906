// The natives of java.game.parts.DynoData: each object owns a dyno model
// (its state and last curve) from newNative (or its first calcDyno) until
// deleteNative, and calcDyno fills the object's result fields from it.
#pragma once

#include "engine/base/result.h"
#include "engine/script/natives/native_registry.h"
#include "engine/vehicle/dyno.h"

namespace velk::vehicle {

inline constexpr std::string_view kDynoDataClass = "java.game.parts.DynoData";

Result<void> registerDynoNatives(script::NativeRegistry& registry);

// The engine as a DynoData object's numeric fields describe it; a field the
// object lacks keeps its default.
DynoInputs dynoInputsOf(java::JavaObject& object);
// The last curve computed for a DynoData object, or null.
const DynoCurve* dynoCurveOf(const java::JavaValue& dynoData);

}  // namespace velk::vehicle

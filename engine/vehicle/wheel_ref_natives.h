// The natives of java.game.parts.WheelRef: a car's scripts fill the wheel
// record of one wheel through them. A WheelRef object is bound to its record
// by the chassis (its getWheel native); calls on an unbound one fail.
#pragma once

#include <string_view>

#include "engine/base/result.h"
#include "engine/script/java/java_value.h"
#include "engine/script/natives/native_registry.h"
#include "engine/vehicle/wheel_record.h"

namespace velk::vehicle {

inline constexpr std::string_view kWheelRefClass = "java.game.parts.WheelRef";

// Binds the object to a record that the caller keeps alive as long as the object may be called.
void bindWheelRef(java::JavaObject& wheelRef, WheelRecord& record);
// The record a WheelRef object is bound to; nothing when it is not bound.
WheelRecord* boundWheelRecord(const java::JavaValue& wheelRef);

Result<void> registerWheelRefNatives(script::NativeRegistry& registry);

}  // namespace velk::vehicle

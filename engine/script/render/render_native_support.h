// Pieces the render natives share: reading Vector3 and Ypr arguments,
// making new ones, and naming a value's class. (They register through the
// object natives' helpers, engine/script/objects/object_native_support.h.)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.h"
#include "engine/script/natives/native_registry.h"
#include "engine/script/natives/native_environment.h"
#include "engine/script/natives/geometry_natives.h"

namespace velk::script::render {

inline constexpr std::string_view kRenderRefClass = "java.util.resource.RenderRef";
inline constexpr std::string_view kCameraClass = "java.render.Camera";
inline constexpr std::string_view kViewportClass = "java.render.Viewport";
inline constexpr std::string_view kAnimationClass = "java.util.resource.Animation";
inline constexpr std::string_view kPhysicsRefClass = "java.util.resource.PhysicsRef";

// A Vector3 or Ypr argument; null reads as zero. "Java Vector3 argument
// unavailable" or "Java Ypr argument unavailable" for a value that is no object.
Result<geometry::Vec3> vectorArgument(const JavaValue& value);
Result<geometry::Angles> anglesArgument(const JavaValue& value);
// New java.lang.Vector3 and java.lang.Ypr objects with float fields.
JavaValue newVector(const geometry::Vec3& v);
JavaValue newAngles(const geometry::Angles& a);

// An int argument as the 32-bit value it holds.
std::int32_t intArgument(const JavaValue& value);
// The text a value's type is labelled with.
std::string typeLabel(const JavaValue& value);
// The full class name of an object value (its type label otherwise).
std::string classNameOf(const NativeEnvironment& environment, const JavaValue& value);

}  // namespace velk::script::render

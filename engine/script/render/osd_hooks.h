// Where the on-screen display takes over from the world: PhysicsRef boxes
// whose owner is an OSD group are mouse-picking targets, not collision boxes,
// and a render instance a Text follows moves that text. The OSD room
// implements these hooks; the render natives ask them first.
#pragma once

#include <string_view>

#include "engine/base/result.h"
#include "engine/script/natives/native_registry.h"
#include "engine/script/natives/geometry_natives.h"

namespace velk::script::render {

// The class whose boxes are the OSD's.
inline constexpr std::string_view kOsdGroupClass = "java.render.Group";

class OsdHooks {
public:
    virtual ~OsdHooks() = default;
    // Whether a box made under this owner is an OSD box.
    virtual bool isOsdOwner(const JavaValue& owner) = 0;
    // Whether the receiver holds an OSD box.
    virtual bool holdsBox(const JavaValue& receiver) = 0;
    // A PhysicsRef native (createBox, setMatrix, getPos, getOri, getVel,
    // getAngVel, setStatic, destroy) on an OSD box.
    virtual Result<JavaValue> boxNative(std::string_view method, NativeCall& call) = 0;
    // RenderRef.setMatrix on the receiver (a render instance or not): a Text
    // whose `renderinst` it is moves to the position. True when one did.
    virtual bool instanceMoved(const JavaValue& receiver, const geometry::Vec3& position) = 0;
};

}  // namespace velk::script::render

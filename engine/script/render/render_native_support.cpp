/*
 * Converts between the script runtime's Java values and the engine's geometry and integer types
 * for the render natives. Vector3 and Ypr arguments are read field by field from a JavaObject, a
 * null value giving zero and a non-object value giving an error, and new Vector3 and Ypr values
 * are built the other way with float fields. The remaining helpers turn a number into a wrapped
 * 32-bit int and name a value's class for messages, preferring the environment's classOf hook when
 * it is set.
 */
#include "engine/script/render/render_native_support.h"

#include <cmath>

#include "engine/script/natives/native_support.h"

namespace velk::script::render {

namespace {

// Objects key their fields by Symbol, so each name is interned before every lookup and insert.
Symbol field(std::string_view name) { return java::intern(name); }

// A missing field reads as zero: objects made by scripts without the field
// declared still give a pose.
double readField(java::JavaObject& object, std::string_view name) {
    const JavaValue* value = object.find(field(name));
    // Any numeric field type is accepted, since arithmeticNumber widens whatever value the field
    // holds to double.
    return value ? java::arithmeticNumber(*value) : 0.0;
}

JavaValue floatObject(std::string_view className, std::initializer_list<std::pair<std::string_view, double>> fields) {
    // Fields are inserted after the object is wrapped in a JavaValue, each narrowed from double to
    // float.
    auto* object = new java::JavaObject(java::intern(className));
    const JavaValue value = JavaValue::object(object);
    for (const auto& [name, number] : fields) object->insert(field(name), JavaValue::floating(static_cast<float>(number)));
    return value;
}

}  // namespace

Result<geometry::Vec3> vectorArgument(const JavaValue& value) {
    // Null is tested first because a null value carries no object whose fields could be read.
    if (value.isNull()) return geometry::Vec3{};
    java::JavaObject* object = value.object();
    if (!object) return fail("Java Vector3 argument unavailable");
    return geometry::Vec3{readField(*object, "x"), readField(*object, "y"), readField(*object, "z")};
}

Result<geometry::Angles> anglesArgument(const JavaValue& value) {
    if (value.isNull()) return geometry::Angles{};
    java::JavaObject* object = value.object();
    if (!object) return fail("Java Ypr argument unavailable");
    // Field y fills yaw, p pitch and r roll, the same letters newAngles writes back.
    return geometry::Angles{readField(*object, "y"), readField(*object, "p"), readField(*object, "r")};
}

JavaValue newVector(const geometry::Vec3& v) {
    return floatObject("java.lang.Vector3", {{"x", v.x}, {"y", v.y}, {"z", v.z}});
}

JavaValue newAngles(const geometry::Angles& a) {
    return floatObject("java.lang.Ypr", {{"y", a.yaw}, {"p", a.pitch}, {"r", a.roll}});
}

std::int32_t intArgument(const JavaValue& value) {
    const double number = numberArgument(value);
    // NaN and infinities give 0 instead of reaching the casts below, where converting a non-finite
    // double to an integer is undefined.
    if (!std::isfinite(number)) return 0;
    // Wraps as a 32-bit int does (0xFF000000 given as a negative int stays itself).
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(number)));
}

std::string typeLabel(const JavaValue& value) {
    const Symbol type = value.type();
    // A value whose type symbol is empty is labelled null.
    return type ? type->text : std::string("null");
}

std::string classNameOf(const NativeEnvironment& environment, const JavaValue& value) {
    if (environment.classOf) {
        // The hook may answer an empty symbol; then the object's own class name is used, and for a
        // non-object value the type label.
        if (const Symbol name = environment.classOf(value)) return name->text;
    }
    if (const java::JavaObject* object = value.object()) return object->className->text;
    return typeLabel(value);
}

}  // namespace velk::script::render

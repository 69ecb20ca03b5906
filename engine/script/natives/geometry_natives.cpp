/*
 * Implements the rotation maths for Vector3 and Ypr in double precision and registers the Java
 * natives that use it. Each native reads its receiver and arguments through readVector or
 * readAngles, which fail with a fixed message when a value holds no object or a field is missing.
 * It then computes in the geometry namespace and writes results back through storeField as 32-bit
 * floats. Field symbols are interned once and shared by every native, and constructors go through
 * construct, which either fills a runtime-made object or creates a new one.
 */
#include "engine/script/natives/geometry_natives.h"

#include <cmath>
#include <format>
#include <numbers>

namespace velk::script {

namespace geometry {

// Expands Ry(yaw)·Rx(pitch)·Rz(roll) into one matrix. For yaw π/2 with no pitch or roll, sy = 1
// and cy = 0, giving rows {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}.
Matrix3 rotationMatrix(const Angles& angles) {
    const double sy = std::sin(angles.yaw), cy = std::cos(angles.yaw);
    const double sp = std::sin(angles.pitch), cp = std::cos(angles.pitch);
    const double sr = std::sin(angles.roll), cr = std::cos(angles.roll);
    return Matrix3{{
        {sr * sp * sy + cr * cy, cr * sp * sy - sr * cy, cp * sy},
        {sr * cp, cr * cp, -sp},
        {sr * sp * cy - cr * sy, cr * sp * cy + sr * sy, cp * cy},
    }};
}

// Row-by-column product, so transform(multiply(a, b), v) applies b to v first and a second.
Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 out{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    }
    return out;
}

Vec3 transform(const Matrix3& m, const Vec3& v) {
    return Vec3{m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

// The third column holds cp·sy, -sp and cp·cy and has no roll term, so roll never changes the
// result; yaw π/2 alone gives (-1, 0, 0).
Vec3 facing(const Angles& angles) {
    const Matrix3 m = rotationMatrix(angles);
    return Vec3{-m[0][2], -m[1][2], -m[2][2]};
}

Angles anglesFacing(const Vec3& v) {
    Angles out;
    // atan2 of two zeros would still give a direction (±π for -0); a vector
    // straight up or down has no heading.
    out.yaw = v.x == 0 && v.z == 0 ? 0.0 : std::atan2(-v.x, -v.z);
    // A zero vector gets pitch -π/2, as if looking straight down, instead of atan2(0, 0);
    // otherwise pitch is the elevation above the x-z plane, so (1, 1, 0) gives π/4.
    out.pitch = v.x == 0 && v.y == 0 && v.z == 0 ? -std::numbers::pi / 2
                                                 : std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z));
    return out;
}

Angles anglesOf(const Matrix3& p) {
    // p[i - 1][j - 1] is Pij, row i and column j.
    Angles out;
    // P21 and P22 are sr·cp and cr·cp, so this is the roll whenever cos(pitch) is positive.
    const double roll = std::atan2(p[1][0], p[1][1]);
    // Both zero means cos(pitch) times both sin(yaw) and cos(yaw) vanishes, so the third column
    // carries no heading; yaw is read from the first row instead, pitch is set to π and roll to 0.
    if (p[2][2] == 0 && p[0][2] == 0) {
        out.yaw = std::atan2(p[0][0], -p[0][1]);
        out.pitch = std::numbers::pi;
        out.roll = 0;
        return out;
    }
    // P23 is -sin(pitch) and P22 is cos(roll)·cos(pitch). Scaling by g and flipping both atan2
    // arguments when g is not positive keeps them multiplied by |cos(roll)|; roll 2.5 with pitch
    // 0.2 takes the second branch and still reads back 0.2.
    const double g = std::cos(roll);
    const double v = g * p[1][2];
    // Equals atan2(cp·sy, cp·cy), the yaw when cos(pitch) is positive.
    out.yaw = std::atan2(p[0][2], p[2][2]);
    out.pitch = g > 0 ? std::atan2(-v, p[1][1]) : std::atan2(v, -p[1][1]);
    out.roll = roll;
    return out;
}

Angles combine(const Angles& a, const Angles& b) {
    // A vector is turned by a's matrix first, then b's; pure yaws 0.3 and 0.5 combine to 0.8.
    return anglesOf(multiply(rotationMatrix(b), rotationMatrix(a)));
}

Vec3 rotateAbout(const Vec3& v, const Vec3& axis, double angle) {
    const double squared = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z;
    // An axis of length 0.0005 has squared length 2.5e-7 and is rejected; 0.001 reaches 1e-6, is
    // not below it, and is used.
    if (squared < 1e-6) return v;
    const double length = std::sqrt(squared);
    const Vec3 k{axis.x / length, axis.y / length, axis.z / length};
    const double c = std::cos(angle), s = std::sin(angle);
    const double dot = k.x * v.x + k.y * v.y + k.z * v.z;
    const Vec3 cross{k.y * v.z - k.z * v.y, k.z * v.x - k.x * v.z, k.x * v.y - k.y * v.x};
    // v·cos + (k×v)·sin + k(k·v)(1 − cos). Turning (1, 0, 0) a quarter turn about z gives k×v =
    // (0, 1, 0) and k·v = 0, so (0, 1, 0).
    return Vec3{v.x * c + cross.x * s + k.x * dot * (1 - c), v.y * c + cross.y * s + k.y * dot * (1 - c),
                v.z * c + cross.z * s + k.z * dot * (1 - c)};
}

}  // namespace geometry

namespace {

using geometry::Angles;
using geometry::Vec3;
using java::JavaObject;

constexpr std::string_view kVector3 = "java.lang.Vector3";
constexpr std::string_view kYpr = "java.lang.Ypr";

// The y symbol serves as both Vector3's y field and Ypr's yaw field.
struct Names {
    Symbol x, y, z, p, r;
};
// Function-local static, built on first use, so each name is interned once.
const Names& names() {
    static const Names cached{java::intern("x"), java::intern("y"), java::intern("z"), java::intern("p"),
                              java::intern("r")};
    return cached;
}

Result<double> readField(JavaObject& object, Symbol name) {
    const JavaValue* field = object.find(name);
    // The message names class and field, for example java.lang.Vector3.z.
    if (!field) return fail(std::format("Missing Java field {}.{}", object.className->text, name->text), ErrorKind::MissingField);
    return java::arithmeticNumber(*field);
}

// Stores a result as a 32-bit float, coerced to the type the field was
// declared with.
void storeField(JavaObject& object, Symbol name, double value) {
    JavaValue number = JavaValue::floating(static_cast<float>(value));
    // An existing field is overwritten in place; a missing one is added, so a new object's fields
    // follow the order of the store calls.
    if (JavaValue* field = object.find(name)) {
        *field = java::coerce(std::move(number), field->type());
    } else {
        object.insert(name, std::move(number));
    }
}

Result<Vec3> readVector(const JavaValue& value, const char* unavailable) {
    JavaObject* object = value.object();
    if (!object) return fail(unavailable);
    const Names& n = names();
    // Braced initialisers evaluate left to right, so a missing field is reported for the first of
    // x, y, z that is absent.
    return Vec3{TRY(readField(*object, n.x)), TRY(readField(*object, n.y)), TRY(readField(*object, n.z))};
}

Result<Angles> readAngles(const JavaValue& value, const char* unavailable) {
    JavaObject* object = value.object();
    if (!object) return fail(unavailable);
    const Names& n = names();
    // Ypr's y, p and r are read as yaw, pitch and roll, with the same failures as readVector.
    return Angles{TRY(readField(*object, n.y)), TRY(readField(*object, n.p)), TRY(readField(*object, n.r))};
}

void storeVector(JavaObject& object, const Vec3& v) {
    storeField(object, names().x, v.x);
    storeField(object, names().y, v.y);
    storeField(object, names().z, v.z);
}

void storeAngles(JavaObject& object, const Angles& a) {
    storeField(object, names().y, a.yaw);
    storeField(object, names().p, a.pitch);
    storeField(object, names().r, a.roll);
}

double length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

constexpr const char* kVectorReceiver = "Java Vector3 receiver unavailable";
constexpr const char* kVectorArgument = "Java Vector3 argument unavailable";
constexpr const char* kYprReceiver = "Java Ypr receiver unavailable";
constexpr const char* kYprArgument = "Java Ypr argument unavailable";

// A native constructor's receiver is either the object the runtime already
// made for a class with source (its fields are set, the result is void) or
// the class value of a class without source (a new object is the result).
Result<JavaValue> construct(const JavaValue& receiver, std::string_view className, const char* unavailable,
                            const std::function<void(JavaObject&)>& fill) {
    if (JavaObject* object = receiver.object()) {
        fill(*object);
        return JavaValue::voidValue();
    }
    // A receiver that is neither an object nor a class value, such as an integer, fails with the
    // receiver message.
    if (!receiver.className()) return fail(unavailable);
    auto* object = new JavaObject(java::intern(className));
    const JavaValue value = JavaValue::object(object);
    fill(*object);
    return value;
}

using Body = std::function<Result<JavaValue>(NativeCall&)>;

Result<void> add(NativeRegistry& registry, std::string_view className, std::string_view method,
                 std::vector<std::string_view> types, Body body) {
    return registry.registerNative(className, method, std::move(types),
                                   [body = std::move(body)](NativeCall& call) { return HostResult::from(body(call)); });
}

Result<void> registerVector3(NativeRegistry& registry) {
    // The Ypr argument is read before the receiver is examined, so a null Ypr fails with the
    // argument message even when the receiver is a class value.
    TRY(add(registry, kVector3, "<init>", {"Ypr"}, [](NativeCall& call) -> Result<JavaValue> {
        const Vec3 v = geometry::facing(TRY(readAngles(call.arguments[0], kYprArgument)));
        return construct(call.receiver, kVector3, kVectorReceiver,
                         [&](JavaObject& object) { storeVector(object, v); });
    }));
    TRY(add(registry, kVector3, "length", {}, [](NativeCall& call) -> Result<JavaValue> {
        const Vec3 v = TRY(readVector(call.receiver, kVectorReceiver));
        return JavaValue::floating(static_cast<float>(length(v)));
    }));
    TRY(add(registry, kVector3, "distance", {"Vector3"}, [](NativeCall& call) -> Result<JavaValue> {
        const Vec3 a = TRY(readVector(call.receiver, kVectorReceiver));
        const Vec3 b = TRY(readVector(call.arguments[0], kVectorArgument));
        // (1, 2, 3) and (4, 6, 3) differ by (-3, -4, 0), giving 5.
        return JavaValue::floating(static_cast<float>(length(Vec3{a.x - b.x, a.y - b.y, a.z - b.z})));
    }));
    TRY(add(registry, kVector3, "normalize", {}, [](NativeCall& call) -> Result<JavaValue> {
        const Vec3 v = TRY(readVector(call.receiver, kVectorReceiver));
        const double l = length(v);
        // A zero vector is left as it is rather than divided by zero; readVector succeeding
        // guarantees the receiver's object exists.
        if (l != 0) storeVector(*call.receiver.object(), Vec3{v.x / l, v.y / l, v.z / l});
        return JavaValue::voidValue();
    }));
    TRY(add(registry, kVector3, "rotate", {"Ypr"}, [](NativeCall& call) -> Result<JavaValue> {
        const Vec3 v = TRY(readVector(call.receiver, kVectorReceiver));
        const Angles a = TRY(readAngles(call.arguments[0], kYprArgument));
        storeVector(*call.receiver.object(), geometry::transform(geometry::rotationMatrix(a), v));
        // The receiver itself is returned after being changed in place.
        return call.receiver;
    }));
    TRY(add(registry, kVector3, "rotate", {"Vector3", "float"}, [](NativeCall& call) -> Result<JavaValue> {
        const Vec3 v = TRY(readVector(call.receiver, kVectorReceiver));
        const Vec3 axis = TRY(readVector(call.arguments[0], kVectorArgument));
        // The angle is taken in radians from the second argument.
        const double angle = java::arithmeticNumber(call.arguments[1]);
        storeVector(*call.receiver.object(), geometry::rotateAbout(v, axis, angle));
        return call.receiver;
    }));
    return {};
}

Result<void> registerYpr(NativeRegistry& registry) {
    TRY(add(registry, kYpr, "<init>", {"Vector3"}, [](NativeCall& call) -> Result<JavaValue> {
        const Angles a = geometry::anglesFacing(TRY(readVector(call.arguments[0], kVectorArgument)));
        return construct(call.receiver, kYpr, kYprReceiver, [&](JavaObject& object) { storeAngles(object, a); });
    }));
    TRY(add(registry, kYpr, "mul", {"Ypr"}, [](NativeCall& call) -> Result<JavaValue> {
        const Angles a = TRY(readAngles(call.receiver, kYprReceiver));
        const Angles b = TRY(readAngles(call.arguments[0], kYprArgument));
        // The argument's rotation is applied after the receiver's, and the result replaces the
        // receiver's fields.
        storeAngles(*call.receiver.object(), geometry::combine(a, b));
        return call.receiver;
    }));
    return {};
}

}  // namespace

// Registers Vector3's natives, then Ypr's, returning the first failure.
Result<void> registerGeometryNatives(NativeRegistry& registry, NativeEnvironment&) {
    TRY(registerVector3(registry));
    TRY(registerYpr(registry));
    return {};
}

}  // namespace velk::script

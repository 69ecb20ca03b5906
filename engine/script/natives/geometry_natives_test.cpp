/*
 * Checks the geometry functions directly against elementary rotations written out by hand, and the
 * Java natives end to end through a NativeRegistry. Fixture registers the natives once and routes
 * each call through registry.invoke, turning an error HostResult into a failed Result. The vector3
 * and ypr helpers build receivers and arguments with float fields. expectFields checks that
 * results are floats, near their expected values and exactly representable as 32-bit floats. Cases
 * cover quarter turns, round trips, degenerate vectors and matrices, the axis-length limit, and
 * the messages for unusable receivers and arguments.
 */
#include "engine/script/natives/geometry_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <format>
#include <numbers>

#include "engine/script/java/java_simple_host.h"

namespace velk::script {
namespace {

using geometry::Angles;
using geometry::Matrix3;
using geometry::Vec3;
using java::intern;
using java::JavaObject;

constexpr double kPi = std::numbers::pi;
constexpr double kQuarter = kPi / 2;

// The three elementary rotations, written out independently of the code
// under test.
Matrix3 aboutY(double a) { return {{{std::cos(a), 0, std::sin(a)}, {0, 1, 0}, {-std::sin(a), 0, std::cos(a)}}}; }
Matrix3 aboutX(double a) { return {{{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}}}; }
Matrix3 aboutZ(double a) { return {{{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}}}; }

// The 1e-12 tolerance suits matrices compared in double, with no float storage in between.
void expectMatrix(const Matrix3& actual, const Matrix3& expected, const std::string& label) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(actual[i][j], expected[i][j], 1e-12) << label << " row " << i + 1 << " column " << j + 1;
        }
    }
}

struct Fixture {
    java::SimpleJavaHost host;
    NativeEnvironment environment;
    NativeRegistry registry;

    Fixture() { MUST(registerGeometryNatives(registry, environment)); }

    Result<JavaValue> call(std::string_view className, std::string_view method, const JavaValue& receiver,
                           std::vector<JavaValue> arguments) {
        java::JavaContext context{host.machine(), 0, false};
        // Returns no HostResult when no native is found, which becomes a "no native" failure.
        std::optional<HostResult> answer =
            registry.invoke(context, intern(className), intern(method), receiver, arguments, nullptr);
        if (!answer) return fail("no native");
        // An error becomes the Result's unexpected value so tests can read error().message().
        if (answer->kind() == HostResult::Kind::Error) return std::unexpected(answer->failure());
        return answer->payload();
    }
};

// Builds an object the way a class with source would, with x, y and z stored as floats.
JavaValue vector3(double x, double y, double z) {
    auto* object = new JavaObject(intern("java.lang.Vector3"));
    const JavaValue value = JavaValue::object(object);
    object->insert(intern("x"), JavaValue::floating(float(x)));
    object->insert(intern("y"), JavaValue::floating(float(y)));
    object->insert(intern("z"), JavaValue::floating(float(z)));
    return value;
}

// Uses field names y, p and r, the ones readAngles expects.
JavaValue ypr(double yaw, double pitch, double roll) {
    auto* object = new JavaObject(intern("java.lang.Ypr"));
    const JavaValue value = JavaValue::object(object);
    object->insert(intern("y"), JavaValue::floating(float(yaw)));
    object->insert(intern("p"), JavaValue::floating(float(pitch)));
    object->insert(intern("r"), JavaValue::floating(float(roll)));
    return value;
}

// After recording a failure for a missing field, returns a default value instead of dereferencing
// null so the loop can go on.
const JavaValue& field(const JavaValue& object, std::string_view name) {
    const JavaValue* found = object.object()->find(intern(name));
    EXPECT_NE(found, nullptr) << name;
    static const JavaValue missing;
    return found ? *found : missing;
}

// Every named field holds a float near the expected value.
void expectFields(const JavaValue& object, std::initializer_list<std::pair<const char*, double>> expected,
                  double tolerance, const std::string& label) {
    ASSERT_NE(object.object(), nullptr) << label;
    for (const auto& [name, value] : expected) {
        const JavaValue& actual = field(object, name);
        EXPECT_EQ(actual.type(), java::builtins().floatType) << label << " " << name;
        EXPECT_NEAR(actual.number(), value, tolerance) << label << " " << name;
        // Stored as 32-bit floats.
        EXPECT_EQ(actual.number(), double(float(actual.number()))) << label << " " << name;
    }
}

TEST(GeometryNatives, RotationMatrixIsYawThenPitchThenRoll) {
    // Quarter turns, written out by hand.
    struct Known {
        const char* name;
        Angles angles;
        Matrix3 expected;
    };
    // For the yaw case sy = 1 and cy = 0, so (1, 0, 0) goes to (0, 0, -1) and (0, 0, 1) goes to
    // (1, 0, 0).
    const Known known[] = {
        {"none", {0, 0, 0}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
        {"yaw", {kQuarter, 0, 0}, {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}}},
        {"pitch", {0, kQuarter, 0}, {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}}},
        {"roll", {0, 0, kQuarter}, {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}},
    };
    for (const Known& k : known) expectMatrix(geometry::rotationMatrix(k.angles), k.expected, k.name);

    // Any orientation is the product of its three rotations.
    const Angles mixed[] = {{0.3, -0.4, 1.1}, {-2.5, 1.2, -0.7}, {3.0, 0.05, 2.9}, {1, 1, 1}};
    for (const Angles& a : mixed) {
        // The expected matrix comes from the separate helpers multiplied as aboutY·aboutX·aboutZ,
        // holding the expanded formula to that order.
        const Matrix3 expected = geometry::multiply(geometry::multiply(aboutY(a.yaw), aboutX(a.pitch)), aboutZ(a.roll));
        expectMatrix(geometry::rotationMatrix(a), expected, std::format("{} {} {}", a.yaw, a.pitch, a.roll));
    }
}

TEST(GeometryNatives, Vector3OfYprFacesAlongTheNegatedThirdColumn) {
    Fixture f;
    struct Case {
        const char* name;
        Angles angles;
        Vec3 expected;
    };
    // With pitch -π/2 the cosine factor is zero, so yaw 0.7 has no effect; yaw -π/2 and pitch π/4
    // give (-cp·sy, sp, -cp·cy) = (√0.5, √0.5, 0), with roll 0.5 ignored.
    const Case cases[] = {
        {"ahead", {0, 0, 0}, {0, 0, -1}},
        {"yaw left", {kQuarter, 0, 0}, {-1, 0, 0}},
        {"turned round", {kPi, 0, 0}, {0, 0, 1}},
        {"up", {0, kQuarter, 0}, {0, 1, 0}},
        {"down", {0.7, -kQuarter, 0}, {0, -1, 0}},
        {"roll changes nothing", {0, 0, 1.2}, {0, 0, -1}},
        {"half up, right", {-kQuarter, kPi / 4, 0.5}, {std::sqrt(0.5), std::sqrt(0.5), 0}},
    };
    for (const Case& c : cases) {
        const JavaValue orientation = ypr(c.angles.yaw, c.angles.pitch, c.angles.roll);
        // A class without source: a new Vector3 object.
        Result<JavaValue> made =
            f.call("java.lang.Vector3", "<init>", JavaValue::classValue(intern("java.lang.Vector3")), {orientation});
        ASSERT_TRUE(made) << c.name << ": " << made.error().message();
        ASSERT_NE(made->object(), nullptr) << c.name;
        EXPECT_EQ(made->object()->className, intern("java.lang.Vector3"));
        // The value's type is the short class name while the object carries the full one.
        EXPECT_EQ(made->type(), intern("Vector3"));
        // Three fields, in the order storeVector writes them.
        ASSERT_EQ(made->object()->fields.size(), 3u);
        EXPECT_EQ(made->object()->fields[0].first, intern("x"));
        EXPECT_EQ(made->object()->fields[2].first, intern("z"));
        expectFields(*made, {{"x", c.expected.x}, {"y", c.expected.y}, {"z", c.expected.z}}, 1e-6, c.name);

        // A class with source: the object the runtime made gets the fields.
        const JavaValue allocated = vector3(9, 9, 9);
        Result<JavaValue> filled = f.call("java.lang.Vector3", "<init>", allocated, {orientation});
        ASSERT_TRUE(filled) << c.name;
        EXPECT_EQ(filled->kind(), java::PayloadKind::Void);
        expectFields(allocated, {{"x", c.expected.x}, {"y", c.expected.y}, {"z", c.expected.z}}, 1e-6, c.name);
    }
}

TEST(GeometryNatives, YprOfVector3) {
    Fixture f;
    struct Case {
        const char* name;
        Vec3 v;
        Angles expected;
    };
    // The zero vector reads as looking straight down; (1, 1, 0) gives yaw atan2(-1, -0) = -π/2 and
    // pitch atan2(1, 1) = π/4.
    const Case cases[] = {
        {"zero vector", {0, 0, 0}, {0, -kQuarter, 0}},
        {"straight up", {0, 5, 0}, {0, kQuarter, 0}},
        {"straight down", {0, -0.25, 0}, {0, -kQuarter, 0}},
        {"ahead", {0, 0, -2}, {0, 0, 0}},
        {"left", {-1, 0, 0}, {kQuarter, 0, 0}},
        {"right", {3, 0, 0}, {-kQuarter, 0, 0}},
        {"right and up", {1, 1, 0}, {-kQuarter, kPi / 4, 0}},
    };
    for (const Case& c : cases) {
        Result<JavaValue> made =
            f.call("java.lang.Ypr", "<init>", JavaValue::classValue(intern("java.lang.Ypr")), {vector3(c.v.x, c.v.y, c.v.z)});
        ASSERT_TRUE(made) << c.name << ": " << made.error().message();
        EXPECT_EQ(made->object()->className, intern("java.lang.Ypr"));
        expectFields(*made, {{"y", c.expected.yaw}, {"p", c.expected.pitch}, {"r", c.expected.roll}}, 1e-6, c.name);
    }
}

TEST(GeometryNatives, YprAndVector3RoundTrip) {
    Fixture f;
    const JavaValue vectorClass = JavaValue::classValue(intern("java.lang.Vector3"));
    const JavaValue yprClass = JavaValue::classValue(intern("java.lang.Ypr"));
    // A direction comes back as itself, normalised.
    const Vec3 directions[] = {{0, 0, 1}, {1, 2, 3}, {-4, 0.5, -1}, {0.001, -7, 0}, {2, 0, -2}};
    for (const Vec3& d : directions) {
        const JavaValue angles = MUST(f.call("java.lang.Ypr", "<init>", yprClass, {vector3(d.x, d.y, d.z)}));
        const JavaValue back = MUST(f.call("java.lang.Vector3", "<init>", vectorClass, {angles}));
        // The facing's squared length is cp²sy² + sp² + cp²cy² = 1, so each direction comes back
        // as d over its length; (2, 0, -2) returns as (√0.5, 0, -√0.5).
        const double l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Two float stores lie between input and output, hence 2e-6.
        expectFields(back, {{"x", d.x / l}, {"y", d.y / l}, {"z", d.z / l}}, 2e-6,
                     std::format("{} {} {}", d.x, d.y, d.z));
    }
    // An orientation without roll, pitched less than straight up or down,
    // comes back as itself.
    const Angles orientations[] = {{0.5, 0.2, 0}, {-3, -1.2, 0}, {2.9, 1.5, 0}, {0, 0, 0}};
    for (const Angles& a : orientations) {
        const JavaValue facing = MUST(f.call("java.lang.Vector3", "<init>", vectorClass, {ypr(a.yaw, a.pitch, 0)}));
        const JavaValue back = MUST(f.call("java.lang.Ypr", "<init>", yprClass, {facing}));
        expectFields(back, {{"y", a.yaw}, {"p", a.pitch}, {"r", 0}}, 2e-6, std::format("{} {}", a.yaw, a.pitch));
    }
}

TEST(GeometryNatives, LengthDistanceAndNormalize) {
    Fixture f;
    struct Case {
        Vec3 v;
        float length;
    };
    // Compared exactly: each expected float is the double length rounded once, as the native does;
    // (-2, 3, -6) has squared length 49.
    const Case lengths[] = {{{3, 4, 0}, 5}, {{0, 0, 0}, 0}, {{1, 1, 1}, float(std::sqrt(3.0))}, {{-2, 3, -6}, 7}};
    for (const Case& c : lengths) {
        const JavaValue length = MUST(f.call("java.lang.Vector3", "length", vector3(c.v.x, c.v.y, c.v.z), {}));
        EXPECT_EQ(length.type(), java::builtins().floatType);
        EXPECT_EQ(length.number(), c.length) << c.v.x << " " << c.v.y << " " << c.v.z;
    }
    const JavaValue distance = MUST(f.call("java.lang.Vector3", "distance", vector3(1, 2, 3), {vector3(4, 6, 3)}));
    EXPECT_EQ(distance.number(), 5);

    struct Normal {
        Vec3 v;
        Vec3 expected;
    };
    // The zero vector stays zero; 1e-7 allows for 0.6 and 0.8 being rounded to float.
    const Normal normals[] = {{{0, 3, 4}, {0, 0.6, 0.8}}, {{0, 0, 0}, {0, 0, 0}}, {{-10, 0, 0}, {-1, 0, 0}}};
    for (const Normal& n : normals) {
        const JavaValue v = vector3(n.v.x, n.v.y, n.v.z);
        EXPECT_TRUE(f.call("java.lang.Vector3", "normalize", v, {}));
        expectFields(v, {{"x", n.expected.x}, {"y", n.expected.y}, {"z", n.expected.z}}, 1e-7, "normalize");
    }
}

TEST(GeometryNatives, RotateAboutAnAxis) {
    Fixture f;
    struct Case {
        const char* name;
        Vec3 v;
        Vec3 axis;
        double angle;
        Vec3 expected;
    };
    // A third of a turn about (1, 1, 1) cycles x to y to z. The 0.0005 axis is below the
    // squared-length limit and leaves v alone, while 0.001 reaches it and still rotates.
    const Case cases[] = {
        {"x about z", {1, 0, 0}, {0, 0, 1}, kQuarter, {0, 1, 0}},
        {"y about x", {0, 1, 0}, {1, 0, 0}, kQuarter, {0, 0, 1}},
        {"z about y", {0, 0, 1}, {0, 1, 0}, kQuarter, {1, 0, 0}},
        {"backwards", {1, 0, 0}, {0, 0, 1}, -kQuarter, {0, -1, 0}},
        {"long axis", {1, 0, 0}, {0, 0, 5}, kQuarter, {0, 1, 0}},
        {"along the axis", {0, 0, 2}, {0, 0, 1}, 1.0, {0, 0, 2}},
        {"diagonal axis, third of a turn", {1, 0, 0}, {1, 1, 1}, 2 * kPi / 3, {0, 1, 0}},
        {"axis too short", {1, 2, 3}, {0.0005, 0, 0}, kQuarter, {1, 2, 3}},
        {"axis just long enough", {0, 1, 0}, {0.001, 0, 0}, kQuarter, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        const JavaValue v = vector3(c.v.x, c.v.y, c.v.z);
        Result<JavaValue> result = f.call("java.lang.Vector3", "rotate", v,
                                          {vector3(c.axis.x, c.axis.y, c.axis.z), JavaValue::floating(float(c.angle))});
        ASSERT_TRUE(result) << c.name << ": " << result.error().message();
        EXPECT_EQ(result->object(), v.object()) << c.name;  // the receiver
        expectFields(v, {{"x", c.expected.x}, {"y", c.expected.y}, {"z", c.expected.z}}, 1e-6, c.name);
    }
}

TEST(GeometryNatives, RotateByAnOrientationAppliesItsMatrix) {
    Fixture f;
    struct Case {
        Angles angles;
        Vec3 v;
    };
    const Case cases[] = {
        {{kQuarter, 0, 0}, {0, 0, -1}}, {{0, kQuarter, 0}, {0, 0, 1}}, {{0.4, -0.3, 1.3}, {1, 2, 3}},
        {{-2, 0.9, -0.2}, {-1, 0.5, 4}},
    };
    for (const Case& c : cases) {
        const JavaValue v = vector3(c.v.x, c.v.y, c.v.z);
        const JavaValue result = MUST(f.call("java.lang.Vector3", "rotate", v, {ypr(c.angles.yaw, c.angles.pitch, c.angles.roll)}));
        EXPECT_EQ(result.object(), v.object());
        // The stored angles are floats; rotate by what the Ypr holds.
        const Angles held{double(float(c.angles.yaw)), double(float(c.angles.pitch)), double(float(c.angles.roll))};
        // The expected result uses the independent helpers, not rotationMatrix.
        const Matrix3 m =
            geometry::multiply(geometry::multiply(aboutY(held.yaw), aboutX(held.pitch)), aboutZ(held.roll));
        const Vec3 expected{m[0][0] * c.v.x + m[0][1] * c.v.y + m[0][2] * c.v.z,
                            m[1][0] * c.v.x + m[1][1] * c.v.y + m[1][2] * c.v.z,
                            m[2][0] * c.v.x + m[2][1] * c.v.y + m[2][2] * c.v.z};
        expectFields(v, {{"x", expected.x}, {"y", expected.y}, {"z", expected.z}}, 2e-6, "rotate");
    }
}

TEST(GeometryNatives, MulAppliesTheArgumentAfterTheReceiver) {
    Fixture f;
    struct Case {
        const char* name;
        Angles receiver;
        Angles argument;
        Angles expected;
    };
    // Each expected value is the argument's rotation composed after the receiver's: pitch 0.4 then
    // yaw 1.1 is Ry(1.1)·Rx(0.4), read back as yaw 1.1 and pitch 0.4. Roll 2.5 has a negative
    // cosine and takes anglesOf's second pitch branch.
    const Case cases[] = {
        {"yaws add", {0.3, 0, 0}, {0.5, 0, 0}, {0.8, 0, 0}},
        {"pitch then yaw", {0, 0.4, 0}, {1.1, 0, 0}, {1.1, 0.4, 0}},
        {"roll then yaw and pitch", {0, 0, 0.6}, {-0.9, 0.2, 0}, {-0.9, 0.2, 0.6}},
        {"identity keeps it", {0.3, -0.2, 1.0}, {0, 0, 0}, {0.3, -0.2, 1.0}},
        {"upside-down roll keeps it", {0.3, 0.2, 2.5}, {0, 0, 0}, {0.3, 0.2, 2.5}},
        {"rolls add", {0, 0, 0.5}, {0, 0, 0.25}, {0, 0, 0.75}},
    };
    for (const Case& c : cases) {
        const JavaValue receiver = ypr(c.receiver.yaw, c.receiver.pitch, c.receiver.roll);
        Result<JavaValue> result =
            f.call("java.lang.Ypr", "mul", receiver, {ypr(c.argument.yaw, c.argument.pitch, c.argument.roll)});
        ASSERT_TRUE(result) << c.name << ": " << result.error().message();
        EXPECT_EQ(result->object(), receiver.object()) << c.name;
        expectFields(receiver, {{"y", c.expected.yaw}, {"p", c.expected.pitch}, {"r", c.expected.roll}}, 2e-6,
                     c.name);
    }
}

TEST(GeometryNatives, AnglesOfAMatrixThatLooksStraightUpOrDown) {
    // With P33 and P13 both zero the yaw comes from the first row and the
    // pitch is π. A matrix pitched exactly a quarter turn, yaw y, no roll:
    const double y = 0.3;
    const Matrix3 p{{{std::cos(y), std::sin(y), 0}, {0, 0, -1}, {-std::sin(y), std::cos(y), 0}}};
    const Angles a = geometry::anglesOf(p);
    EXPECT_NEAR(a.yaw, kQuarter + y, 1e-12);  // atan2(cos y, -sin y)
    // Exact, because that branch assigns π directly.
    EXPECT_EQ(a.pitch, kPi);
    EXPECT_EQ(a.roll, 0);
    // Only one of the two zero: the general reading.
    const Matrix3 q{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const Angles b = geometry::anglesOf(q);
    EXPECT_EQ(b.yaw, 0);
    EXPECT_EQ(b.pitch, 0);
    EXPECT_EQ(b.roll, 0);
}

TEST(GeometryNatives, BadReceiversAndArguments) {
    Fixture f;
    // Has x and y but no z, so reading it fails on z after the other two succeed.
    auto* partial = new JavaObject(intern("java.lang.Vector3"));
    const JavaValue missingZ = JavaValue::object(partial);
    partial->insert(intern("x"), JavaValue::floating(1));
    partial->insert(intern("y"), JavaValue::floating(1));
    struct Case {
        const char* className;
        const char* method;
        JavaValue receiver;
        std::vector<JavaValue> arguments;
        const char* message;
    };
    const JavaValue nullYpr = JavaValue::null(intern("Ypr"));
    const JavaValue nullVector = JavaValue::null(intern("Vector3"));
    // Null values hold no object and give the matching argument message. The integer receiver
    // passes the Ypr argument read but is neither object nor class value, so construct rejects it.
    // The text receiver fails in readAngles.
    const Case cases[] = {
        {"java.lang.Vector3", "length", JavaValue::classValue(intern("java.lang.Vector3")), {},
         "Java Vector3 receiver unavailable"},
        {"java.lang.Vector3", "length", missingZ, {}, "Missing Java field java.lang.Vector3.z"},
        {"java.lang.Vector3", "rotate", vector3(1, 0, 0), {nullYpr}, "Java Ypr argument unavailable"},
        {"java.lang.Vector3", "distance", vector3(1, 0, 0), {nullVector}, "Java Vector3 argument unavailable"},
        {"java.lang.Vector3", "<init>", JavaValue::integer(3), {ypr(0, 0, 0)}, "Java Vector3 receiver unavailable"},
        {"java.lang.Vector3", "<init>", JavaValue::classValue(intern("java.lang.Vector3")), {nullYpr},
         "Java Ypr argument unavailable"},
        {"java.lang.Ypr", "<init>", JavaValue::classValue(intern("java.lang.Ypr")), {nullVector},
         "Java Vector3 argument unavailable"},
        {"java.lang.Ypr", "mul", JavaValue::text("ypr"), {ypr(0, 0, 0)}, "Java Ypr receiver unavailable"},
    };
    for (const Case& c : cases) {
        Result<JavaValue> result = f.call(c.className, c.method, c.receiver, c.arguments);
        ASSERT_FALSE(result) << c.method;
        EXPECT_EQ(result.error().message(), c.message) << c.method;
    }
}

}  // namespace
}  // namespace velk::script

/*
 * Exercises the WheelRef natives through a native test harness, on one WheelRef object bound to a
 * local record. The tests cover setters and their float rounding, the coupling of tyre
 * coefficients with their mirrors, the Vector3 and Ypr round trips, and the failure messages,
 * including the unbound case. Each test gets a fresh fixture whose SetUp registers the natives and
 * binds the object.
 */
#include "engine/vehicle/wheel_ref_natives.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/script/natives/native_test_harness.h"

namespace velk::vehicle {
namespace {

using java::JavaObject;
using java::JavaValue;

// Script numbers are floats here, so the expected record values are float-rounded doubles.
JavaValue number(double v) { return JavaValue::floating(static_cast<float>(v)); }

// Builds a script Vector3 or Ypr argument with float fields, the same shape that the natives read
// and return.
JavaValue triple(std::string_view className, std::array<const char*, 3> names, std::array<double, 3> values) {
    auto* object = new JavaObject(java::intern(className));
    for (int i = 0; i < 3; ++i) object->insert(java::intern(names[i]), JavaValue::floating(static_cast<float>(values[i])));
    return JavaValue::object(object);
}

class WheelRefNatives : public ::testing::Test {
protected:
    void SetUp() override {
        // Registration must succeed before binding; an ASSERT that fails in SetUp stops the test.
        ASSERT_TRUE(registerWheelRefNatives(harness.natives));
        bindWheelRef(*wheel.object(), record);
    }
    Result<JavaValue> call(std::string_view method, std::vector<JavaValue> arguments) {
        return harness.callOn(wheel, kWheelRefClass, method, std::move(arguments));
    }
    std::string failure(std::string_view method, std::vector<JavaValue> arguments) {
        auto result = call(method, std::move(arguments));
        // Returns the error message, or a marker when the call succeeded, so a mismatch shows up
        // plainly in EXPECT_EQ.
        return result ? std::string("(no failure)") : result.error().message();
    }

    script::testing::NativeHarness harness;
    JavaValue wheel = JavaValue::object(new JavaObject(java::intern(kWheelRefClass)));
    WheelRecord record;
};

TEST_F(WheelRefNatives, SettersFillTheRecordAtSinglePrecision) {
    struct Case { const char* method; double WheelRecord::*field; };
    for (Case c : {Case{"setDrive", &WheelRecord::drive}, Case{"setBrake", &WheelRecord::brake},
                   Case{"setHBrake", &WheelRecord::handBrake}, Case{"setForce", &WheelRecord::force},
                   Case{"setRestLen", &WheelRecord::restLength}, Case{"setMinLen", &WheelRecord::minLength},
                   Case{"setMaxLen", &WheelRecord::maxLength}, Case{"setSteer", &WheelRecord::steer},
                   Case{"setRadius", &WheelRecord::radius}, Case{"setWidth", &WheelRecord::width},
                   Case{"setRollRes", &WheelRecord::rollResistance}, Case{"setBearing", &WheelRecord::bearing}}) {
        ASSERT_TRUE(call(c.method, {number(0.1)})) << c.method;
        // 0.1 is stored as float 0.1 widened to double, not as the exact double 0.1.
        EXPECT_EQ(record.*c.field, static_cast<double>(0.1f)) << c.method;
    }
    EXPECT_EQ(MUST(call("getDrive", {})).number(), static_cast<double>(0.1f));
    EXPECT_EQ(MUST(call("getRadius", {})).number(), static_cast<double>(0.1f));

    MUST(call("setDamping", {number(3000)}));
    EXPECT_EQ(record.bumpDamping, 3000.0);
    // The one-argument form sets rebound to 0.7 × 3000 = 2100, rounded through float.
    EXPECT_EQ(record.reboundDamping, static_cast<double>(static_cast<float>(0.7 * 3000)));
    MUST(call("setDamping", {number(2500), number(4000)}));
    // The two-argument form stores the rebound as given.
    EXPECT_EQ(record.reboundDamping, 4000.0);

    MUST(call("setArm", std::vector<JavaValue>(7, number(0.5))));
    EXPECT_EQ(record.arm, std::vector<double>(7, 0.5));
    MUST(call("setHub", std::vector<JavaValue>(10, number(0.25))));
    EXPECT_EQ(record.hub.size(), 10u);
    MUST(call("setInstantCenter", {number(1), number(2), number(3), number(4), number(5), number(6)}));
    EXPECT_EQ(record.instantCenter[5], 6.0);
    // −0.2 becomes 0.2 and −0.5 becomes sin(0.5) in the second component.
    MUST(call("setCPatch", {number(-0.2), number(-0.5), number(0.3)}));
    EXPECT_EQ(record.contactPatch[0], static_cast<double>(0.2f));
    // A loose tolerance, because the sine is rounded to single precision.
    EXPECT_NEAR(record.contactPatch[1], std::sin(0.5), 1e-7);
    MUST(call("setOppWheel", {JavaValue::integer(1)}));
    EXPECT_EQ(record.oppositeWheel, 1);
}

TEST_F(WheelRefNatives, TyreCoefficientsAndTheirNamedMirrorsMoveTogether) {
    MUST(call("setFriction", {number(1.7)}));
    EXPECT_EQ(record.friction, static_cast<double>(1.7f));
    EXPECT_EQ(record.pacejka[2], static_cast<double>(1.7f));
    // Coefficient 11 has a mirror, so maxLoad follows the array.
    MUST(call("setPacejka", {JavaValue::integer(11), number(6500)}));
    EXPECT_EQ(record.maxLoad, 6500.0);
    EXPECT_EQ(record.pacejka[11], 6500.0);
    // Coefficient 13 has no mirror; only the array changes.
    MUST(call("setPacejka", {JavaValue::integer(13), number(0.5)}));
    EXPECT_EQ(record.pacejka[13], 0.5);
    const WheelRecord before = record;
    // Index 17 is past the 17 coefficients (0..16), so the whole record is unchanged.
    MUST(call("setPacejka", {JavaValue::integer(17), number(9)}));  // out of range: ignored
    EXPECT_EQ(record.pacejka, before.pacejka);
    // 0.75 is exact in float, so each value can be compared directly.
    for (auto [method, index] : std::vector<std::pair<const char*, int>>{
             {"setSliction", 0}, {"setStiffness", 4}, {"setMaxLoad", 11}, {"setFrictn_x", 12}, {"setLoadSmooth", 14}}) {
        MUST(call(method, {number(0.75)}));
        EXPECT_EQ(record.pacejka[static_cast<std::size_t>(index)], 0.75) << method;
    }
    EXPECT_EQ(record.sliction, 0.75);
    EXPECT_EQ(record.loadSmooth, 0.75);
}

TEST_F(WheelRefNatives, PositionAndOrientationRoundTripThroughScriptObjects) {
    MUST(call("setPos", {triple("java.lang.Vector3", {"x", "y", "z"}, {-0.8, 0.3, -1.25})}));
    // −1.25 is exact in float; −0.8 and 0.3 come back float-rounded.
    EXPECT_EQ(record.position, (Vec3{static_cast<double>(-0.8f), static_cast<double>(0.3f), -1.25}));
    const JavaValue pos = MUST(call("getPos", {}));
    EXPECT_EQ(java::arithmeticNumber(*pos.object()->find(java::intern("z"))), -1.25);
    MUST(call("setYpr", {triple("java.lang.Ypr", {"y", "p", "r"}, {0.1, 0, -0.02})}));
    EXPECT_EQ(record.orientation[0], static_cast<double>(0.1f));
    const JavaValue ypr = MUST(call("getYpr", {}));
    EXPECT_EQ(java::arithmeticNumber(*ypr.object()->find(java::intern("r"))), static_cast<double>(-0.02f));
}

TEST_F(WheelRefNatives, NonFiniteValuesAndUnboundWheelsGetTheirMessages) {
    const JavaValue nan = JavaValue::floating(NAN);
    // Single-value failures name the native in their message.
    EXPECT_EQ(failure("setForce", {nan}), "Invalid WheelRef.setForce value");
    EXPECT_EQ(failure("setFriction", {JavaValue::floating(INFINITY)}), "Invalid WheelRef.setFriction value");
    EXPECT_EQ(failure("setDamping", {number(1), nan}), "Invalid WheelRef.setDamping values");
    std::vector<JavaValue> arm(7, number(1));
    arm[6] = nan;
    EXPECT_EQ(failure("setArm", arm), "Invalid WheelRef.setArm values");
    EXPECT_EQ(failure("setInstantCenter", std::vector<JavaValue>(6, nan)), "Invalid WheelRef instant center");
    EXPECT_EQ(failure("setPacejka", {JavaValue::integer(2), nan}), "Invalid WheelRef Pacejka value");
    EXPECT_EQ(failure("setPos", {triple("java.lang.Vector3", {"x", "y", "z"}, {0, NAN, 0})}), "Invalid WheelRef vector");
    // The failed calls stored nothing: force is still 0 and friction still has its default of
    // 1.49.
    EXPECT_EQ(record.force, 0.0);  // nothing was stored
    EXPECT_EQ(record.friction, 1.49);

    // An object of the WheelRef class that was never bound.
    const JavaValue loose = JavaValue::object(new JavaObject(java::intern(kWheelRefClass)));
    auto unbound = harness.callOn(loose, kWheelRefClass, "setForce", {number(1)});
    ASSERT_FALSE(unbound.has_value());
    EXPECT_EQ(unbound.error().message(), "WheelRef is not bound to a chassis wheel");
    EXPECT_EQ(boundWheelRecord(loose), nullptr);
    EXPECT_EQ(boundWheelRecord(wheel), &record);
}

}  // namespace
}  // namespace velk::vehicle

/*
 * Tests the DynoData natives through the native harness by comparing them with direct calcDyno
 * calls on the same engine. The first test checks that calcDyno's result fields, the derived
 * maxRPM, the sampled torque and power and the kept curve equal those of the direct calculation.
 * The second checks that failing calls leave the last curve in place, that calcDyno works without
 * newNative, and that deleteNative drops the curve.
 */
#include "engine/vehicle/dyno_natives.h"

#include <gtest/gtest.h>

#include "engine/script/java/java_value.h"
#include "engine/script/natives/native_test_harness.h"

namespace velk::vehicle {
namespace {

using java::JavaObject;
using java::JavaValue;

// A DynoData object as the demo car's engine block fills it.
JavaValue demoDynoData() {
    // Only these fields exist, so dynoInputsOf leaves every other input at its DynoInputs default.
    // The result fields are present as floats, so the stored results are coerced into float
    // fields.
    auto* object = new JavaObject(java::intern(kDynoDataClass));
    const JavaValue value = JavaValue::object(object);
    const std::pair<const char*, float> fields[] = {
        {"cylinders", 4}, {"Vmin", 0.000052f}, {"bore", 0.0825f}, {"stroke", 0.088f}, {"RPM_limit", 6800}, {"maxRPM", 0},
        {"Displacement", 0}, {"maxTorque", 0}, {"maxHP", 0},
    };
    for (const auto& [name, number] : fields) object->insert(java::intern(name), JavaValue::floating(number));
    return value;
}

// -1 stands for a field the object lacks, so a result calcDyno never wrote cannot pass as a
// matching 0.
float field(const JavaValue& object, std::string_view name) {
    const JavaValue* value = object.object()->find(java::intern(name));
    return value ? static_cast<float>(java::arithmeticNumber(*value)) : -1;
}

class DynoNatives : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(registerDynoNatives(harness.natives)); }

    Result<JavaValue> call(const JavaValue& receiver, std::string_view method, std::vector<JavaValue> arguments) {
        return harness.callOn(receiver, kDynoDataClass, method, std::move(arguments));
    }

    script::testing::NativeHarness harness;
};

TEST_F(DynoNatives, CalcDynoFillsTheResultFieldsFromTheObjectsEngine) {
    const JavaValue dyno = demoDynoData();
    ASSERT_TRUE(call(dyno, "newNative", {}));
    // The call asks for a table of about 60 entries; success returns integer 0.
    const auto result = call(dyno, "calcDyno", {JavaValue::floating(60)});
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(result->number(), 0);

    // The same engine computed directly: fields the object lacks keep their defaults.
    DynoInputs inputs;
    inputs.Vmin = 0.000052;
    inputs.bore = 0.0825;
    inputs.stroke = 0.088;
    inputs.RPM_limit = 6800;
    // A fresh state matches the object's model, which newNative has just made and nothing has
    // advanced yet.
    DynoState state;
    const DynoCurve expected = calcDyno(inputs, 60, state).value();
    EXPECT_EQ(field(dyno, "Displacement"), expected.displacement);
    EXPECT_EQ(field(dyno, "Compression"), expected.compression);
    EXPECT_EQ(field(dyno, "maxTorque"), expected.maxTorque);
    EXPECT_EQ(field(dyno, "RPM_maxTorque"), expected.torqueRpm);
    EXPECT_EQ(field(dyno, "maxHP"), expected.maxHp);
    EXPECT_EQ(field(dyno, "RPM_maxHP"), expected.hpRpm);
    EXPECT_EQ(field(dyno, "maxRPM"), static_cast<float>(expected.maximumRpm));  // derived, as maxRPM was 0
    EXPECT_GT(expected.maxTorque, 100);

    // Every signature samples the table; the second argument is ignored.
    const float at3000 = sampleTorque(expected, 3000);
    for (const JavaValue& rpm : {JavaValue::integer(3000), JavaValue::floating(3000)}) {
        for (const JavaValue& x : {JavaValue::integer(1), JavaValue::floating(0.5f)}) {
            EXPECT_EQ(call(dyno, "getTorque", {rpm, x})->number(), at3000);
            EXPECT_EQ(call(dyno, "getHP", {rpm, x})->number(), sampleWatts(expected, 3000));
        }
    }
    ASSERT_NE(dynoCurveOf(dyno), nullptr);
    EXPECT_EQ(dynoCurveOf(dyno)->torque, expected.torque);
}

TEST_F(DynoNatives, FailureKeepsThePreviousCurveAndDeleteDropsIt) {
    const JavaValue dyno = demoDynoData();
    // calcDyno without newNative makes the model itself.
    ASSERT_TRUE(call(dyno, "calcDyno", {JavaValue::integer(50)}));
    const float before = call(dyno, "getTorque", {JavaValue::integer(2500), JavaValue::integer(0)})->number();
    EXPECT_GT(before, 0);

    // Size 0 is rejected before any simulation runs.
    const auto zero = call(dyno, "calcDyno", {JavaValue::integer(0)});
    ASSERT_FALSE(zero.has_value());
    EXPECT_EQ(zero.error().message(), "DynoData.calcDyno: invalid table size");
    // A 0.4 m stroke against the 0.0825 m bore makes the geometry check fail. Like the size error,
    // it must leave the size-50 curve sampled unchanged below.
    dyno.object()->find(java::intern("stroke"))->operator=(JavaValue::floating(0.4f));
    const auto geometry = call(dyno, "calcDyno", {JavaValue::floating(50)});
    ASSERT_FALSE(geometry.has_value());
    EXPECT_EQ(geometry.error().message(), "DynoData.calcDyno: unsupported cylinder geometry");
    EXPECT_EQ(call(dyno, "getTorque", {JavaValue::integer(2500), JavaValue::integer(0)})->number(), before);

    ASSERT_TRUE(call(dyno, "deleteNative", {}));
    // After deleteNative the sample falls back to 0, as it does for an object with no model.
    EXPECT_EQ(call(dyno, "getTorque", {JavaValue::integer(2500), JavaValue::integer(0)})->number(), 0);
    EXPECT_EQ(dynoCurveOf(dyno), nullptr);
}

}  // namespace
}  // namespace velk::vehicle

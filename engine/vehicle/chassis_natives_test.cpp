// The chassis natives through small scripts: settings and their refusals,
// wheel damage and what a repair clears, the update snapshot forceUpdate
// takes after the script's updatevariables, and the engine torque of an
// installed engine block.
#include "engine/vehicle/chassis_natives.h"

#include <gtest/gtest.h>

#include "engine/script/objects/object_test_world.h"
#include "engine/vehicle/dyno_natives.h"

namespace velk::vehicle {
namespace {

using java::JavaValue;
using script::testing::describe;
using script::testing::nullRef;
using script::testing::ObjectWorld;

// The least a part script needs: the shared base class that Block and Chassis extend, with an
// attachedParts counter.
constexpr std::string_view kPartSource = R"java(package java.game.parts;
import java.util.resource.*;
public class Part extends GameRef {
    public int attachedParts;
    public Part() {}
}
)java";

// The torque test copies these defaults into its own DynoInputs. A value changed here but not
// there makes the expected curve differ from the car's.
constexpr std::string_view kDynoDataSource = R"java(package java.game.parts;
public class DynoData {
    public float cylinders = 4;
    public float bore = 0.082;
    public float stroke = 0.09;
    public float maxRPM = 7000;
    public DynoData() { }
    public native int calcDyno(float size);
}
)java";

// The constructor sets six cylinders, so this block's dyno differs from the DynoData default of 4,
// and the torque test must also use 6.
constexpr std::string_view kBlockSource = R"java(package java.game.parts.enginepart;
import java.game.parts.*;
public class Block extends Part {
    public DynoData dynodata;
    public Block() { dynodata = new DynoData(); dynodata.cylinders = 6; }
}
)java";

// Fields chosen for the tests: a negative tank_nitro for getNitro; updatevariables counts its runs
// and raises gears from 5 to 6, so the snapshot shows the script ran first; recurse makes it call
// forceUpdate from inside an update; the three-entry ratio array is copied by the snapshot.
constexpr std::string_view kChassisSource = R"java(package java.game.parts.bodypart;
import java.util.resource.*;
import java.game.parts.*;
public class Chassis extends Part {
    public float tank_nitro = -3;
    public int wheels = 4;
    public float gears = 5;
    public float rearend_ratio = 3.9;
    public float[] ratio;
    public int suspend_update;
    public int recurse;
    public int updates;
    public Chassis() { ratio = new float[3]; ratio[0] = 0; ratio[1] = 3.5; ratio[2] = 2.25; }
    public void updatevariables() { updates = updates + 1; gears = gears + 1; if (recurse != 0) forceUpdate(); }
    public native void setCooling(float a, float b, float c);
    public native float getNitro();
    public native String getWheelDamage(int wheel);
    public native void setWheelDamage(int wheel, String damage);
    public native float getMileage();
    public native void setMileage(float miles);
    public native int getWheels();
    public native float getMaxSteer();
    public native void setMaxSteer(float angle);
    public native void setAckermann(float length);
    public native void setSteerWheel(float a, float b);
    public native float getTorque(float rpm, float nitro);
    public native Vector3 getMin();
    public native void forceUpdate();
}
)java";

// Passes a command string to a part through queueEvent from script code. The send helper calls it
// and then runs the world so the part handles it.
constexpr std::string_view kGarageSource = R"java(package java.game;
import java.game.parts.*;
public class Garage {
    public static void send(Part part, String command) { part.queueEvent(null, 16, command); }
}
)java";

// maxsteer 0.625 is what getMaxSteer reports before any setter runs. The attach line names 0x40,
// the type id the tests give each Block.
constexpr std::string_view kCarCfg = "slot 0 0 0 0 0 0 20\nattach 0x40 1\nmaxsteer 0.625\n";
constexpr std::string_view kBlockCfg = "slot 0 0 0 0 0 0 1\n";

class ChassisNatives : public ::testing::Test {
protected:
    // Registers the part, chassis and dyno natives before any script is added, and reports each
    // failed registration without stopping. It then builds the car as type 0x10 from kCarCfg, and
    // every test starts from this car.
    ChassisNatives() : parts(world.store), chassis(world.store, parts) {
        for (auto registered : {parts.registerAll(world.runtime.natives()), chassis.registerAll(world.runtime.natives()),
                                registerDynoNatives(world.runtime.natives())}) {
            if (!registered) ADD_FAILURE() << registered.error().message();
        }
        world.add("parts/Part.java", kPartSource);
        world.add("parts/DynoData.java", kDynoDataSource);
        world.add("parts/Block.java", kBlockSource);
        world.add("parts/Chassis.java", kChassisSource);
        world.add("game/Garage.java", kGarageSource);
        car = made("java.game.parts.bodypart.Chassis", 0x10, kCarCfg);
    }

    // Makes a script object and gives it a game object of typeId with no parent. It then
    // configures the object from cfg text under a name built from the decimal id, so 0x40 becomes
    // "part_64.cfg".
    JavaValue made(std::string_view className, std::int32_t typeId, std::string_view cfg) {
        JavaValue object = world.make(className);
        auto node = world.store.createGameObject(object, nullRef(), typeId, std::nullopt, std::nullopt);
        EXPECT_TRUE(node.has_value()) << node.error().message();
        EXPECT_TRUE(parts.configureText((*node)->id, std::format("part_{}.cfg", typeId), cfg).has_value());
        return object;
    }
    // Calls a method on the car and renders the result through describe, so expectations compare
    // text such as "0.625" or "null".
    std::string call(std::string_view method, std::vector<JavaValue> arguments = {}) {
        return describe(world.call(car, method, std::move(arguments)));
    }
    // Calls the static Garage.send and then runs the world for 50, so the queued command has been
    // handled by the time the caller checks.
    void send(const JavaValue& part, std::string command) {
        const JavaValue garage = JavaValue::classValue(java::intern("java.game.Garage"));
        EXPECT_TRUE(world.runtime.invoke(garage, "send", {part, JavaValue::text(std::move(command))}).has_value());
        world.run(50);
    }
    NodeId nodeOf(const JavaValue& object) { return world.store.nodeOf(object)->id; }

    // Script parameters are float, so values are narrowed here; a NaN stays NaN for the refusal
    // cases.
    static JavaValue f(double value) { return JavaValue::floating(static_cast<float>(value)); }
    static JavaValue i(std::int32_t value) { return JavaValue::integer(value); }

    ObjectWorld world;
    PartScripts parts;
    ChassisScripts chassis;
    JavaValue car;
};

TEST_F(ChassisNatives, SettingsKeepWhatTheScriptsSetAndRefuseBadValues) {
    EXPECT_EQ(call("getMaxSteer"), "0.625");  // the CFG's until the script sets one
    EXPECT_EQ(call("getNitro"), "0");        // a negative tank reads as empty
    EXPECT_EQ(call("getWheels"), "4");
    EXPECT_EQ(call("getMileage"), "0");
    call("setMaxSteer", {f(0.25)});
    call("setMileage", {f(1234.5)});
    call("setCooling", {f(1), f(2), f(0.5)});
    call("setAckermann", {f(0)});
    call("setSteerWheel", {f(4), f(-1)});
    EXPECT_EQ(call("getMaxSteer"), "0.25");
    EXPECT_EQ(call("getMileage"), "1234.5");
    // Held across the refusals below, which read the same record to show that failed setters left
    // it untouched.
    const ChassisState* state = chassis.state(nodeOf(car));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->cooling, (std::array<double, 3>{1, 2, 0.5}));
    EXPECT_EQ(state->ackermann, 0.0);
    EXPECT_EQ(state->steerWheel, (std::array<double, 2>{4, -1}));

    // A NaN argument checks that setters refuse non-finite values, not only values out of range.
    const double nan = std::nan("");
    const struct {
        const char* method;
        std::vector<JavaValue> arguments;
        const char* message;
    } refusals[] = {
        {"setMaxSteer", {f(0)}, "Invalid chassis maximum steering angle"},
        {"setMaxSteer", {f(nan)}, "Invalid chassis maximum steering angle"},
        {"setMileage", {f(-1)}, "Invalid chassis mileage"},
        {"setCooling", {f(1), f(-2), f(0)}, "Invalid chassis cooling parameters"},
        {"setCooling", {f(1), f(2), f(nan)}, "Invalid chassis cooling parameters"},
        {"setAckermann", {f(-0.5)}, "Invalid chassis Ackermann length"},
        {"setSteerWheel", {f(nan), f(0)}, "Invalid steering wheel motion"},
        {"getWheelDamage", {i(-1)}, "Invalid chassis wheel damage index"},
        {"getMin", {}, "Chassis.getMin requires a visual bounds reader"},
    };
    // Each refusal must fail with an error message that contains the expected text. The ASSERT
    // stops the test at the first call that succeeds.
    for (const auto& refusal : refusals) {
        const auto result = world.call(car, refusal.method, refusal.arguments);
        ASSERT_FALSE(result.has_value()) << refusal.method;
        EXPECT_NE(result.error().message().find(refusal.message), std::string::npos)
            << refusal.method << ": " << result.error().message();
    }
    // The refusals changed nothing.
    EXPECT_EQ(call("getMaxSteer"), "0.25");
    EXPECT_EQ(state->cooling, (std::array<double, 3>{1, 2, 0.5}));

    // With a bounds reader installed, getMin returns the lower corner of the box, so z reads -2.
    chassis.bounds = [](NodeId) { return std::optional<std::array<Vec3, 2>>({Vec3{-1, 0, -2}, Vec3{1, 1.5, 2}}); };
    const auto corner = world.call(car, "getMin");
    ASSERT_TRUE(corner.has_value()) << corner.error().message();
    EXPECT_EQ(world.field(*corner, "z"), "-2");
}

TEST_F(ChassisNatives, WheelDamageIsKeptPerWheelAndARepairClearsTheFourWheels) {
    // Wheel 4 lies beyond the car's four wheels yet is stored, and the repair check below relies
    // on that.
    for (std::int32_t wheel : {0, 3, 4}) call("setWheelDamage", {i(wheel), JavaValue::text("bent " + std::to_string(wheel))});
    EXPECT_EQ(call("getWheelDamage", {i(3)}), "bent 3");
    EXPECT_EQ(call("getWheelDamage", {i(1)}), "null");
    // A null String clears a wheel's damage, which then reads back as "null" like a wheel never
    // set.
    call("setWheelDamage", {i(0), JavaValue::null(java::intern("String"))});
    EXPECT_EQ(call("getWheelDamage", {i(0)}), "null");
    // The repair command reaches the car through the script event path, not a direct native call.
    send(car, "repair");
    EXPECT_EQ(call("getWheelDamage", {i(3)}), "null");
    EXPECT_EQ(call("getWheelDamage", {i(4)}), "bent 4");  // only wheels 0 to 3
}

TEST_F(ChassisNatives, ForceUpdateRunsTheScriptThenSnapshotsTheCar) {
    const JavaValue block = made("java.game.parts.enginepart.Block", 0x40, kBlockCfg);
    // Installs the block under the car, so the snapshot lists it as the only descendant part.
    ASSERT_TRUE(parts.install(nodeOf(block), nodeOf(car), 0, 0, 0).value());
    ASSERT_TRUE(world.callAsync(car, "forceUpdate").has_value());
    const ChassisState* state = chassis.state(nodeOf(car));
    ASSERT_NE(state, nullptr);
    // updates is 1 and gears is 6 because updatevariables ran once before the snapshot was taken.
    EXPECT_EQ(world.field(car, "updates"), "1");
    EXPECT_EQ(state->update.revision, 1u);
    EXPECT_EQ(state->update.parameters.at("gears"), 6);  // as updatevariables left it
    EXPECT_FLOAT_EQ(state->update.parameters.at("rearend_ratio"), 3.9f);
    EXPECT_EQ(state->update.parameters.count("engine_mass"), 0u);  // a field the car lacks
    EXPECT_EQ(state->update.ratios, (std::vector<double>{0, 3.5, 2.25}));
    EXPECT_EQ(state->update.descendantPartIds, std::vector<NodeId>{nodeOf(block)});

    // With suspend_update set the script is not run, but the snapshot is taken.
    ASSERT_TRUE(world.runtime.set(car, java::intern("suspend_update"), JavaValue::integer(1)).has_value());
    ASSERT_TRUE(world.callAsync(car, "forceUpdate").has_value());
    EXPECT_EQ(world.field(car, "updates"), "1");
    // The revision still rises to 2 although updatevariables was skipped, as updates staying at 1
    // shows.
    EXPECT_EQ(state->update.revision, 2u);

    // An update that updates again fails, and the car can update afterwards.
    ASSERT_TRUE(world.runtime.set(car, java::intern("suspend_update"), JavaValue::integer(0)).has_value());
    // With recurse set, updatevariables calls forceUpdate while the outer call is still running,
    // and that inner call must be refused.
    ASSERT_TRUE(world.runtime.set(car, java::intern("recurse"), JavaValue::integer(1)).has_value());
    const auto recursive = world.callAsync(car, "forceUpdate");
    ASSERT_FALSE(recursive.has_value());
    EXPECT_NE(recursive.error().message().find("Recursive Chassis.forceUpdate"), std::string::npos)
        << recursive.error().message();
    ASSERT_TRUE(world.runtime.set(car, java::intern("recurse"), JavaValue::integer(0)).has_value());
    ASSERT_TRUE(world.callAsync(car, "forceUpdate").has_value());
    // Revision 3 following 2 shows that the refused recursive update left no snapshot behind.
    EXPECT_EQ(state->update.revision, 3u);
}

TEST_F(ChassisNatives, TorqueComesFromTheInstalledEngineBlocksDyno) {
    EXPECT_EQ(call("getTorque", {f(3000), f(0)}), "0");  // no engine yet
    const JavaValue block = made("java.game.parts.enginepart.Block", 0x40, kBlockCfg);
    ASSERT_TRUE(parts.install(nodeOf(block), nodeOf(car), 0, 0, 0).value());
    ASSERT_TRUE(world.callAsync(car, "forceUpdate").has_value());
    // The same engine computed here: the block's six cylinders, the rest the DynoData defaults.
    DynoInputs inputs;
    inputs.cylinders = 6;
    inputs.bore = static_cast<float>(0.082);
    inputs.stroke = static_cast<float>(0.09);
    inputs.maxRPM = 7000;
    DynoState state;
    // The expected curve, built from the same inputs the block's DynoData holds.
    const DynoCurve curve = calcDyno(inputs, 100, state).value();
    for (double rpm : {1500.0, 3000.0, 5250.0}) {
        const auto torque = world.call(car, "getTorque", {f(rpm), f(0)});
        ASSERT_TRUE(torque.has_value()) << torque.error().message();
        // The tolerance is relative, 1e-5 of the expected torque plus 1e-6, since the rpm and the
        // result pass through script floats.
        EXPECT_NEAR(java::arithmeticNumber(*torque), sampleTorque(curve, rpm), std::abs(sampleTorque(curve, rpm)) * 1e-5 + 1e-6)
            << rpm;
        EXPECT_GT(java::arithmeticNumber(*torque), 0) << rpm;
    }
}

}  // namespace
}  // namespace velk::vehicle

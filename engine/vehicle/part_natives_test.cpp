// The script side of car parts through small scripts: installs and removals
// by command, what the slot natives then answer, a part sent into its own
// subtree, repairs, and the getInfo readers.
#include "engine/vehicle/part_natives.h"

#include <gtest/gtest.h>

#include "engine/script/objects/object_test_world.h"

namespace velk::vehicle {
namespace {

using java::JavaValue;
using script::testing::describe;
using script::testing::nullRef;
using script::testing::ObjectWorld;

// Script Part class: the natives are served by PartScripts, while install and remove only append
// to log, so the tests can see that and when a part's own script methods ran.
constexpr std::string_view kPartSource = R"java(package java.game.parts;
import java.util.resource.*;
public class Part extends GameRef {
    public int attachedParts;
    public String log = "";
    public Part() {}
    public native int getSlots();
    public native int getSlotID(int index);
    public native Part partOnSlot(int slot);
    public native int slotIDOnSlot(int slot);
    public native GameRef getCarRef();
    public native int getCar();
    public native float getMass();
    public native int getWheelID();
    public native void disableSlot(int slot, int on);
    public native float getWear();
    public native void setWear(float wear);
    public native String getSlotDamage(int slot);
    public native void setSlotDamage(int slot, String damage);
    public native int flap(int open);
    public void install() { log = log + "install;"; }
    public void remove() { log = log + "remove;"; }
}
)java";

// The chassis logs the getMass of each part it is handed in addpart and rempart, which lets the
// tests read the order and size of attach and detach notifications as text such as "add 20;".
constexpr std::string_view kChassisSource = R"java(package java.game.parts.bodypart;
import java.util.resource.*;
import java.game.parts.*;
public class Chassis extends Part {
    public int updates;
    public Chassis() {}
    public native float getMass();
    public void addpart(Part part) { log = log + "add " + part.getMass() + ";"; }
    public void rempart(Part part) { log = log + "rem " + part.getMass() + ";"; }
    public void forceUpdate() { updates = updates + 1; }
}
)java";

// What the scripts do with the parts, as a car maker's script would.
constexpr std::string_view kGarageSource = R"java(package java.game;
import java.util.resource.*;
import java.game.parts.*;
import java.game.parts.bodypart.*;
public class Garage {
    public static void send(Part part, String command) { part.queueEvent(null, 16, command); }
    public static String where(Part part) {
        Part carrier = part.partOnSlot(part.getSlotID(-1));
        String on = "free";
        if (part.getSlotID(-1) != 0) on = "slot " + part.slotIDOnSlot(part.getSlotID(-1)) + " of " + carrier.getMass();
        return on + ", car " + (part.getCar() != 0) + ", wheel " + part.getWheelID();
    }
}
)java";

// A car with two arm mounts at the front corners, arms with a hub each, wheels.
constexpr std::string_view kCarCfg =
    "body 0 0 0 0 0 0 800 box 1 0.3 2\n"
    "wheel -0.8 0.3 -1.3 0 0 0\n"
    "slot -0.7 0.4 -1.3 0 0 0 201\nattach 0x20 1\n"
    "slot 0.7 0.4 -1.3 0 0 0 202\nattach 0x20 1\n"
    "category 1\n";
// The arm's slot 1 has no attach list and serves as its own mount; its slot 5 is a hub that
// attaches type 0x30, the wheel's type id.
constexpr std::string_view kArmCfg =
    "body 0 0 0 0 0 0 20 box 0.2 0.05 0.1\n"
    "slot 0 0 0 0 0 0 1\n"
    "slot -0.1 -0.1 0 0 0 0 5\nattach 0x30 1\n"
    "category 7\n";
// The wheel has one slot and no category line.
constexpr std::string_view kWheelCfg = "body 0 0 0 0 0 0 10 sphere 0.3\nslot 0 0 0 0 0 0 1\n";

class PartNatives : public ::testing::Test {
protected:
    // A registration failure is recorded with ADD_FAILURE rather than aborting, so the scripts and
    // objects below are still set up and the failure shows beside any later ones.
    PartNatives() : parts(world.store) {
        if (auto registered = parts.registerAll(world.runtime.natives()); !registered) {
            ADD_FAILURE() << registered.error().message();
        }
        world.add("parts/Part.java", kPartSource);
        world.add("parts/Chassis.java", kChassisSource);
        world.add("game/Garage.java", kGarageSource);
        // The type ids tie the CFGs together: the car's mounts attach 0x20, which both arms carry,
        // and the arm's hub attaches 0x30, which the wheel carries.
        car = made("java.game.parts.bodypart.Chassis", 0x10, kCarCfg);
        leftArm = made("java.game.parts.Part", 0x20, kArmCfg);
        rightArm = made("java.game.parts.Part", 0x20, kArmCfg);
        wheel = made("java.game.parts.Part", 0x30, kWheelCfg);
    }

    // Creates the script object, registers it as a game object with no parent, then gives it CFG
    // text under a path built from the decimal type id, e.g. 0x20 gives "part_32.cfg", which both
    // arms share.
    JavaValue made(std::string_view className, std::int32_t typeId, std::string_view cfg) {
        JavaValue object = world.make(className);
        auto node = world.store.createGameObject(object, nullRef(), typeId, std::nullopt, std::nullopt);
        EXPECT_TRUE(node.has_value()) << node.error().message();
        EXPECT_TRUE(parts.configureText((*node)->id, std::format("part_{}.cfg", typeId), cfg).has_value());
        return object;
    }

    // The resource id is what install commands name as their target.
    std::uint32_t idOf(const JavaValue& part) { return world.store.nodeOf(part)->resourceId; }

    // The command travels as event 16 through the part's queueEvent, and a failed command comes
    // back as the error of this invocation.
    Result<JavaValue> send(const JavaValue& part, std::string command) {
        const JavaValue garage = JavaValue::classValue(java::intern("java.game.Garage"));
        auto result = world.runtime.invoke(garage, "send", {part, JavaValue::text(std::move(command))});
        world.run(50);  // the parts' own install and remove methods run after the command
        return result;
    }
    std::string where(const JavaValue& part) {
        const JavaValue garage = JavaValue::classValue(java::intern("java.game.Garage"));
        return describe(world.runtime.invoke(garage, "where", {part}));
    }
    // getInfo takes a query number and one integer argument, which is a target's resource id for
    // the fit queries.
    std::string info(const JavaValue& part, std::int32_t query, std::int32_t argument = 0) {
        return describe(world.call(part, "getInfo", {JavaValue::integer(query), JavaValue::integer(argument)}));
    }

    ObjectWorld world;
    PartScripts parts;
    JavaValue car, leftArm, rightArm, wheel;
};

TEST_F(PartNatives, InstallAndRemoveByCommandMoveThePartsAndTellTheScripts) {
    // The arms go in order: the left one takes the first free mount, 201, and the right one then
    // gets 202.
    ASSERT_TRUE(send(leftArm, std::format("install 0 {}", idOf(car))));
    ASSERT_TRUE(send(rightArm, std::format("install 0 {}", idOf(car))));
    // The wheel goes below the car: the first free slot that takes it is the left arm's hub.
    ASSERT_TRUE(send(wheel, std::format("install 0 {}", idOf(car))));
    // (The car's mass is its assembly's; the scripts print booleans as 1 and 0.)
    EXPECT_EQ(where(leftArm), "slot 201 of 850, car 1, wheel 0");
    // The wheel index comes from the mount: (202 - 101) mod 10 = 1, and for the left arm (201 -
    // 101) mod 10 = 0.
    EXPECT_EQ(where(rightArm), "slot 202 of 850, car 1, wheel 1");
    // The wheel hangs on the left arm's hub, and its wheel index comes from that arm, the ancestor
    // sitting directly on the car.
    EXPECT_EQ(where(wheel), "slot 5 of 20, car 1, wheel 0");
    // 850 = 800 for the car body, 20 for each arm and 10 for the wheel.
    EXPECT_EQ(describe(world.call(car, "getMass")), "850");
    EXPECT_EQ(world.call(leftArm, "partOnSlot", {JavaValue::integer(5)})->object(), wheel.object());
    // Asked on its mount 202, the car answers the own slot id of the part there, which is the
    // right arm's slot 1.
    EXPECT_EQ(describe(world.call(car, "slotIDOnSlot", {JavaValue::integer(202)})), "1");
    EXPECT_EQ(world.store.nodeOf(wheel)->parent, world.store.nodeOf(leftArm)->id);
    // The car is told once per install, in install order, with each part's own mass.
    EXPECT_EQ(world.field(car, "log"), "add 20;add 20;add 10;");
    EXPECT_EQ(world.field(wheel, "log"), "install;");

    // Taking the left arm off takes its wheel with it; the arm goes to the car's parent (none).
    ASSERT_TRUE(send(leftArm, "remove 0 0"));
    // Once free, getSlotID(-1) is 0, so where reports "free", and the part has no car and no wheel
    // index.
    EXPECT_EQ(where(leftArm), "free, car 0, wheel -1");
    // The wheel stays on the arm's hub but loses the car, and with it its wheel index.
    EXPECT_EQ(where(wheel), "slot 5 of 20, car 0, wheel -1");
    // The removal tells the car of the arm first and then of the wheel below it.
    EXPECT_EQ(world.field(car, "log"), "add 20;add 20;add 10;rem 20;rem 10;");
    EXPECT_EQ(world.field(leftArm, "log"), "install;remove;");
    // 820 = 850 less the arm (20) and its wheel (10).
    EXPECT_EQ(describe(world.call(car, "getMass")), "820");
    EXPECT_EQ(world.store.nodeOf(leftArm)->parent, 0u);
    // The freed mount takes a part again.
    ASSERT_TRUE(send(leftArm, std::format("install 0 {}", idOf(car))));
    EXPECT_EQ(where(leftArm), "slot 201 of 850, car 1, wheel 0");
}

// The part is sent first onto the wheel below it and then onto itself; both must fail with the
// cycle message.
TEST_F(PartNatives, APartSentIntoItsOwnSubtreeIsRefused) {
    ASSERT_TRUE(send(leftArm, std::format("install 0 {}", idOf(car))));
    ASSERT_TRUE(send(wheel, std::format("install 0 {}", idOf(leftArm))));
    for (const JavaValue* target : {&wheel, &leftArm}) {
        const auto refused = send(leftArm, std::format("install 0 {}", idOf(*target)));
        ASSERT_FALSE(refused.has_value());
        EXPECT_NE(refused.error().message().find("Attachment cycle"), std::string::npos) << refused.error().message();
    }
    // With the parent named, too; and nothing moved.
    const auto named = send(car, std::format("install 0 {} 1 {} 5", idOf(wheel), idOf(wheel)));
    ASSERT_FALSE(named.has_value());
    EXPECT_NE(named.error().message().find("Attachment cycle"), std::string::npos);
    EXPECT_EQ(where(wheel), "slot 5 of 20, car 1, wheel 0");
}

TEST_F(PartNatives, MalformedCommandsFailWithTheirText) {
    const struct {
        const char* command;
        const char* message;
    } cases[] = {
        {"install 0", "Invalid part install command: install 0"},
        {"install 0 1 2 3", "Invalid part install command: install 0 1 2 3"},
        {"install 0 x", "Invalid part install command: install 0 x"},
        {"install 0 1 0 0 0 1 2 z", "Invalid part install command: install 0 1 0 0 0 1 2 z"},
        {"remove 1", "Invalid part remove command: remove 1"},
        {"remove a 1", "Invalid part remove command: remove a 1"},
    };
    // Each command has the wrong number of fields or a non-numeric field, and the error message
    // echoes the command text.
    for (const auto& c : cases) {
        const auto result = send(wheel, c.command);
        ASSERT_FALSE(result.has_value()) << c.command;
        EXPECT_NE(result.error().message().find(c.message), std::string::npos) << result.error().message();
    }
}

TEST_F(PartNatives, RepairClearsTheDamageOfThePartAndEverythingBelowIt) {
    ASSERT_TRUE(send(leftArm, std::format("install 0 {}", idOf(car))));
    ASSERT_TRUE(send(wheel, std::format("install 0 {}", idOf(car))));
    for (const JavaValue* part : {&car, &leftArm, &wheel}) {
        // Every slot-0 damage is set first, so the checks below can tell cleared entries from kept
        // ones.
        ASSERT_TRUE(world.call(*part, "setSlotDamage", {JavaValue::integer(0), JavaValue::text("dented")}));
    }
    ASSERT_TRUE(world.call(rightArm, "setSlotDamage", {JavaValue::integer(2), JavaValue::text("bent")}));
    // The repair reaches the left arm and the wheel installed on its hub, but neither the car
    // above nor the right arm beside it.
    ASSERT_TRUE(send(leftArm, "repair"));
    EXPECT_EQ(describe(world.call(leftArm, "getSlotDamage", {JavaValue::integer(0)})), "null");
    EXPECT_EQ(describe(world.call(wheel, "getSlotDamage", {JavaValue::integer(0)})), "null");
    // Above the repaired part, and beside it, the damage stays.
    EXPECT_EQ(describe(world.call(car, "getSlotDamage", {JavaValue::integer(0)})), "dented");
    EXPECT_EQ(describe(world.call(rightArm, "getSlotDamage", {JavaValue::integer(2)})), "bent");
    const auto negative = world.call(car, "getSlotDamage", {JavaValue::integer(-1)});
    ASSERT_FALSE(negative.has_value());
    // A negative index is an error, not a null answer.
    EXPECT_EQ(negative.error().message().find("Invalid part slot damage index") != std::string::npos, true);
}

TEST_F(PartNatives, ReadersAnswerCategoriesFitAndRemovability) {
    // Query 7 answers 5 for a part whose CFG has a wheel line and 9 for a configured part without
    // one.
    EXPECT_EQ(info(car, 7), "5");       // has wheels
    EXPECT_EQ(info(leftArm, 7), "9");   // configured, no wheels
    EXPECT_EQ(info(leftArm, 55), "7");  // its CFG category
    // Query 41 answers -1 while the part sits on no slot, 0 once it is on the enabled mount 201,
    // and -1 again after that mount is disabled, even though the arm stays installed.
    EXPECT_EQ(info(leftArm, 41), "-1");  // not installed
    EXPECT_EQ(info(leftArm, 71, idOf(car)), "1");
    // The car's own slots attach only 0x20, so the wheel fits nowhere until an arm provides a hub.
    EXPECT_EQ(info(wheel, 71, idOf(car)), "0");  // no arm yet
    ASSERT_TRUE(send(leftArm, std::format("install 0 {}", idOf(car))));
    EXPECT_EQ(info(leftArm, 41), "0");
    EXPECT_EQ(info(wheel, 71, idOf(car)), "1");  // through the installed arm
    ASSERT_TRUE(world.call(car, "disableSlot", {JavaValue::integer(201), JavaValue::integer(1)}));
    EXPECT_EQ(info(leftArm, 41), "-1");
    // Both mounts taken or disabled: the right arm fits only when occupancy is not asked.
    ASSERT_TRUE(send(wheel, std::format("install 0 {}", idOf(car))));
    ASSERT_TRUE(world.call(car, "disableSlot", {JavaValue::integer(202), JavaValue::integer(1)}));
    EXPECT_EQ(info(rightArm, 71, idOf(car)), "0");
    EXPECT_EQ(info(rightArm, 72, idOf(car)), "1");
}

TEST_F(PartNatives, SlotsWearAndFlapsAnswerFromTheConfiguration) {
    // getSlots counts the CFG slot lines, and getSlotID takes a zero-based index: index 1 is slot
    // 5, and index 2, past the end, answers 0.
    EXPECT_EQ(describe(world.call(leftArm, "getSlots")), "2");
    EXPECT_EQ(describe(world.call(leftArm, "getSlotID", {JavaValue::integer(1)})), "5");
    EXPECT_EQ(describe(world.call(leftArm, "getSlotID", {JavaValue::integer(2)})), "0");
    // For a free part, getSlotID(-1) is 0 and partOnSlot(-1) is the part itself.
    EXPECT_EQ(describe(world.call(leftArm, "getSlotID", {JavaValue::integer(-1)})), "0");
    EXPECT_EQ(world.call(leftArm, "partOnSlot", {JavaValue::integer(-1)})->object(), leftArm.object());
    // Wear starts at 1 before any setWear.
    EXPECT_EQ(describe(world.call(leftArm, "getWear")), "1");
    ASSERT_TRUE(world.call(leftArm, "setWear", {JavaValue::floating(0.25f)}));
    EXPECT_EQ(describe(world.call(leftArm, "getWear")), "0.25");
    // NaN wear is rejected with an error instead of being stored.
    const auto bad = world.call(leftArm, "setWear", {JavaValue::floating(std::nanf(""))});
    ASSERT_FALSE(bad.has_value());
    EXPECT_NE(bad.error().message().find("Invalid part wear"), std::string::npos);
    // In these calls flap answers the state its argument asks for.
    EXPECT_EQ(describe(world.call(leftArm, "flap", {JavaValue::integer(0)})), "0");
    EXPECT_EQ(describe(world.call(leftArm, "flap", {JavaValue::integer(1)})), "1");
    ASSERT_TRUE(send(leftArm, "flap_toggle"));
    EXPECT_EQ(describe(world.call(leftArm, "flap", {JavaValue::integer(0)})), "0");
}

}  // namespace
}  // namespace velk::vehicle

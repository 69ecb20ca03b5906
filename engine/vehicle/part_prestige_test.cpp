// A car's prestige from the game's descriptors through small scripts: the
// descriptor of the entry the car belongs to, chosen by type id, else the
// first present; none gives 0.
#include "engine/vehicle/part_prestige.h"

#include <gtest/gtest.h>

#include "engine/script/objects/object_test_world.h"

namespace velk::vehicle {
namespace {

using java::JavaValue;
using script::testing::describe;
using script::testing::nullRef;
using script::testing::ObjectWorld;

// The method is native, so calling it on a Racer reaches the native registered in the fixture,
// which needs the game object node made in racer() to read a type id.
constexpr std::string_view kRacerSource = R"java(package java.game;
import java.util.resource.*;
public class Racer extends GameRef {
    public Racer() {}
    public native float currentPrestige();
}
)java";

// list replaces speedymen with a two-entry array; until it is called the static field stays unset,
// which the last test relies on to get 0.
constexpr std::string_view kLogicSource = R"java(package java.game;
public class GameLogic {
    public static Object[] speedymen;
    public static void list(Object a, Object b) { speedymen = new Object[2]; speedymen[0] = a; speedymen[1] = b; }
}
)java";

// estimatePrestige doubles worth, so each expected answer is twice the chosen descriptor's worth:
// 10 gives "20" and 4 gives "8".
constexpr std::string_view kDescriptorSource = R"java(package java.game;
public class Descriptor {
    public int id;
    public float worth;
    public Descriptor(int i, float w) { id = i; worth = w; }
    public float estimatePrestige() { return worth * 2; }
}
)java";

constexpr std::string_view kOwnedCarSource = R"java(package java.game;
public class OwnedCar {
    public Object chassis;
    public OwnedCar(Object c) { chassis = c; }
}
)java";

constexpr std::string_view kEntrySource = R"java(package java.game;
public class Entry {
    public Object dummycar;
    public OwnedCar car;
    public Descriptor botVd;
    public Descriptor nightVd;
    public Entry() {}
}
)java";

class Prestige : public ::testing::Test {
protected:
    Prestige() {
        // A failed registration is recorded without stopping the constructor, so the scripts are
        // still added and each test reports its own failures as well.
        if (auto registered = registerPrestigeNative(world.runtime.natives(), world.store); !registered) {
            ADD_FAILURE() << registered.error().message();
        }
        world.add("game/Racer.java", kRacerSource);
        world.add("game/GameLogic.java", kLogicSource);
        world.add("game/Descriptor.java", kDescriptorSource);
        world.add("game/OwnedCar.java", kOwnedCarSource);
        world.add("game/Entry.java", kEntrySource);
    }
    JavaValue racer(std::int32_t typeId) {
        JavaValue object = world.make("java.game.Racer");
        // The node carries the type id that decides between botVd and nightVd; it is made with a
        // null parent reference and both optional arguments empty.
        auto node = world.store.createGameObject(object, nullRef(), typeId, std::nullopt, std::nullopt);
        EXPECT_TRUE(node.has_value()) << node.error().message();
        return object;
    }
    JavaValue descriptor(std::int32_t id, double worth) {
        // Worth reaches the script as a float; the values used here (1.5, 10, 4) are exact in
        // float, so the doubled results print as whole numbers.
        return world.make("java.game.Descriptor", {JavaValue::integer(id), JavaValue::floating(static_cast<float>(worth))});
    }
    void set(const JavaValue& object, std::string_view field, JavaValue value) {
        ASSERT_TRUE(world.runtime.set(object, java::intern(field), std::move(value)).has_value()) << field;
    }
    void setList(const JavaValue& a, const JavaValue& b) {
        const auto listed = world.call(JavaValue::classValue(java::intern("java.game.GameLogic")), "list", {a, b});
        ASSERT_TRUE(listed.has_value()) << listed.error().message();
    }
    // The call runs asynchronously and describe renders its outcome as text, so expectations
    // compare strings.
    std::string prestige(const JavaValue& car) { return describe(world.callAsync(car, "currentPrestige")); }

    ObjectWorld world;
};

TEST_F(Prestige, TheCarsEntryDescriptorOfItsTypeIdEstimatesIt) {
    // Three type ids: 0x21 matches first's night descriptor, 0x22 matches no descriptor, and 0x23
    // belongs to no entry at all.
    const JavaValue dummy = racer(0x21), owned = racer(0x22), stranger = racer(0x23);
    const JavaValue first = world.make("java.game.Entry"), second = world.make("java.game.Entry");
    set(first, "dummycar", dummy);
    set(first, "botVd", descriptor(0x99, 1.5));
    set(first, "nightVd", descriptor(0x21, 10));
    set(second, "car", world.make("java.game.OwnedCar", {owned}));
    set(second, "nightVd", descriptor(0x77, 4));
    // The second entry has no dummycar, so the owned car is found through car.chassis.
    setList(first, second);
    // botVd comes first but its id is 0x99, so nightVd with id 0x21 and worth 10 is chosen: 10 × 2
    // = 20.
    EXPECT_EQ(prestige(dummy), "20");   // the night descriptor carries its type id
    EXPECT_EQ(prestige(owned), "8");    // no id matches: the first present
    EXPECT_EQ(prestige(stranger), "0"); // in no entry
}

TEST_F(Prestige, WithoutTheListEveryCarIsWorthNothing) {
    const JavaValue car = racer(0x21);
    EXPECT_EQ(prestige(car), "0");
    // With the list never set no descriptor is found, and prestigeDescriptor returns a value
    // holding no object.
    EXPECT_FALSE(prestigeDescriptor(world.store, car).object());
}

}  // namespace
}  // namespace velk::vehicle

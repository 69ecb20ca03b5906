/*
 * Tests ControllerState through Axes, a PhysicalReader backed by a map that reads 0 for any unset
 * (device, axis) pair. The cases cover range mapping and clamping, summing per axis and per
 * device, force overriding the other properties, reset, add's codes and limit, and first-match
 * removal.
 */
#include "engine/ui/controller_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace velk::ui {
namespace {

struct Axes {
    std::map<std::pair<std::int32_t, std::int32_t>, double> values;
    // The reader captures this, so an Axes must outlive every reader it hands out; each test uses
    // them within the same statement.
    PhysicalReader reader() {
        return [this](std::int32_t device, std::int32_t axis) {
            auto found = values.find({device, axis});
            return found == values.end() ? 0.0 : found->second;
        };
    }
};

TEST(ControllerState, BindingMapsItsRangeAndClamps) {
    ControllerState controller;
    ASSERT_EQ(controller.add({.virtualAxis = 3, .device = 1, .physicalAxis = 4, .fromMin = 0, .fromMax = 1,
                              .toMin = -1, .toMax = 1}),
              1);
    struct Case {
        double physical;
        double expected;
    };
    // The range 0..1 maps onto -1..1. For 0.75, t is 0.75 and -1 + 0.75 × 2 gives 0.5. For -0.5, t
    // clamps to 0, giving -1. NaN and INFINITY are not finite raw values, so the binding is
    // skipped and the sum stays 0.
    const Case cases[] = {{0.5, 0}, {-0.5, -1}, {0, -1}, {1, 1}, {7, 1}, {0.75, 0.5}, {NAN, 0}, {INFINITY, 0}};
    for (const Case& c : cases) {
        Axes axes;
        axes.values[{1, 4}] = c.physical;
        EXPECT_DOUBLE_EQ(controller.value(3, axes.reader()), c.expected) << c.physical;
    }
}

TEST(ControllerState, ValueSumsBindingsOfTheAxisAndDevice) {
    ControllerState controller;
    // This uses the default range 0..1. Key 203 reads 1, which maps to -1; key 205 is unset, reads
    // 0 and adds 0.
    controller.add({.virtualAxis = 0, .device = 0, .physicalAxis = 203, .toMin = 0, .toMax = -1});  // left key
    controller.add({.virtualAxis = 0, .device = 0, .physicalAxis = 205, .toMin = 0, .toMax = 1});   // right key
    controller.add({.virtualAxis = 0, .device = 1, .physicalAxis = 0, .fromMin = -1, .fromMax = 1, .toMin = -2, .toMax = 2});
    controller.add({.virtualAxis = 1, .device = 0, .physicalAxis = 17});
    controller.add({.virtualAxis = 0, .device = 0, .physicalAxis = 30, .fromMin = 2, .fromMax = 2});  // empty range
    Axes axes;
    axes.values[{0, 203}] = 1;
    axes.values[{1, 0}] = 0.5;
    axes.values[{0, 17}] = 1;
    axes.values[{0, 30}] = 5;
    // Key 203 gives -1. The device 1 binding at 0.5 gives t 0.75, which maps to 1. The axis 1
    // binding and the empty-range binding add nothing.
    EXPECT_DOUBLE_EQ(controller.value(0, axes.reader()), -1 + 1);
    EXPECT_DOUBLE_EQ(controller.value(0, axes.reader(), 0), -1);
    EXPECT_DOUBLE_EQ(controller.value(0, axes.reader(), 1), 1);
    EXPECT_DOUBLE_EQ(controller.value(1, axes.reader()), 1);
    // An axis with no bindings sums to 0.
    EXPECT_DOUBLE_EQ(controller.value(2, axes.reader()), 0);
}

TEST(ControllerState, ForceOverridesAndOtherPropertiesDoNot) {
    ControllerState controller;
    controller.add({.virtualAxis = 2, .device = 0, .physicalAxis = 30});
    Axes axes;
    axes.values[{0, 30}] = 1;
    controller.properties(2).power = 3;
    controller.properties(2).speed = 0.1;
    controller.properties(2).forceCenter = 0.7;
    // power, speed and forceCenter are set but leave the mapped value at 1.
    EXPECT_DOUBLE_EQ(controller.value(2, axes.reader()), 1);
    controller.properties(2).force = -0.25;
    EXPECT_DOUBLE_EQ(controller.value(2, axes.reader()), -0.25);
    controller.reset();
    EXPECT_DOUBLE_EQ(controller.value(2, axes.reader()), 0);
    // reset cleared the map, so properties(2) creates a fresh default entry.
    EXPECT_DOUBLE_EQ(controller.properties(2).centerRange, 0.1);
}

TEST(ControllerState, AddRemoveAndLimit) {
    ControllerState controller;
    EXPECT_EQ(controller.add({.device = -1}), -1);
    EXPECT_EQ(controller.add({.physicalAxis = -5}), -1);
    for (std::size_t i = 1; i <= ControllerState::kBindingLimit; ++i) {
        // physicalAxis runs 1, 2, 0, 1, …, and each add returns the running count.
        ASSERT_EQ(controller.add({.virtualAxis = 1, .device = 0, .physicalAxis = std::int32_t(i % 3)}), std::int32_t(i));
    }
    EXPECT_EQ(controller.add({.virtualAxis = 1}), 0);
    controller.remove(1, 0, 2);  // the first of (1, 0, 2): binding number 2
    ASSERT_EQ(controller.bindings().size(), ControllerState::kBindingLimit - 1);
    // After the erase, the third binding, with physical axis 0, moved down to index 1.
    EXPECT_EQ(controller.bindings()[1].physicalAxis, 0);
    // This expects device 0 to count as the keyboard.
    EXPECT_TRUE(controller.bindsKey(1));
    EXPECT_FALSE(controller.bindsKey(9));
    // A triple that matches no binding changes nothing.
    controller.remove(9, 9, 9);
    EXPECT_EQ(controller.bindings().size(), ControllerState::kBindingLimit - 1);
}

}  // namespace
}  // namespace velk::ui

/*
 * Tests HotkeyTable through Fixture, whose hotkeys watch keyboard axes and share one handler. Key
 * values come from a map, and only hotkeys that are global or owned by the focus are evaluated.
 * firedAxis reports the fired hotkey by its axis. The cases cover the press and release filters,
 * arming, one event per evaluation, focus, replacement in place, hotkeys without handlers and the
 * table limit.
 */
#include "engine/ui/hotkey_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace velk::ui {
namespace {

using java::JavaObject;
using java::JavaValue;

JavaValue object(std::string_view className) { return JavaValue::object(new JavaObject(java::intern(className))); }

// A few hotkeys on keyboard axes, evaluated against a table of key values.
struct Fixture {
    HotkeyTable table;
    // keys[h.axis] inserts 0 for an axis that was never set, so an unset key reads as up.
    std::map<std::int32_t, double> keys;
    JavaValue handler = object("Handler");
    JavaValue focus;

    JavaValue add(std::int32_t axis, std::int32_t filter, JavaValue owner = JavaValue()) {
        JavaValue hotkey = object("Hotkey");
        // The Hotkey fields fill in order: object, axis, flags, handler, owner, eventFilter.
        EXPECT_TRUE(table.create(Hotkey{hotkey, axis, hotkey_flag::kKeyboardAxis, handler, owner, filter}));
        return hotkey;
    }

    HotkeyEvaluation evaluate() {
        return table.evaluate([this](const Hotkey& h) { return h.global() || h.owner.object() == focus.object(); },
                              [this](const Hotkey& h) { return keys[h.axis]; });
    }

    // The axis of the hotkey that fired, 0 when none.
    std::int32_t firedAxis() {
        HotkeyEvaluation evaluation = evaluate();
        if (!evaluation.fired) return 0;
        for (const Hotkey& h : table.hotkeys()) {
            if (h.object.object() == evaluation.fired->object.object()) return h.axis;
        }
        // -1 means the fired object is no longer in the table.
        return -1;
    }
};

TEST(HotkeyTable, FiltersChooseThePressOrTheRelease) {
    struct Case {
        std::int32_t filter;
        std::int32_t onPress, onRelease;
    };
    // Filter 3 sets both bits, so it fires on both press and release; filter 0 never fires.
    const Case cases[] = {{hotkey_filter::kPress, 30, 0}, {hotkey_filter::kRelease, 0, 30}, {3, 30, 30}, {0, 0, 0}};
    for (const Case& c : cases) {
        Fixture f;
        f.add(30, c.filter);
        EXPECT_EQ(f.firedAxis(), 0) << "first evaluation only arms";
        f.keys[30] = 1;
        EXPECT_EQ(f.firedAxis(), c.onPress) << c.filter;
        EXPECT_EQ(f.firedAxis(), 0) << "held: no change";
        f.keys[30] = 0;
        EXPECT_EQ(f.firedAxis(), c.onRelease) << c.filter;
    }
}

TEST(HotkeyTable, ANewHotkeyDoesNotFireOnItsFirstEvaluation) {
    Fixture f;
    f.keys[30] = 1;
    f.add(30, hotkey_filter::kPress);
    EXPECT_EQ(f.firedAxis(), 0);
    f.keys[30] = 0;
    EXPECT_EQ(f.firedAxis(), 0);
    // The first evaluation armed the hotkey as down. Releasing it does not match the press filter,
    // and 0.21 exceeds the threshold, so this press fires.
    f.keys[30] = 0.21;
    EXPECT_EQ(f.firedAxis(), 30);
}

TEST(HotkeyTable, TwoReleasedInOneTickFireOneAfterTheOther) {
    Fixture f;
    f.add(30, hotkey_filter::kRelease);
    f.add(31, hotkey_filter::kRelease);
    f.keys[30] = f.keys[31] = 1;
    EXPECT_EQ(f.firedAxis(), 0);
    EXPECT_EQ(f.firedAxis(), 0);
    f.keys[30] = f.keys[31] = 0;
    // Both keys are released in the same evaluation; the second hotkey is re-armed as up without
    // firing, so its release is lost.
    EXPECT_EQ(f.firedAxis(), 30) << "only the first in creation order";
    EXPECT_EQ(f.firedAxis(), 0) << "the second was re-armed with its new state";
    f.keys[31] = 1;
    EXPECT_EQ(f.firedAxis(), 0);
    f.keys[31] = 0;
    EXPECT_EQ(f.firedAxis(), 31);
}

TEST(HotkeyTable, OwnersOtherThanTheFocusAreNotEvaluated) {
    Fixture f;
    JavaValue menu = object("Osd");
    JavaValue other = object("Osd");
    f.add(28, hotkey_filter::kPress, menu);
    f.focus = other;
    // A hotkey whose owner is not the focus is never evaluated, so it stays unarmed and appears in
    // no state.
    f.evaluate();
    f.keys[28] = 1;
    HotkeyEvaluation evaluation = f.evaluate();
    EXPECT_FALSE(evaluation.fired);
    EXPECT_TRUE(evaluation.states.empty());
    f.focus = menu;
    // Its first evaluation with the focus only arms it as down; a release and then a press are
    // needed before it fires.
    EXPECT_EQ(f.firedAxis(), 0) << "not armed before it was evaluated";
    f.keys[28] = 0;
    f.evaluate();
    f.keys[28] = 1;
    EXPECT_EQ(f.firedAxis(), 28);
}

TEST(HotkeyTable, ReplacingKeepsThePlaceAndDisarms) {
    Fixture f;
    JavaValue first = f.add(30, hotkey_filter::kPress);
    f.add(31, hotkey_filter::kPress);
    f.evaluate();
    // Replacing the first object puts axis 32 at index 0, disarmed, while index 1 stays armed.
    ASSERT_TRUE(f.table.create(Hotkey{first, 32, hotkey_flag::kKeyboardAxis, f.handler, JavaValue(), 1}));
    ASSERT_EQ(f.table.hotkeys().size(), 2u);
    EXPECT_EQ(f.table.hotkeys()[0].axis, 32);
    EXPECT_FALSE(f.table.hotkeys()[0].armed);
    EXPECT_TRUE(f.table.hotkeys()[1].armed);
    f.keys[32] = f.keys[31] = 1;
    // Both keys are pressed, but 32 was only just armed, so 31 fires.
    EXPECT_EQ(f.firedAxis(), 31);
    f.table.remove(f.table.hotkeys()[1].object.object());
    f.table.disarmAll();
    f.keys[32] = 0;
    // After 31's removal and disarmAll, releasing 32 cannot fire.
    EXPECT_EQ(f.firedAxis(), 0);
    ASSERT_EQ(f.table.hotkeys().size(), 1u);
}

TEST(HotkeyTable, HandlerlessHotkeysDoNotTakeTheTurn) {
    Fixture f;
    JavaValue quiet = object("Hotkey");
    // Created first with a null handler and the press filter, so it changes state first but cannot
    // take the event.
    ASSERT_TRUE(f.table.create(Hotkey{quiet, 30, hotkey_flag::kKeyboardAxis, JavaValue(), JavaValue(), 1}));
    f.add(31, hotkey_filter::kPress);
    f.evaluate();
    f.keys[30] = f.keys[31] = 1;
    HotkeyEvaluation evaluation = f.evaluate();
    ASSERT_TRUE(evaluation.fired);
    EXPECT_EQ(evaluation.fired->handler.object(), f.handler.object());
    ASSERT_EQ(evaluation.states.size(), 2u);
    // Both hotkeys are reported, including the one without a handler, and its down state is
    // recorded.
    EXPECT_TRUE(evaluation.states[0].down);
}

TEST(HotkeyTable, HoldsAtMost512) {
    HotkeyTable table;
    // Only the object is set; every other field keeps its default.
    for (std::size_t i = 0; i < HotkeyTable::kLimit; ++i) ASSERT_TRUE(table.create(Hotkey{object("Hotkey")}));
    EXPECT_FALSE(table.create(Hotkey{object("Hotkey")}));
    JavaValue existing = table.hotkeys()[7].object;
    // Replacing an existing object still succeeds at the limit and keeps its index.
    EXPECT_TRUE(table.create(Hotkey{existing, 99}));
    EXPECT_EQ(table.hotkeys()[7].axis, 99);
    EXPECT_EQ(table.hotkeys().size(), HotkeyTable::kLimit);
}

}  // namespace
}  // namespace velk::ui

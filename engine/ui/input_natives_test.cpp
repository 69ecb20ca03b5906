/*
 * Tests the input natives end to end. An ObjectWorld compiles minimal Java declarations of the
 * input classes, and the fixture registers the input and controller natives on its runtime. Each
 * test feeds key, pointer or cursor events into the InputSystem, then calls natives from the
 * script side or reads the state directly. Hotkey and cursor events reach a Listener game object
 * that appends every event to its trace string, so expectations compare traces and fields. tick
 * polls the input before advancing the world by 10.
 */
#include "engine/ui/input_natives.h"

#include <gtest/gtest.h>

#include "engine/script/objects/object_test_world.h"
#include "engine/ui/input_keys.h"

namespace velk::ui {
namespace {

using java::intern;
using java::JavaValue;
using script::testing::describe;
using script::testing::ObjectWorld;

// The input classes as a game declares them: the natives answer what the
// sources leave without a body.
constexpr std::string_view kInputSource = R"java(package java.io;
public class Input {
    public static Cursor cursor;
}
)java";
// Input.cursor's class. Its controller is what the controller and virtual-axis tests install, and
// its cursor GameRef receives cursor events.
constexpr std::string_view kCursorSource = R"java(package java.io;
import java.util.resource.*;
public class Cursor {
    public Controller controller;
    public GameRef cursor;
}
)java";
constexpr std::string_view kControllerSource = R"java(package java.io;
public class Controller {
    public Controller() {}
}
)java";
// command marks the hotkey in the listener's trace. state is what the tests read back: 1 while the
// key is pressed, 0 after release.
constexpr std::string_view kHotkeySource = R"java(package java.io;
public class Hotkey {
    public int command;
    public int state;
    public Hotkey() {}
    public Hotkey(int c) { command = c; }
}
)java";
constexpr std::string_view kOsdSource = R"java(package java.render;
public class Osd {
    public Osd() {}
}
)java";
// A game object that records the hotkeys and cursor events it receives.
constexpr std::string_view kListenerSource = R"java(package java.game;
import java.io.*;
import java.util.resource.*;
public class Listener extends GameType {
    public String trace = "";
    public Listener() { createNativeInstance(); setEventMask(0x100000 | 65536); }
    public void handleEvent(GameRef source, int type, Object hotkey) {
        trace = trace + "h" + ((Hotkey) hotkey).command + ";";
    }
    public void handleEvent(GameRef source, int type, String text) { trace = trace + "[" + text + "]"; }
}
)java";

class InputWorld : public ::testing::Test {
protected:
    // Reports from the input system land in world.reports.
    InputWorld() : input(world.runtime, world.store, [this](std::string_view level, std::string message) {
        world.reports.push_back({std::string(level), std::move(message)});
    }) {
        EXPECT_TRUE(registerInputNatives(world.runtime.natives(), input));
        EXPECT_TRUE(registerControllerNatives(world.runtime.natives(), input));
        for (auto [path, text] : {std::pair{"io/Input.java", kInputSource},
                                  {"io/Cursor.java", kCursorSource},
                                  {"io/Controller.java", kControllerSource},
                                  {"io/Hotkey.java", kHotkeySource},
                                  {"render/Osd.java", kOsdSource},
                                  {"game/Listener.java", kListenerSource}}) {
            world.add(path, text);
        }
    }

    Result<JavaValue> inputCall(std::string_view method, std::vector<JavaValue> arguments) {
        return world.call(JavaValue::classValue(intern("java.io.Input")), method, std::move(arguments));
    }
    static JavaValue i(std::int32_t value) { return JavaValue::integer(value); }
    static JavaValue f(float value) { return JavaValue::floating(value); }

    // Makes an Input.cursor with a controller; answers the controller.
    JavaValue installController() {
        JavaValue cursor = world.make("java.io.Cursor");
        JavaValue controller = world.make("java.io.Controller");
        EXPECT_TRUE(world.runtime.set(cursor, intern("controller"), controller));
        // Setting the static Input.cursor makes this controller the current one.
        EXPECT_TRUE(world.runtime.set(JavaValue::classValue(intern("java.io.Input")), intern("cursor"), cursor));
        return controller;
    }

    void tick() {
        input.poll();
        world.advance(10);
    }

    ObjectWorld world;
    InputSystem input;
};

TEST_F(InputWorld, RawAxesNamesAndDevices) {
    // A press of A, then an auto-repeat of A, then Q with Ctrl. The repeat still queues a key, and
    // Ctrl makes Q type nothing.
    input.key("KeyA", "a", key_flag::kDown);
    input.key("KeyA", "a", key_flag::kDown | key_flag::kRepeat);
    input.key("KeyQ", "q", key_flag::kDown | key_flag::kCtrl);
    // Button bits 0b100 hold the third mouse button, which is axis 5 (kMouseFirstButton + 2).
    input.pointer(10, 10, 0b100, 0);
    struct Case {
        const char* method;
        std::vector<JavaValue> arguments;
        std::string expected;
    };
    // lastKey packs the typed character above the game code: 'a' is 97, giving (97 << 16) | 30 for
    // the press and again for the repeat. Ctrl+Q reads just 16 because its character is 0, and
    // once all three are read the answer is 0. activeAxis(0) answers 16, the last key pressed.
    // getAxis(9, 9) reads 0 for a device that does not exist.
    const Case cases[] = {
        {"getAxis", {i(0), i(30)}, "1"},
        {"getAxis", {i(0), i(31)}, "0"},
        {"getAxis", {i(9), i(9)}, "0"},
        {"axisName", {i(0), i(30)}, "A"},
        {"axisName", {i(1), i(4)}, "Mouse Button 2"},
        {"axisName", {i(3), i(1)}, "Device 3 Axis 1"},
        {"activeAxis", {i(1)}, "5"},
        {"activeAxis", {i(0)}, "16"},
        {"getDeviceName", {i(0)}, "SysKeyboard"},
        {"getDeviceName", {i(1)}, "SysMouse"},
        {"getDeviceName", {i(2)}, "null"},
        {"lastKey", {}, std::to_string((97 << 16) | 30)},
        {"lastKey", {}, std::to_string((97 << 16) | 30)},
        {"lastKey", {}, "16"},
        {"lastKey", {}, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(inputCall(c.method, c.arguments)), c.expected) << c.method;
}

TEST_F(InputWorld, ControllerBindingsThroughTheNatives) {
    JavaValue controller = installController();
    // Binds virtual axis 4 to keyboard code 205, ArrowRight; the same binding on device -1 is
    // refused with -1. The axis reads -1 before the key is held and 1 while it is down.
    EXPECT_EQ(describe(world.call(controller, "user_Add", {i(4), i(0), i(205), f(0), f(1), f(-1), f(1)})), "1");
    EXPECT_EQ(describe(world.call(controller, "user_Add", {i(4), i(-1), i(205), f(0), f(1), f(-1), f(1)})), "-1");
    EXPECT_EQ(describe(world.call(controller, "user_GetAxisVal", {i(4)})), "-1");
    input.key("ArrowRight", "ArrowRight", key_flag::kDown);
    EXPECT_EQ(describe(world.call(controller, "user_GetAxisVal", {i(4)})), "1");
    EXPECT_EQ(describe(world.call(controller, "user_SetAxisSmooth", {i(4), f(0.2f), f(1), f(1), f(1), f(2)})), "1");
    // With the force at 0.5 the axis reads 0.5 even though ArrowRight is still held. Once the
    // force is zeroed and the binding deleted, it reads 0.
    ASSERT_TRUE(world.call(controller, "user_SetAxisForce", {i(4), f(0), f(0.5f)}));
    EXPECT_EQ(describe(world.call(controller, "user_GetAxisVal", {i(4)})), "0.5");
    ASSERT_TRUE(world.call(controller, "user_SetAxisForce", {i(4), f(0), f(0)}));
    EXPECT_EQ(describe(world.call(controller, "user_Del", {i(4), i(0), i(205)})), "0");
    EXPECT_EQ(describe(world.call(controller, "user_GetAxisVal", {i(4)})), "0");
    // Each controller keeps its own bindings.
    JavaValue other = world.make("java.io.Controller");
    // ArrowRight has not been released, so the second controller's new binding reads 3 at once,
    // while the first controller stays at 0. user_Reset then clears only the second.
    ASSERT_TRUE(world.call(other, "user_Add", {i(4), i(0), i(205), f(0), f(1), f(0), f(3)}));
    EXPECT_EQ(describe(world.call(controller, "user_GetAxisVal", {i(4)})), "0");
    EXPECT_EQ(describe(world.call(other, "user_GetAxisVal", {i(4)})), "3");
    ASSERT_TRUE(world.call(other, "user_Reset", {}));
    EXPECT_EQ(describe(world.call(other, "user_GetAxisVal", {i(4)})), "0");
}

TEST_F(InputWorld, ControllerNativesNeedAnObjectReceiver) {
    java::JavaContext context{world.runtime.machine(), 0, false};
    const JavaValue receiver = JavaValue::classValue(intern("java.io.Controller"));
    const std::vector<JavaValue> arguments = {i(1)};
    // The native is invoked directly with a class value, not an instance, as receiver. The
    // expected answer is an Error whose message starts with the fixed prefix.
    std::optional<java::HostResult> result = world.runtime.natives().invoke(
        context, intern("java.io.Controller"), intern("user_GetAxisVal"), receiver, arguments, nullptr);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->kind(), java::HostResult::Kind::Error);
    EXPECT_TRUE(result->failure().message().starts_with("Controller receiver is not a Java object: "))
        << result->failure().message();
}

TEST_F(InputWorld, HotkeysQueueTheirObjectToTheHandlerOncePerEvaluation) {
    JavaValue listener = world.make("java.game.Listener");
    JavaValue enter = world.make("java.io.Hotkey", {i(5)});
    JavaValue escape = world.make("java.io.Hotkey", {i(6)});
    const JavaValue noOwner = JavaValue::null(intern("Osd"));
    // Enter (28) gets last argument 1 and Escape (1) gets 3. Both use the keyboard-axis flag and a
    // null Osd owner.
    ASSERT_TRUE(inputCall("createHotkey", {i(28), i(hotkey_flag::kKeyboardAxis), enter, listener, noOwner, i(1)}));
    ASSERT_TRUE(inputCall("createHotkey", {i(1), i(hotkey_flag::kKeyboardAxis), escape, listener, noOwner, i(3)}));
    tick();
    input.key("Enter", "Enter", key_flag::kDown);
    input.key("Escape", "Escape", key_flag::kDown);
    // After both presses only Enter's hotkey has fired, yet both state fields read 1. Escape's
    // hotkey fires once its key is released.
    tick();
    EXPECT_EQ(world.field(listener, "trace"), "h5;");
    EXPECT_EQ(world.field(enter, "state"), "1");
    EXPECT_EQ(world.field(escape, "state"), "1");
    tick();
    EXPECT_EQ(world.field(listener, "trace"), "h5;") << "Escape was re-armed pressed";
    input.key("Escape", "Escape", 0);
    tick();
    EXPECT_EQ(world.field(listener, "trace"), "h5;h6;");
    EXPECT_EQ(world.field(escape, "state"), "0");
    // Flushing disarms: the next change does not fire.
    ASSERT_TRUE(inputCall("flushHotkeys", {}));
    input.key("Escape", "Escape", key_flag::kDown);
    tick();
    ASSERT_TRUE(inputCall("deleteHotkey", {escape}));
    input.key("Escape", "Escape", 0);
    tick();
    EXPECT_EQ(world.field(listener, "trace"), "h5;h6;");
    EXPECT_EQ(input.hotkeys().hotkeys().size(), 1u);
}

TEST_F(InputWorld, HotkeysOnVirtualAxesReadTheCurrentController) {
    JavaValue listener = world.make("java.game.Listener");
    JavaValue hotkey = world.make("java.io.Hotkey", {i(9)});
    // Axis 2 with the virtual-axis flag reads axis 2 of whatever controller Input.cursor holds
    // when the hotkey is evaluated.
    ASSERT_TRUE(inputCall("createHotkey", {i(2), i(hotkey_flag::kVirtualAxis), hotkey, listener,
                                           JavaValue::null(intern("Osd")), i(1)}));
    input.key("KeyW", "w", key_flag::kDown);
    tick();  // no controller: reads 0, arms
    JavaValue controller = installController();
    // Code 17 is KeyW, held since before the controller existed, so the next tick reads 1 and the
    // hotkey fires.
    ASSERT_TRUE(world.call(controller, "user_Add", {i(2), i(0), i(17), f(0), f(1), f(0), f(1)}));
    tick();
    EXPECT_EQ(world.field(listener, "trace"), "h9;");
}

TEST_F(InputWorld, HotkeyCreationRejectsNonObjects) {
    const JavaValue listener = world.make("java.game.Listener");
    // A null Hotkey is not an error: the call answers void and registers nothing.
    EXPECT_EQ(describe(inputCall("createHotkey", {i(1), i(2), JavaValue::null(intern("Hotkey")), listener,
                                                  JavaValue::null(intern("Osd")), i(1)})),
              "void");
    EXPECT_EQ(input.hotkeys().hotkeys().size(), 0u);
    java::JavaContext context{world.runtime.machine(), 0, false};
    // A text value typed as Hotkey is neither null nor an object, so createHotkey answers the
    // error.
    const std::vector<JavaValue> arguments = {i(1), i(2), JavaValue::text("x", intern("Hotkey")), JavaValue::null(intern("GameRef")),
                                              JavaValue::null(intern("Osd")), i(1)};
    std::optional<java::HostResult> result =
        world.runtime.natives().invoke(context, intern("java.io.Input"), intern("createHotkey"),
                                       JavaValue::classValue(intern("java.io.Input")), arguments, nullptr);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->kind(), java::HostResult::Kind::Error);
    EXPECT_EQ(result->failure().message(), "Hotkey is not a Java object");
}

TEST_F(InputWorld, CheatCheckReadsTheTypedCharacters) {
    for (const char* key : {"a", "b", "c"}) {
        // The browser code stays "Minus" while the key text changes, so the typed characters are
        // a, b and c. Each lastKey call reads one of them.
        input.key("Minus", key, key_flag::kDown);
        ASSERT_TRUE(inputCall("lastKey", {}));
    }
    auto* array = new java::JavaArray;
    array->items = {JavaValue::text("zz"), JavaValue::null(intern("String")), JavaValue::text("bcd")};
    const JavaValue codes = JavaValue::cell(intern("String[]"), java::PayloadKind::Array, array);
    const JavaValue logic = JavaValue::classValue(intern("java.game.GameLogic"));
    // The first call answers index 2, the "bcd" item. Asking again answers -1, and so does a null
    // array.
    EXPECT_EQ(describe(world.call(logic, "kismajomCheck", {codes})), "2");
    EXPECT_EQ(describe(world.call(logic, "kismajomCheck", {codes})), "-1");
    EXPECT_EQ(describe(world.call(logic, "kismajomCheck", {JavaValue::null(intern("String[]"))})), "-1");
}

TEST_F(InputWorld, MouseCursorPositions) {
    input.setViewSize(200, 100);
    // The view maps to -1 to 1 on both axes: x = 150 / 200 * 2 - 1 = 0.5 and y = 25 / 100 * 2 - 1
    // = -0.5.
    input.pointer(150, 25, 0, 0);
    const JavaValue mouse = JavaValue::classValue(intern("java.io.MouseCursor"));
    Result<JavaValue> fresh = world.call(mouse, "getPos", {});
    ASSERT_TRUE(fresh);
    EXPECT_EQ(world.field(*fresh, "x"), "0.5");
    EXPECT_EQ(world.field(*fresh, "y"), "-0.5");
    EXPECT_EQ(world.field(*fresh, "z"), "0");
    JavaValue into = world.make("java.lang.Vector3", {f(9), f(9), f(9)});
    // The click's target carries the picked point (1, 2, 3) as its second WorldPoint. getPickedPos
    // then fills the given Vector3 in place.
    input.cursorEvent(cursor_event::kClicked,
                      CursorTarget{JavaValue(), 4, 0, WorldPoint{}, WorldPoint{1, 2, 3}}, false);
    Result<JavaValue> picked = world.call(mouse, "getPickedPos", {into});
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->object(), into.object());
    EXPECT_EQ(world.field(into, "x") + " " + world.field(into, "y") + " " + world.field(into, "z"), "1 2 3");
    // Pointer movement accumulates on the mouse axes in cursor units.
    input.pointer(50, 75, 0, 250);
    EXPECT_DOUBLE_EQ(input.state().axis(kMouseDevice, kMouseX), -1);
    EXPECT_DOUBLE_EQ(input.state().axis(kMouseDevice, kMouseY), 1);
    EXPECT_DOUBLE_EQ(input.state().axis(kMouseDevice, kMouseWheel), 2.5);
    input.pointer(NAN, 0, 0, NAN);
    EXPECT_DOUBLE_EQ(input.state().cursor().x, -0.5);
}

TEST_F(InputWorld, CursorEventsReachTheCursorObject) {
    JavaValue listener = world.make("java.game.Listener");
    JavaValue target = world.make("java.game.Listener");
    JavaValue cursor = world.make("java.io.Cursor");
    ASSERT_TRUE(world.runtime.set(cursor, intern("cursor"), listener));
    ASSERT_TRUE(world.runtime.set(JavaValue::classValue(intern("java.io.Input")), intern("cursor"), cursor));
    // The traces carry the resource id of the cursor's GameRef, here the listener.
    const std::uint32_t cursorId = world.store.nodeOf(listener)->resourceId;
    const CursorTarget hit{target, 7, 8, WorldPoint{1, 2, 3}, WorldPoint{4, 5, 6}};
    // Entered marks the target picked, and Left with true clears it. After the two type-3 events,
    // one with a target and one without, picked is expected again. The cursor object sees events
    // 15, 16 and both 3s, while the target receives only the Left event.
    input.cursorEvent(cursor_event::kEntered, hit, false);
    EXPECT_TRUE(input.picked());
    input.cursorEvent(cursor_event::kLeft, hit, true);
    EXPECT_FALSE(input.picked()) << "left the picked target";
    input.cursorEvent(3, hit, false);
    input.cursorEvent(3, std::nullopt, false);
    // The traces are read only after the world has advanced.
    world.advance(10);
    const std::string id = std::to_string(cursorId);
    EXPECT_EQ(world.field(listener, "trace"),
              "[15 " + id + " 7 8][16 " + id + " 7][3 " + id + " 7 1 2 3 4 5 6][3 " + id + " ]");
    EXPECT_EQ(world.field(target, "trace"), "[16 " + id + " 7]");
    EXPECT_TRUE(input.picked());
}

TEST_F(InputWorld, ClearingDisarmsHotkeysAndEmptiesInput) {
    JavaValue listener = world.make("java.game.Listener");
    JavaValue hotkey = world.make("java.io.Hotkey", {i(1)});
    // A hotkey on KeyA (30) with last argument 3, the value Escape used earlier.
    ASSERT_TRUE(inputCall("createHotkey", {i(30), i(hotkey_flag::kKeyboardAxis), hotkey, listener,
                                           JavaValue::null(intern("Osd")), i(3)}));
    input.key("KeyA", "a", key_flag::kDown);
    tick();
    // Clearing zeroes the raw axes and empties the lastKey queue, as the two reads show.
    input.clearPhysicalInput();
    EXPECT_EQ(describe(inputCall("getAxis", {i(0), i(30)})), "0");
    EXPECT_EQ(describe(inputCall("lastKey", {})), "0");
    tick();  // released by the clearing, but disarmed: no event
    EXPECT_EQ(world.field(listener, "trace"), "");
}


TEST_F(InputWorld, DigitKeysStandInForCameraFunctionKeys) {
    // Digit2 stands for F2 when a hotkey of the focus (or a global one) on F2
    // has command 0, the owner has no hotkey on the digit, and the current
    // controller does not bind it.
    struct Case {
        const char* name;
        std::int32_t command;
        bool digitHotkey;
        bool digitBound;
        double f2;
    };
    const Case cases[] = {
        {"camera hotkey", 0, false, false, 1},
        {"another command", 7, false, false, 0},
        {"the owner uses the digit", 0, true, false, 0},
        {"the controller binds the digit", 0, false, true, 0},
    };
    for (const Case& c : cases) {
        // Each case gets a new InputSystem with silent reports, so no hotkeys carry over. The
        // controller is installed again on the shared world.
        InputSystem fresh(world.runtime, world.store, [](std::string_view, std::string) {});
        JavaValue controller = installController();
        const JavaValue listener = world.make("java.game.Listener");
        const JavaValue global = JavaValue::null(intern("Osd"));
        // A hotkey on code 60, F2, with the case's command. The optional second one is on code 3,
        // Digit2 itself.
        fresh.hotkeys().create(Hotkey{world.make("java.io.Hotkey", {i(c.command)}), 60, hotkey_flag::kKeyboardAxis,
                                      listener, global, 1});
        if (c.digitHotkey) {
            fresh.hotkeys().create(Hotkey{world.make("java.io.Hotkey", {i(1)}), 3, hotkey_flag::kKeyboardAxis,
                                          listener, global, 1});
        }
        if (c.digitBound) {
            // Binds virtual axis 1 of the current controller to code 3, so the digit is taken.
            ASSERT_TRUE(world.call(controller, "user_Add", {i(1), i(0), i(3), f(0), f(1), f(0), f(1)}));
        }
        fresh.key("Digit2", "2", key_flag::kDown);
        // Digit2 always sets its own axis 3. F2's axis 60 follows the case and returns to 0 on
        // release.
        EXPECT_EQ(fresh.state().axis(kKeyboardDevice, 3), 1) << c.name;
        EXPECT_EQ(fresh.state().axis(kKeyboardDevice, 60), c.f2) << c.name;
        fresh.key("Digit2", "2", 0);
        EXPECT_EQ(fresh.state().axis(kKeyboardDevice, 60), 0) << c.name;
    }
}

}  // namespace
}  // namespace velk::ui

/*
 * Registers the script natives for raw input, hotkeys, the mouse cursor and the cheat-code check.
 * Each native is a lambda that reads or changes the InputSystem or its InputState, and every body
 * returns a Result that add wraps into a HostResult for the registry. Numeric arguments go through
 * intArgument before reaching the state, and vectors are written back field by field through
 * storeFloat. The lambdas hold references to the input system and its state.
 */
#include "engine/ui/input_natives.h"

#include <cmath>

#include "engine/script/java/java_operators.h"
#include "engine/script/natives/native_support.h"
#include "engine/ui/input_keys.h"

namespace velk::ui {

namespace {

using java::intern;
using java::JavaObject;
using java::JavaValue;
using script::HostResult;
using script::NativeCall;

// Qualified class names the natives are registered under. kVector3 is also the class of the
// vectors writeVector creates.
constexpr std::string_view kInput = "java.io.Input";
constexpr std::string_view kMouseCursor = "java.io.MouseCursor";
constexpr std::string_view kGameLogic = "java.game.GameLogic";
constexpr std::string_view kVector3 = "java.lang.Vector3";

using Body = std::function<Result<JavaValue>(NativeCall&)>;

// Adapts a Result-returning body to the registry's HostResult callback. The body is moved into the
// lambda, so each registration holds its own.
Result<void> add(script::NativeRegistry& registry, std::string_view className, std::string_view method,
                 std::vector<std::string_view> types, Body body) {
    return registry.registerNative(className, method, std::move(types),
                                   [body = std::move(body)](NativeCall& call) { return HostResult::from(body(call)); });
}

// An int argument: whole numbers as they are, others truncated; 0 when not finite.
std::int32_t intArgument(const JavaValue& value) {
    // trunc rounds toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN and the infinities give 0.
    const double number = script::numberArgument(value);
    return std::isfinite(number) ? java::toInt32(std::trunc(number)) : 0;
}

// An existing field keeps its declared type, so the float is coerced to that type. A missing field
// is inserted as a float.
void storeFloat(JavaObject& object, std::string_view name, double value) {
    JavaValue number = JavaValue::floating(static_cast<float>(value));
    const java::Symbol symbol = intern(name);
    if (JavaValue* field = object.find(symbol)) {
        *field = java::coerce(std::move(number), field->type());
    } else {
        object.insert(symbol, std::move(number));
    }
}

// Writes the point into the Vector3 argument, or into a new one when there is none.
JavaValue writeVector(const JavaValue* argument, const WorldPoint& point) {
    // A non-object argument, such as a null Vector3, counts as absent. A given object is changed
    // in place and returned, so the caller gets back the same object.
    JavaValue target = argument && argument->object() ? *argument : JavaValue::object(new JavaObject(intern(kVector3)));
    JavaObject& object = *target.object();
    storeFloat(object, "x", point.x);
    storeFloat(object, "y", point.y);
    storeFloat(object, "z", point.z);
    return target;
}

// Argument order follows the registered signature: key or axis, flags, Hotkey object, GameRef,
// Osd, then an int. A null Hotkey is accepted and registers nothing; any other non-object is an
// error.
Result<JavaValue> createHotkey(NativeCall& call, InputSystem& input) {
    const auto& a = call.arguments;
    const JavaValue& hotkey = a[2];
    if (hotkey.isNull()) return JavaValue::voidValue();
    if (!hotkey.object()) return fail("Hotkey is not a Java object");
    // A full table takes no more (the call does nothing).
    (void)input.hotkeys().create(Hotkey{hotkey, intArgument(a[0]), intArgument(a[1]), a[3], a[4], intArgument(a[5])});
    return JavaValue::voidValue();
}

Result<JavaValue> cheatCheck(NativeCall& call, InputSystem& input) {
    const java::JavaArray* array = call.arguments[0].array();
    // A null or non-array argument answers -1 without asking the state.
    if (!array) return JavaValue::integer(-1);
    // There is one entry per array item, so an index the state answers is also the script array's
    // index. Non-text items still take a slot.
    std::vector<std::optional<std::u16string>> codes;
    codes.reserve(array->items.size());
    for (const JavaValue& item : array->items) {
        if (!item.isText()) {
            codes.emplace_back();  // not a code: never matches
            continue;
        }
        const std::vector<char16_t> units = script::toCodeUnits(item.text());
        codes.emplace_back(std::u16string(units.begin(), units.end()));
    }
    return JavaValue::integer(input.state().cheatCheck(codes));
}

}  // namespace

Result<void> registerInputNatives(script::NativeRegistry& registry, InputSystem& input) {
    InputState& state = input.state();
    TRY(add(registry, kInput, "getAxis", {"int", "int"}, [&state](NativeCall& call) -> Result<JavaValue> {
        const double value = state.axis(intArgument(call.arguments[0]), intArgument(call.arguments[1]));
        return JavaValue::floating(static_cast<float>(value));
    }));
    TRY(add(registry, kInput, "axisName", {"int", "int"}, [](NativeCall& call) -> Result<JavaValue> {
        return JavaValue::text(axisName(intArgument(call.arguments[0]), intArgument(call.arguments[1])));
    }));
    TRY(add(registry, kInput, "activeAxis", {"int"}, [&state](NativeCall& call) -> Result<JavaValue> {
        return JavaValue::integer(state.activeAxis(intArgument(call.arguments[0])));
    }));
    TRY(add(registry, kInput, "lastKey", {},
            [&state](NativeCall&) -> Result<JavaValue> { return JavaValue::integer(state.lastKey()); }));
    TRY(add(registry, kInput, "getDeviceName", {"int"}, [](NativeCall& call) -> Result<JavaValue> {
        switch (intArgument(call.arguments[0])) {
            case kKeyboardDevice: return JavaValue::text("SysKeyboard");
            case kMouseDevice: return JavaValue::text("SysMouse");
            // Devices other than the keyboard and mouse answer a null String, not an error.
            default: return JavaValue::null(intern("String"));
        }
    }));
    TRY(add(registry, kInput, "createHotkey", {"int", "int", "Hotkey", "GameRef", "Osd", "int"},
            [&input](NativeCall& call) { return createHotkey(call, input); }));
    TRY(add(registry, kInput, "deleteHotkey", {"Hotkey"}, [&input](NativeCall& call) -> Result<JavaValue> {
        // Non-object arguments, null included, are ignored; removal goes by the object's address.
        if (const JavaObject* object = call.arguments[0].object()) input.hotkeys().remove(object);
        return JavaValue::voidValue();
    }));
    TRY(add(registry, kInput, "flushHotkeys", {}, [&input](NativeCall&) -> Result<JavaValue> {
        input.hotkeys().disarmAll();
        return JavaValue::voidValue();
    }));
    TRY(add(registry, kInput, "checkHotkeys", {"GameRef", "Osd"}, [&input](NativeCall& call) -> Result<JavaValue> {
        // Hotkeys are evaluated against the given GameRef and Osd before dispatchCooperative runs,
        // both inside this one native call.
        input.evaluateHotkeys(call.arguments[0], call.arguments[1]);
        input.dispatchCooperative();
        return JavaValue::voidValue();
    }));

    // Each cursor native is registered twice: a no-argument overload that returns a new Vector3,
    // and a Vector3 overload that fills the given one.
    for (const bool withArgument : {false, true}) {
        std::vector<std::string_view> types;
        if (withArgument) types.push_back("Vector3");
        TRY(add(registry, kMouseCursor, "getPos", types, [&state](NativeCall& call) -> Result<JavaValue> {
            const CursorPosition cursor = state.cursor();
            // The cursor is a screen position, so z is always 0.
            return writeVector(call.arguments.empty() ? nullptr : &call.arguments[0], WorldPoint{cursor.x, cursor.y, 0});
        }));
        TRY(add(registry, kMouseCursor, "getPickedPos", types, [&state](NativeCall& call) -> Result<JavaValue> {
            return writeVector(call.arguments.empty() ? nullptr : &call.arguments[0], state.pickedPosition());
        }));
    }
    TRY(add(registry, kGameLogic, "kismajomCheck", {"String[]"},
            [&input](NativeCall& call) { return cheatCheck(call, input); }));
    return {};
}

}  // namespace velk::ui

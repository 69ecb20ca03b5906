// java.io.Controller: the user's bindings of physical to virtual axes, kept
// on each Controller object (input_system.h).
#include "engine/script/natives/native_support.h"
#include "engine/ui/input_natives.h"

#include <cmath>

namespace velk::ui {

namespace {

using java::JavaValue;
using script::HostResult;
using script::NativeCall;

// Every native in this file is registered under this class name, passed in by add.
constexpr std::string_view kController = "java.io.Controller";

// Truncates toward zero before java::toInt32, so -2.7 becomes -2; NaN and infinities become 0
// rather than reaching the conversion.
std::int32_t intArgument(const JavaValue& value) {
    const double number = script::numberArgument(value);
    return std::isfinite(number) ? java::toInt32(std::trunc(number)) : 0;
}

// A float argument as the script's float holds it.
double floatArgument(const JavaValue& value) { return static_cast<float>(script::numberArgument(value)); }

// A native on the receiver's controller state.
using ControllerBody = std::function<JavaValue(NativeCall&, ControllerState&)>;

// Wraps a body into a native of kController. On each call it looks up the receiver's
// ControllerState through input.controllerOf, and if that fails it returns the error without
// running the body. The lambda captures input by reference, so the InputSystem must outlive every
// native registered here.
Result<void> add(script::NativeRegistry& registry, InputSystem& input, std::string_view method,
                 std::vector<std::string_view> types, ControllerBody body) {
    return registry.registerNative(kController, method, std::move(types),
                                   [&input, body = std::move(body)](NativeCall& call) -> HostResult {
                                       Result<ControllerState*> state = input.controllerOf(call.receiver);
                                       if (!state) return HostResult::error(state.error());
                                       // The first * opens the Result and the second follows the
                                       // ControllerState pointer; the body's JavaValue becomes the
                                       // native's return value.
                                       return HostResult::value(body(call, **state));
                                   });
}

}  // namespace

// Each body reads call.arguments by position, in the order of the type list it was registered
// with, and converts each argument with intArgument or floatArgument.
Result<void> registerControllerNatives(script::NativeRegistry& registry, InputSystem& input) {
    TRY(add(registry, input, "user_Reset", {}, [](NativeCall&, ControllerState& controller) {
        controller.reset();
        return JavaValue::voidValue();
    }));
    // Arguments fill ControllerBinding in field order: virtual axis, device, physical axis,
    // fromMin, fromMax, toMin, toMax. The script receives add's code: -1 for a negative device or
    // axis, 0 when full, otherwise the new count.
    TRY(add(registry, input, "user_Add", {"int", "int", "int", "float", "float", "float", "float"},
            [](NativeCall& call, ControllerState& controller) {
                const auto& a = call.arguments;
                return JavaValue::integer(controller.add(ControllerBinding{
                    intArgument(a[0]), intArgument(a[1]), intArgument(a[2]), floatArgument(a[3]), floatArgument(a[4]),
                    floatArgument(a[5]), floatArgument(a[6])}));
            }));
    // Returns 0 whether or not a matching binding existed; only the first exact match of the three
    // numbers is removed.
    TRY(add(registry, input, "user_Del", {"int", "int", "int"}, [](NativeCall& call, ControllerState& controller) {
        const auto& a = call.arguments;
        controller.remove(intArgument(a[0]), intArgument(a[1]), intArgument(a[2]));
        return JavaValue::integer(0);
    }));
    // properties() creates a default entry for an axis not seen before, so the fields not set here
    // keep their AxisProperties defaults. Each value is rounded to float precision before it is
    // stored in a double.
    TRY(add(registry, input, "user_SetAxisSmooth", {"int", "float", "float", "float", "float", "float"},
            [](NativeCall& call, ControllerState& controller) {
                const auto& a = call.arguments;
                AxisProperties& p = controller.properties(intArgument(a[0]));
                p.centerRange = floatArgument(a[1]);
                p.factorCenter = floatArgument(a[2]);
                p.factorOpposite = floatArgument(a[3]);
                p.factorSame = floatArgument(a[4]);
                p.power = floatArgument(a[5]);
                return JavaValue::integer(1);
            }));
    TRY(add(registry, input, "user_SetAxisSpeed", {"int", "float"}, [](NativeCall& call, ControllerState& controller) {
        controller.properties(intArgument(call.arguments[0])).speed = floatArgument(call.arguments[1]);
        return JavaValue::voidValue();
    }));
    // A nonzero force makes ControllerState::value return it in place of the bindings' sum, and 0
    // restores the sum; forceCenter is only stored.
    TRY(add(registry, input, "user_SetAxisForce", {"int", "float", "float"},
            [](NativeCall& call, ControllerState& controller) {
                AxisProperties& p = controller.properties(intArgument(call.arguments[0]));
                p.forceCenter = floatArgument(call.arguments[1]);
                p.force = floatArgument(call.arguments[2]);
                return JavaValue::voidValue();
            }));
    // The state argument goes unused, but add has already looked it up, so a receiver without a
    // controller fails before the axis is read. The value comes from input.virtualAxis and is
    // narrowed to float.
    TRY(add(registry, input, "user_GetAxisVal", {"int"}, [&input](NativeCall& call, ControllerState&) {
        const double value = input.virtualAxis(call.receiver, intArgument(call.arguments[0]));
        return JavaValue::floating(static_cast<float>(value));
    }));
    return {};
}

}  // namespace velk::ui

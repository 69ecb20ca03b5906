// The natives of java.lang.GameType: the game object of a scripted class,
// its event mask, subscriptions, per-frame callbacks and timers.
#include "engine/script/objects/object_native_support.h"

namespace velk::script::object_natives {

namespace {

// Reads a script argument as a number and narrows it with java::toInt32; every int-typed parameter
// below goes through this one conversion.
std::int32_t intArgument(const JavaValue& value) { return java::toInt32(java::arithmeticNumber(value)); }

// Serves all three registered createNativeInstance overloads (no arguments, a parent, or all
// four). Arguments that are absent fall back to a default JavaValue parent, type id 0, and empty
// params and alias.
Result<JavaValue> createNativeInstance(GameObjectStore& store, NativeCall& call) {
    const std::size_t count = call.arguments.size();
    const JavaValue parent = count >= 1 ? call.arguments[0] : JavaValue();
    const double typeId = count >= 2 ? java::arithmeticNumber(call.arguments[1]) : 0;
    std::optional<std::string> params = count >= 3 ? optionalText(call.arguments[2]) : std::nullopt;
    std::optional<std::string> alias = count >= 4 ? optionalText(call.arguments[3]) : std::nullopt;
    TRY(store.createGameObject(call.receiver, parent, typeId, std::move(params), std::move(alias)));
    return voidValue();
}

// Serves both addNotification overloads. The first four arguments are read unconditionally because
// both signatures have them, and a method name is passed only with the fifth. The type mask is
// cast to uint32 so that every bit survives; for example, -1 becomes 0xFFFFFFFF.
Result<JavaValue> addNotification(GameObjectStore& store, NativeCall& call) {
    const std::size_t count = call.arguments.size();
    TRY(store.addNotification(call.receiver, call.arguments[0],
                              static_cast<std::uint32_t>(intArgument(call.arguments[1])), intArgument(call.arguments[2]),
                              optionalText(call.arguments[3]),
                              count >= 5 ? optionalText(call.arguments[4]) : std::nullopt));
    return voidValue();
}

}  // namespace

// Registers each native on kGameType under its method name and parameter types, so the same name
// with different type lists makes separate overloads. The first registration that fails stops the
// rest.
Result<void> registerGameTypeNatives(NativeRegistry& registry, GameObjectStore& store) {
    // Each registered callback keeps this pointer, so the store has to outlive every call the
    // registry makes through them.
    GameObjectStore* s = &store;
    // Wraps a plain function into a call closure that supplies the store; captureless lambdas
    // convert to the function-pointer parameter.
    auto sync = [&registry, s](std::string_view method, std::vector<std::string_view> types,
                               Result<JavaValue> (*body)(GameObjectStore&, NativeCall&)) {
        return add(registry, kGameType, method, std::move(types), [s, body](NativeCall& call) { return body(*s, call); });
    };
    // The constructor does nothing natively; the game object exists only after
    // createNativeInstance.
    TRY(sync("<init>", {}, [](GameObjectStore&, NativeCall&) -> Result<JavaValue> { return voidValue(); }));
    TRY(sync("createNativeInstance", {}, createNativeInstance));
    TRY(sync("createNativeInstance", {"GameRef"}, createNativeInstance));
    TRY(sync("createNativeInstance", {"GameRef", "int", "String", "String"}, createNativeInstance));
    // Adds bits to the mask without clearing any. For example, a mask of 0b0101 with
    // setEventMask(0b0010) becomes 0b0111. Queued events whose type shares no bit with the mask
    // are dropped at dispatch.
    TRY(sync("setEventMask", {"int"}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        ObjectNode* node = TRY(st.gameObjectOf(call.receiver));
        node->gameObject->eventMask |= intArgument(call.arguments[0]);
        return voidValue();
    }));
    // Clears only the given bits: 0b0111 with clearEventMask(0b0101) leaves 0b0010.
    TRY(sync("clearEventMask", {"int"}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        ObjectNode* node = TRY(st.gameObjectOf(call.receiver));
        node->gameObject->eventMask &= ~intArgument(call.arguments[0]);
        return voidValue();
    }));
    TRY(sync("addNotification", {"GameRef", "int", "int", "String"}, addNotification));
    TRY(sync("addNotification", {"GameRef", "int", "int", "String", "String"}, addNotification));
    // Removes only a subscription whose watched object and exact type mask match.
    TRY(sync("remNotification", {"GameRef", "int"}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        TRY(st.removeNotification(call.receiver, call.arguments[0],
                                  static_cast<std::uint32_t>(intArgument(call.arguments[1]))));
        return voidValue();
    }));
    TRY(sync("registerCallback", {"int"}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        TRY(st.registerCallback(call.receiver, intArgument(call.arguments[0])));
        return voidValue();
    }));
    TRY(sync("unregisterCallback", {"int"}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        TRY(st.unregisterCallback(call.receiver, intArgument(call.arguments[0])));
        return voidValue();
    }));
    TRY(sync("unregisterCallbacks", {}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        TRY(st.unregisterCallbacks(call.receiver));
        return voidValue();
    }));
    // The delay arrives as a float and is passed on as a double, while the second argument is
    // narrowed like every int.
    TRY(sync("addTimer", {"float", "int"}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        TRY(st.addTimer(call.receiver, java::arithmeticNumber(call.arguments[0]), intArgument(call.arguments[1])));
        return voidValue();
    }));
    TRY(sync("removeAllTimers", {}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        TRY(st.removeAllTimers(call.receiver));
        return voidValue();
    }));
    return {};
}

}  // namespace velk::script::object_natives

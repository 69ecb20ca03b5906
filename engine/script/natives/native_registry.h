// The registry of natives: engine functions that answer script methods
// without a Java body, and the constructors and static fields of classes
// that have no source. A native is registered under its class's full name,
// the method name and the parameter type names as script values are
// labelled ("int", "float", "String", "GameRef", "float[]", ...).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/result.h"
#include "engine/script/java/java_host.h"
#include "engine/script/java/java_machine.h"

namespace velk::script {

using java::HostResult;
using java::JavaContext;
using java::JavaValue;
using java::Symbol;

// One call of a native.
struct NativeCall {
    JavaContext& context;  // the machine, the calling thread, and whether it may wait
    // The value the method was called on: an object, a class value for a
    // static call, or for a constructor of a class without source a class
    // value holding the class name.
    const JavaValue& receiver;
    std::span<const JavaValue> arguments;
    Symbol className;  // the class the native is registered under
    Symbol method;
};

// A native answers with a value (a void value for void methods) or an
// error. An asynchronous native may also answer HostResult::suspend() and
// complete the wait later with JavaMachine::resume(call.context.thread, ...).
using NativeFunction = std::function<HostResult(NativeCall& call)>;

// The score of one argument for a declared parameter type, lower is better;
// nothing when the parameter cannot take the argument.
using NativeScorer = std::function<std::optional<int>(Symbol parameterType, const JavaValue& argument)>;

class NativeRegistry {
public:
    struct Entry {
        Symbol className = nullptr;
        Symbol method = nullptr;
        std::vector<Symbol> parameterTypes;
        std::string key;  // "{class}#{method}({type1},{type2},...)"
        NativeFunction function;
        bool asynchronous = false;
    };

    // "Native already registered: {key}" for a second registration of a key,
    // "Invalid native signature" for an empty class, method or type name.
    Result<void> registerNative(std::string_view className, std::string_view method,
                                std::vector<std::string_view> parameterTypes, NativeFunction function);
    Result<void> registerAsync(std::string_view className, std::string_view method,
                               std::vector<std::string_view> parameterTypes, NativeFunction function);
    // "Native field already registered: {class}#{field}".
    Result<void> registerField(std::string_view className, std::string_view field, JavaValue value);

    const JavaValue* getField(Symbol className, Symbol field) const;
    // True when the field is registered and was replaced; only registered
    // fields can be written.
    bool setField(Symbol className, Symbol field, JavaValue value);

    bool hasClass(Symbol className) const;
    // The class registered first under this simple name ("GameRef" names
    // java.util.resource.GameRef), for values labelled with a short type name.
    Symbol classNamed(Symbol simpleName) const;
    // The exact key.
    bool has(Symbol className, Symbol method, std::span<const Symbol> parameterTypes) const;

    // The native that answers a call with these arguments: the exact key of
    // the arguments' type names; else, with a scorer or a null argument, the
    // signature of the same arity with the lowest score sum ("Ambiguous Java
    // native overload: {class}.{method}" on a tie). Nothing when none fits.
    Result<const Entry*> find(Symbol className, Symbol method, std::span<const JavaValue> arguments,
                              const NativeScorer* scorer) const;
    bool canInvoke(Symbol className, Symbol method, std::span<const JavaValue> arguments,
                   const NativeScorer* scorer) const;

    // Calls the native that fits; nothing when none does. A synchronous
    // context refuses an asynchronous native ("Async Java native requires
    // invokeAsync: {class}.{method}"), and a synchronous native that answers
    // "suspend" is an error naming the class and method.
    std::optional<HostResult> invoke(JavaContext& context, Symbol className, Symbol method, const JavaValue& receiver,
                                     std::span<const JavaValue> arguments, const NativeScorer* scorer) const;

    // Calls a native found before (find), with the same checks as invoke.
    HostResult call(JavaContext& context, const Entry& entry, const JavaValue& receiver,
                    std::span<const JavaValue> arguments) const;
    // Grows with every registration (classes, natives and fields may change what a name means).
    std::uint64_t version() const { return version_; }

    // Every registered key, for diagnostics.
    std::vector<std::string> keys() const;

private:
    Result<void> add(std::string_view className, std::string_view method,
                     std::vector<std::string_view> parameterTypes, NativeFunction function, bool asynchronous);

    // (class, method) -> the signatures registered for it, in registration order.
    struct MethodKey {
        Symbol className;
        Symbol method;
        friend bool operator==(const MethodKey&, const MethodKey&) = default;
    };
    struct MethodKeyHash {
        std::size_t operator()(const MethodKey& key) const {
            return std::hash<const void*>()(key.className) * 31 + std::hash<const void*>()(key.method);
        }
    };
    std::unordered_map<MethodKey, std::vector<Entry>, MethodKeyHash> entries_;
    std::unordered_map<MethodKey, JavaValue, MethodKeyHash> fields_;  // (class, field)
    std::unordered_map<Symbol, int> classes_;                        // class -> natives and fields registered
    std::unordered_map<Symbol, Symbol> simpleNames_;                 // simple name -> first class registered
    std::uint64_t version_ = 0;
    void addClass(Symbol className);
};

}  // namespace velk::script

// What the machine asks of its host (the class runtime): everything about
// classes, objects, fields and calls.
//
// A callback that needs to run script code (a source method, a constructor,
// field initializers) does not call back into the machine: it answers
// "invoke this method", optionally with a continuation that receives the
// method's result and answers again. A callback that must wait (a native
// that loads, sleeps or waits for another script) answers "suspend" and
// later completes the wait with JavaMachine::resume. So a script call never
// recurses in C++, and a waiting thread costs nothing but its frames.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "engine/base/result.h"
#include "engine/script/java/java_executable.h"

namespace velk::java {

class JavaMachine;
class HostResult;

using JavaThreadId = std::uint64_t;

// The invocation a callback serves.
struct JavaContext {
    JavaMachine& machine;
    JavaThreadId thread;  // the thread to resume after a wait
    bool asynchronous;    // false: the callback must finish without waiting
};

// Receives the result (or the failure) of a method a callback asked to
// invoke, and answers what happens next.
using HostContinuation = std::function<HostResult(Result<JavaValue>)>;

class HostResult {
public:
    enum class Kind : std::uint8_t { Value, Error, Invoke, Suspend };

    static HostResult value(JavaValue v) {
        HostResult r(Kind::Value);
        r.value_ = std::move(v);
        return r;
    }
    static HostResult error(Error e) {
        HostResult r(Kind::Error);
        r.error_ = std::move(e);
        return r;
    }
    static HostResult from(Result<JavaValue> result) {
        return result ? value(std::move(*result)) : error(std::move(result).error());
    }
    // Runs `method` on `receiver` with the arguments of the call being
    // answered; the method's result answers the call.
    static HostResult invoke(const ExecutableMethod& method, JavaValue receiver) {
        HostResult r(Kind::Invoke);
        r.method_ = &method;
        r.value_ = std::move(receiver);
        return r;
    }
    // Runs `method` with the given arguments; `then` (when set) receives its
    // result and answers the call.
    static HostResult invoke(const ExecutableMethod& method, JavaValue receiver, std::vector<JavaValue> arguments,
                             HostContinuation then = {}) {
        HostResult r(Kind::Invoke);
        r.method_ = &method;
        r.value_ = std::move(receiver);
        r.arguments_ = std::move(arguments);
        r.hasArguments_ = true;
        r.then_ = std::move(then);
        return r;
    }
    // As invoke with the call's own arguments, continuing with `then`.
    static HostResult invokeThen(const ExecutableMethod& method, JavaValue receiver, HostContinuation then) {
        HostResult r = invoke(method, std::move(receiver));
        r.then_ = std::move(then);
        return r;
    }
    // The thread waits; JavaMachine::resume completes the wait.
    static HostResult suspend() { return HostResult(Kind::Suspend); }

    Kind kind() const { return kind_; }
    JavaValue& payload() { return value_; }  // the value, or the receiver of an invoke
    Error& failure() { return *error_; }
    const Error& failure() const { return *error_; }
    const ExecutableMethod* method() const { return method_; }
    bool hasArguments() const { return hasArguments_; }
    std::vector<JavaValue>& arguments() { return arguments_; }
    HostContinuation& then() { return then_; }

private:
    explicit HostResult(Kind kind) : kind_(kind) {}

    Kind kind_;
    bool hasArguments_ = false;
    JavaValue value_;
    std::optional<Error> error_;
    const ExecutableMethod* method_ = nullptr;
    std::vector<JavaValue> arguments_;
    HostContinuation then_;
};

// Runs `next` with the value `first` ends with (after any method it invokes
// and any continuation of it); failures pass through. For hosts that answer
// with a sequence of script runs (a constructor: parent constructor, field
// initializers, body). A `first` that suspends cannot be continued this way.
HostResult andThen(HostResult first, std::function<HostResult(JavaValue)> next);
// As andThen, with `next` also receiving the failure.
HostResult whenDone(HostResult first, std::function<HostResult(Result<JavaValue>)> next);

// One call instruction's cache. A host whose lookup for a call is pure
// dispatch may set `receiverClass` and `method`: later calls at this site
// whose receiver has that class (an object's class name, or a class value's
// name) then run `method` without asking the host.
//
// A choice that also depended on the arguments (an overload among several,
// a native) is kept keyed by them: it holds for later calls whose arguments
// are plain numbers of the same types, as long as the host's
// namesGeneration() is still `generation`. A kept native (`native`, the
// host's own record of it) is called through JavaHost::callKept.
//
// A bare name read keeps the class it named the same way: when the host's
// field lookup failed and the name turned out to be a class, later reads at
// this site with a receiver of the same class give `className` at once, as
// long as the host's namesGeneration() is still `generation`.
struct JavaCallSite {
    static constexpr std::size_t kMaxKeyedArguments = 4;

    Symbol receiverClass = nullptr;
    const ExecutableMethod* method = nullptr;
    Symbol className = nullptr;
    std::uint64_t generation = 0;
    const void* native = nullptr;
    bool keyed = false;
    std::uint8_t argumentCount = 0;
    Symbol argumentTypes[kMaxKeyedArguments] = {};

    // Whether a choice for these arguments can be kept: every one a plain
    // number (no literal mark), whose type alone decides an overload.
    static bool keyable(std::span<const JavaValue> arguments) {
        if (arguments.size() > kMaxKeyedArguments) return false;
        for (const JavaValue& argument : arguments) {
            if (!argument.isNumber() || argument.numericLiteral() || argument.type()->typeClass == TypeClass::Other ||
                argument.type()->typeClass == TypeClass::String) {
                return false;
            }
        }
        return true;
    }
    // Keeps the argument types of a choice (the arguments must be keyable).
    void keyBy(std::span<const JavaValue> arguments, std::uint64_t names) {
        keyed = true;
        generation = names;
        argumentCount = std::uint8_t(arguments.size());
        for (std::size_t i = 0; i < arguments.size(); ++i) argumentTypes[i] = arguments[i].type();
    }
    // Whether a keyed choice holds for these arguments.
    bool fits(std::span<const JavaValue> arguments, std::uint64_t names) const {
        if (names != generation || arguments.size() != argumentCount) return false;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            const JavaValue& argument = arguments[i];
            if (argument.type() != argumentTypes[i] || !argument.isNumber() || argument.numericLiteral()) return false;
        }
        return true;
    }
    void forget() { *this = JavaCallSite{}; }
};

enum class ChainKind : std::uint8_t { This, Super };

class JavaHost {
public:
    virtual ~JavaHost() = default;

    // A field of an object or class value ("Missing Java field ..." when
    // there is none: the machine then tries `global` for a bare name).
    // Reads and writes of a member whose object (a JavaObject payload)
    // already holds an entry of that name are answered by the machine from
    // the entry, a write coercing to the entry's type; only the rest reach
    // `get` and `set`.
    virtual HostResult get(JavaContext& context, const JavaValue& target, Symbol name) = 0;
    virtual Result<void> set(const JavaValue& target, Symbol name, JavaValue value) = 0;
    // A class name used as a value.
    virtual HostResult global(JavaContext& context, Symbol name) = 0;
    virtual HostResult construct(JavaContext& context, Symbol typeName, std::span<const JavaValue> arguments) = 0;
    // this(...) or super(...) inside a constructor of `owner`.
    virtual HostResult constructorCall(JavaContext& context, const JavaValue& receiver, Symbol owner, ChainKind kind,
                                       std::span<const JavaValue> arguments) = 0;
    // `startClass` is null unless the call names where lookup starts (super.m()).
    virtual HostResult call(JavaContext& context, const JavaValue& receiver, Symbol name,
                            std::span<const JavaValue> arguments, Symbol startClass, JavaCallSite& site) = 0;
    virtual std::optional<Symbol> parent(Symbol className) = 0;
    virtual bool isInstance(const JavaValue& value, Symbol typeName) = 0;
    // Calls the native a call site keeps (JavaCallSite::native), as `call`
    // would have for the same receiver class and argument types.
    virtual HostResult callKept(JavaContext& context, const JavaValue& receiver, Symbol name,
                                std::span<const JavaValue> arguments, JavaCallSite& site) {
        return call(context, receiver, name, arguments, nullptr, site);
    }
    // Whether the callbacks can serve asynchronous invocations.
    virtual bool supportsAsync() const = 0;
    // Changes whenever what a bare name means may have changed (classes
    // loaded, natives registered). 0: bare names are never kept at a site.
    virtual std::uint64_t namesGeneration() const { return 0; }
};

}  // namespace velk::java

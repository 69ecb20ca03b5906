/*
 * Registers the java.lang.Object and java.lang.Thread natives on one shared ScriptThreads, which
 * every monitor and thread closure captures. Natives that wait are registered async and return
 * Suspend once ScriptThreads accepts the wait, or the wait's error otherwise. Every native except
 * Object.toString and a class-receiver sleep first requires a receiver with a structured cell.
 * toString numbers cells through a counter shared by its closure. registerObjectNatives creates
 * the ScriptThreads, registers both groups and then adds a disposer to the environment.
 */
#include "engine/script/natives/object_natives.h"

#include <format>
#include <memory>

#include "engine/script/natives/script_threads.h"

namespace velk::script {

namespace {

constexpr std::string_view kObject = "java.lang.Object";
constexpr std::string_view kThread = "java.lang.Thread";

HostResult voidResult() { return HostResult::value(JavaValue::voidValue()); }
HostResult failure(const char* message) { return HostResult::error(Error(message)); }

// Suspends the caller when `waiting` succeeded.
HostResult suspendUnless(Result<void> waiting) {
    if (!waiting) return HostResult::error(std::move(waiting).error());
    return HostResult::suspend();
}

// The waiter is built from the calling context's machine and thread.
ScriptWaiter waiterOf(const NativeCall& call) { return ScriptWaiter{&call.context.machine, call.context.thread}; }

// "{class}@{serial in hex}" for a structured payload, which gets its serial
// on the first call; the type name for anything else.
JavaValue describe(const JavaValue& value, std::uint32_t& lastSerial) {
    java::Cell* cell = structuredCell(value);
    // A value with no type reads as "Object".
    const std::string typeName = value.type() ? value.type()->text : "Object";
    if (!cell) return JavaValue::text(typeName);
    // A serial of 0 means none has been given yet; the serial is stored in the cell, so the same
    // payload prints the same serial on every later call.
    if (cell->serial == 0) cell->serial = ++lastSerial;
    const java::JavaObject* object = value.object();
    // Serials print in lower-case hex, so serial 26 prints as "1a".
    return JavaValue::text(std::format("{}@{:x}", object ? object->className->text : typeName, cell->serial));
}

Result<void> registerObject(NativeRegistry& registry, const std::shared_ptr<ScriptThreads>& threads) {
    // The counter lives in a shared_ptr so the toString closure keeps it alive; each call to
    // registerObject starts a fresh count at 0.
    auto serials = std::make_shared<std::uint32_t>(0);
    TRY(registry.registerNative(kObject, "toString", {}, [serials](NativeCall& call) {
        return HostResult::value(describe(call.receiver, *serials));
    }));
    // Registered as async, so a synchronous caller is refused by the registry before this body
    // runs.
    TRY(registry.registerAsync(kObject, "wait", {}, [threads](NativeCall& call) {
        // Values without a cell, such as numbers, texts, nulls and class values, have no monitor.
        if (!structuredCell(call.receiver)) return failure("Java Object monitor unavailable");
        return suspendUnless(threads->wait(call.receiver, waiterOf(call), false));
    }));
    TRY(registry.registerNative(kObject, "notify", {}, [threads](NativeCall& call) {
        if (!structuredCell(call.receiver)) return failure("Java Object monitor unavailable");
        threads->notify(call.receiver);
        return voidResult();
    }));
    TRY(registry.registerNative(kObject, "notifyAll", {}, [threads](NativeCall& call) {
        if (!structuredCell(call.receiver)) return failure("Java Object monitor unavailable");
        threads->notifyAll(call.receiver);
        return voidResult();
    }));
    return {};
}

Result<void> registerThread(NativeRegistry& registry, const std::shared_ptr<ScriptThreads>& threads) {
    // Every thread native but the static sleep needs a thread object.
    using Body = std::function<HostResult(NativeCall&, ScriptThreads::ThreadState&)>;
    // Wraps a body so that every such native first refuses a receiver without a cell, then passes
    // it the thread state that threads->state returns for that receiver.
    auto onThread = [threads](Body body) {
        return [threads, body = std::move(body)](NativeCall& call) {
            if (!structuredCell(call.receiver)) return failure("Java Thread receiver unavailable");
            return body(call, threads->state(call.receiver));
        };
    };
    // Registers a synchronous Thread native with the receiver check applied.
    auto add = [&](std::string_view method, std::vector<std::string_view> types, Body body) {
        return registry.registerNative(kThread, method, std::move(types), onThread(std::move(body)));
    };

    // The state is created on first use; init only makes sure it exists.
    TRY(add("init", {"String"}, [](NativeCall&, ScriptThreads::ThreadState&) { return voidResult(); }));
    TRY(add("start", {}, [threads](NativeCall& call, ScriptThreads::ThreadState&) {
        // A failure from ScriptThreads::start is passed on as the native's error.
        if (auto started = threads->start(call.receiver); !started) return HostResult::error(started.error());
        return voidResult();
    }));
    TRY(add("stop", {}, [threads](NativeCall& call, ScriptThreads::ThreadState&) {
        threads->stop(call.receiver);
        return voidResult();
    }));
    TRY(add("isAlive", {}, [](NativeCall&, ScriptThreads::ThreadState& state) {
        return HostResult::value(JavaValue::integer(state.alive ? 1 : 0));
    }));
    TRY(add("getPriority", {}, [](NativeCall&, ScriptThreads::ThreadState& state) {
        return HostResult::value(JavaValue::integer(state.priority));
    }));
    TRY(add("setPriority", {"int"}, [](NativeCall& call, ScriptThreads::ThreadState& state) {
        // The argument is converted with arithmeticNumber and then toInt32, and negative values
        // are kept.
        state.priority = java::toInt32(java::arithmeticNumber(call.arguments[0]));
        return voidResult();
    }));
    TRY(add("setDaemon", {"int"}, [](NativeCall& call, ScriptThreads::ThreadState& state) {
        // Any truthy argument sets daemon.
        state.daemon = java::truth(call.arguments[0]);
        return voidResult();
    }));
    TRY(add("notify", {}, [threads](NativeCall& call, ScriptThreads::ThreadState&) {
        threads->notify(call.receiver);
        return voidResult();
    }));
    // Thread.wait passes true where Object.wait passes false, and a stopped thread is refused
    // before it can wait.
    TRY(registry.registerAsync(kThread, "wait", {},
                               onThread([threads](NativeCall& call, ScriptThreads::ThreadState& state) {
                                   if (state.stopped) return failure("Java thread stopped");
                                   return suspendUnless(threads->wait(call.receiver, waiterOf(call), true));
                               })));
    // sleep is also called statically, on the class: that sleep belongs to
    // no thread object.
    TRY(registry.registerAsync(kThread, "sleep", {"float"}, [threads](NativeCall& call) {
        // Like every Thread native, sleep is matched only through its single float parameter.
        const double milliseconds = java::arithmeticNumber(call.arguments[0]);
        // The class check comes first because a class value has no cell; a static sleep passes
        // nullptr instead of a thread.
        if (call.receiver.className()) return suspendUnless(threads->sleep(nullptr, milliseconds, waiterOf(call)));
        if (!structuredCell(call.receiver)) return failure("Java Thread receiver unavailable");
        return suspendUnless(threads->sleep(&call.receiver, milliseconds, waiterOf(call)));
    }));
    return {};
}

}  // namespace

// Both groups share one ScriptThreads. If either registration fails, TRY returns early and no
// disposer is added.
Result<void> registerObjectNatives(NativeRegistry& registry, NativeEnvironment& environment) {
    std::shared_ptr<ScriptThreads> threads = ScriptThreads::create(environment);
    TRY(registerObject(registry, threads));
    TRY(registerThread(registry, threads));
    // The disposer holds a shared_ptr, so the ScriptThreads lives at least as long as the disposer
    // list keeps it.
    environment.disposers.push_back([threads] { threads->dispose(); });
    return {};
}

}  // namespace velk::script

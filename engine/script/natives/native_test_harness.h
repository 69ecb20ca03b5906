// For the natives' tests: a registry with an environment whose console is
// recorded and whose clock is a timer queue, a machine to call through, and
// a small script host whose calls on a class's simple name reach the
// registry under that class's full name.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/script/java/java_simple_host.h"
#include "engine/script/natives/native_environment.h"
#include "engine/script/natives/native_registry.h"
#include "engine/script/natives/timer_queue.h"

namespace velk::script::testing {

struct ReportLine {
    std::string level;
    std::string message;
    friend bool operator==(const ReportLine&, const ReportLine&) = default;
};

class NativeHarness {
public:
    NativeHarness() {
        environment.timers = &timers;
        environment.report = [this](std::string_view level, std::string message) {
            reports.push_back(ReportLine{std::string(level), std::move(message)});
        };
    }

    // A static call (the receiver is the class value); "no native" when none fits.
    Result<JavaValue> call(std::string_view className, std::string_view method, std::vector<JavaValue> arguments,
                           bool asynchronous = false) {
        return callOn(JavaValue::classValue(java::intern(className)), className, method, std::move(arguments),
                      asynchronous);
    }
    Result<JavaValue> callOn(const JavaValue& receiver, std::string_view className, std::string_view method,
                             std::vector<JavaValue> arguments, bool asynchronous = false) {
        java::JavaContext context{host.machine(), 0, asynchronous};
        std::optional<HostResult> result = natives.invoke(context, java::intern(className), java::intern(method),
                                                          receiver, arguments, scorer ? &scorer : nullptr);
        if (!result) return fail("no native");
        switch (result->kind()) {
            case HostResult::Kind::Value: return std::move(result->payload());
            case HostResult::Kind::Error: return std::unexpected(std::move(result->failure()));
            case HostResult::Kind::Suspend: return fail("suspended");
            case HostResult::Kind::Invoke: return fail("invoke");
        }
        return fail("?");
    }

    // Makes calls of scripts on `simpleName` reach the registry's natives of `fullName`.
    void forward(std::string_view simpleName, std::string_view fullName, std::vector<std::string_view> methods) {
        for (std::string_view method : methods) {
            const Symbol className = java::intern(fullName);
            const Symbol name = java::intern(method);
            host.registerNative(simpleName, method,
                                [this, className, name](java::JavaContext& context, const JavaValue& receiver,
                                                        std::span<const JavaValue> arguments) {
                                    std::optional<HostResult> result =
                                        natives.invoke(context, className, name, receiver, arguments, nullptr);
                                    return result ? std::move(*result)
                                                  : HostResult::error(Error("Java method/native missing"));
                                });
        }
    }

    java::SimpleJavaHost host;
    // The overload scores the class runtime would give, when a test needs them.
    NativeScorer scorer;
    TimerQueue timers;
    NativeEnvironment environment;
    NativeRegistry natives;
    std::vector<ReportLine> reports;
};

// The value as a test compares it: "{type} {text}" or "error: {message}".
inline std::string describe(const Result<JavaValue>& result) {
    if (!result) return "error: " + result.error().message();
    if (result->isNull()) return result->type()->text + " null";
    return result->type()->text + " " + java::concatText(*result);
}

}  // namespace velk::script::testing

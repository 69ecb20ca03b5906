/*
 * Exercises the Object and Thread natives through a small script whose Thread and Lock classes
 * forward their calls to the registry. The script's threads run as asynchronous invocations of one
 * machine, driven by a timer queue that the tests advance and run by hand. Main's statics hold the
 * current worker, thread, locks and an order counter; each woken caller appends its digit to that
 * counter, so wake order can be read as a number. Helpers run Main's methods synchronously or
 * start them asynchronously, and call registry natives directly when a test needs a receiver the
 * script cannot make. The tests cover toString serials, notify order, receiver checks, start and
 * stop, sleep timing, failure reports and disposal.
 */
#include "engine/script/natives/object_natives.h"

#include <gtest/gtest.h>

#include <format>

#include "engine/script/java/java_simple_host.h"
#include "engine/script/natives/script_threads.h"

namespace velk::script {
namespace {

using java::intern;
using java::JavaObject;

// Scripts for the thread and monitor tests. Thread and Lock stand in for
// the game's classes: the harness forwards their natives to the registry's
// java.lang.Thread and java.lang.Object natives.
constexpr std::string_view kScript = R"(
class Thread {
    Object target;
    Thread(Object t) { target = t; init("worker"); }
}
class Lock { int unused; }
class Worker {
    int phase;
    int runs;
    int mode;
    Thread self;
    void run() {
        runs++;
        phase = 1;
        if (mode == 1) { self.sleep(1000.0); }
        if (mode == 2) { self.wait(); }
        if (mode == 3) { int zero = 0; phase = 1 / zero; }
        phase = 2;
    }
}
class Main {
    static Worker worker;
    static Thread thread;
    static int seenInLoop;
    static int order;
    static Lock lock = new Lock();
    static Lock other = new Lock();
    static void make(int mode) { worker = new Worker(); worker.mode = mode; thread = new Thread(worker); worker.self = thread; }
    static void startAndLoop() { make(0); thread.start(); int i = 0; while (i < 10000) { i++; } seenInLoop = worker.phase; }
    static void startAndSleep() { make(0); thread.start(); Thread.sleep(0.0); seenInLoop = worker.phase; }
    static void startThread(int mode) { make(mode); thread.start(); }
    static void startAgain() { thread.start(); }
    static void stopThread() { thread.stop(); }
    static void notifyThread() { thread.notify(); }
    static int phase() { return worker.phase; }
    static int runs() { return worker.runs; }
    static int alive() { return thread.isAlive(); }
    static Thread current() { return thread; }
    static int getOrder() { return order; }
    static int getSeen() { return seenInLoop; }
    static void waitOn(int id) { lock.wait(); order = order * 10 + id; }
    static void waitSync() { lock.wait(); }
    static void notifyOne() { lock.notify(); }
    static void notifyEvery() { lock.notifyAll(); }
    static void notifyOther() { other.notifyAll(); }
    static void sleepFor(float ms, int id) { Thread.sleep(ms); order = order * 10 + id; }
}
)";

// A script host whose Thread and Lock natives are the registry's, with an
// environment whose callAsync runs a script method in a new asynchronous
// invocation of the same machine.
struct Harness {
    // Declared before the environment, which keeps a pointer to it, so the timers are destroyed
    // after the environment.
    TimerQueue timers;
    NativeEnvironment environment;
    NativeRegistry registry;
    java::SimpleJavaHost host;
    std::vector<std::pair<std::string, std::string>> reports;

    // The environment hooks are set before registerObjectNatives creates ScriptThreads from the
    // environment, and the script is loaded before any forwarding.
    Harness() {
        environment.timers = &timers;
        environment.report = [this](std::string_view level, std::string message) {
            reports.emplace_back(std::string(level), std::move(message));
        };
        // Runs a method of the receiver's script class as a new asynchronous invocation; both
        // failure paths report through done instead of returning an error.
        environment.callAsync = [this](const JavaValue& receiver, std::string_view method,
                                       std::vector<JavaValue> arguments, java::JavaMachine::Completion done) {
            const java::ExecutableMethod* target = findMethod(receiver, method, arguments.size());
            if (!target) {
                done(fail(std::format("Java method/native missing: {}", method)));
                return;
            }
            if (auto started = host.machine().invokeAsync(*target, receiver, std::move(arguments), done); !started) {
                done(std::unexpected(started.error()));
            }
        };
        MUST(registerObjectNatives(registry, environment));
        MUST(host.load(kScript));
        // These are the Thread natives registered on java.lang.Thread; Lock reaches the four
        // Object natives.
        for (const char* method : {"init", "start", "stop", "isAlive", "getPriority", "setPriority", "setDaemon",
                                   "wait", "notify", "sleep"}) {
            forward("Thread", method, "java.lang.Thread");
        }
        for (const char* method : {"wait", "notify", "notifyAll", "toString"}) forward("Lock", method, "java.lang.Object");
    }

    // Only object receivers have a script class; methods are matched by name and argument count.
    const java::ExecutableMethod* findMethod(const JavaValue& receiver, std::string_view method, std::size_t count) {
        const JavaObject* object = receiver.object();
        if (!object) return nullptr;
        const java::ExecutableClass* owner = host.findClass(object->className->text);
        return owner ? owner->findMethod(intern(method), count) : nullptr;
    }

    void forward(std::string_view simpleClass, std::string_view method, std::string_view nativeClass) {
        const Symbol className = intern(nativeClass);
        const Symbol name = intern(method);
        host.registerNative(simpleClass, method,
                            [this, className, name](java::JavaContext& context, const JavaValue& receiver,
                                                    std::span<const JavaValue> arguments) {
                                // One scorer, created on first use, serves every forwarded call.
                                static const NativeScorer scorer = numericScorer();
                                std::optional<HostResult> answer =
                                    registry.invoke(context, className, name, receiver, arguments, &scorer);
                                // A call that no native fits becomes an error for the script.
                                if (!answer) return HostResult::error(Error("no native"));
                                return std::move(*answer);
                            });
    }

    // Numbers fit any numeric parameter, null any reference parameter.
    static NativeScorer numericScorer() {
        // For example, an int argument to sleep(float) scores 1, and a null argument to a
        // reference parameter scores 5.
        return [](Symbol parameter, const JavaValue& argument) -> std::optional<int> {
            if (argument.type() == parameter) return 0;
            const bool numericParameter = parameter->typeClass == java::TypeClass::Int ||
                                          parameter->typeClass == java::TypeClass::Float;
            if (argument.isNumber() && numericParameter) return 1;
            if (argument.isNull() && !numericParameter) return 5;
            return std::nullopt;
        };
    }

    // Starts Main.method asynchronously; its outcome lands in `outcome`.
    void startAsync(std::string_view method, std::vector<JavaValue> arguments,
                    std::optional<Result<JavaValue>>* outcome = nullptr) {
        // Main's method is looked up by name and argument count; ASSERT can only end this void
        // helper, not the calling test.
        const java::ExecutableMethod* target = host.findClass("Main")->findMethod(intern(method), arguments.size());
        ASSERT_NE(target, nullptr) << method;
        auto started = host.machine().invokeAsync(*target, JavaValue::classValue(intern("Main")),
                                                  std::move(arguments), [outcome](Result<JavaValue> result) {
                                                      if (outcome) *outcome = std::move(result);
                                                  });
        ASSERT_TRUE(started) << started.error().message();
    }

    // Runs a static method synchronously; -1 marks a failure already recorded by EXPECT.
    std::int32_t integer(std::string_view method) {
        Result<JavaValue> value = host.runStatic("Main", method);
        EXPECT_TRUE(value) << value.error().message();
        return value ? static_cast<std::int32_t>(value->number()) : -1;
    }
    void run(std::string_view method, std::vector<JavaValue> arguments = {}) {
        Result<JavaValue> value = host.runStatic("Main", method, std::move(arguments));
        ASSERT_TRUE(value) << method << ": " << value.error().message();
    }
    // Main.current returns whichever thread make stored last.
    JavaValue thread() { return MUST(host.runStatic("Main", "current")); }

    // Calls a native of the registry directly, as asynchronous code would.
    std::string call(std::string_view className, std::string_view method, const JavaValue& receiver,
                     std::vector<JavaValue> arguments = {}, bool asynchronous = true) {
        // By default the context is asynchronous, so async natives run directly, and with no
        // scorer only exact keys and the null rule apply.
        java::JavaContext context{host.machine(), 0, asynchronous};
        std::optional<HostResult> answer =
            registry.invoke(context, intern(className), intern(method), receiver, arguments, nullptr);
        if (!answer) return "none";
        switch (answer->kind()) {
            case HostResult::Kind::Value:
                // Non-text values print as numbers, so 1 and 0 read as "1" and "0".
                return answer->payload().isText() ? answer->payload().text()
                                                  : std::format("{}", answer->payload().number());
            case HostResult::Kind::Error: return "error: " + answer->failure().message();
            case HostResult::Kind::Suspend: return "suspend";
            case HostResult::Kind::Invoke: return "invoke";
        }
        return "?";
    }

    void dispose() {
        // Runs every disposer in the environment, here the one added by registerObjectNatives.
        for (auto& disposer : environment.disposers) disposer();
    }
};

// Builds an object value directly, without running a script constructor.
JavaValue newObject(std::string_view className) { return JavaValue::object(new JavaObject(intern(className))); }

TEST(ObjectNatives, ToStringNumbersEachPayloadOnItsFirstCall) {
    Harness h;
    const JavaValue a = newObject("java.game.Car");
    const JavaValue b = newObject("java.game.Car");
    JavaValue array = JavaValue::cell(intern("int[]"), java::PayloadKind::Array, new java::JavaArray);
    struct Step {
        JavaValue value;
        const char* expected;
    };
    // Serials follow the order of first description: a gets 1, b gets 2 and the array gets 3,
    // while the number, text, null and class values take none.
    const Step steps[] = {
        {a, "java.game.Car@1"},
        {b, "java.game.Car@2"},
        {a, "java.game.Car@1"},  // the same payload keeps its serial
        {array, "int[]@3"},
        {JavaValue::integer(5), "int"},
        {JavaValue::floating(1.5f), "float"},
        {JavaValue::text("abc"), "String"},
        {JavaValue::null(intern("Object")), "Object"},
        {JavaValue::null(intern("Car")), "Car"},
        {JavaValue::classValue(intern("java.lang.Math")), "class"},
        {b, "java.game.Car@2"},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(h.call("java.lang.Object", "toString", step.value, {}, false), step.expected) << step.expected;
    }
    // Serials print in lower-case hexadecimal.
    std::vector<JavaValue> more;
    // These 24 objects take serials 4 through 27 in turn, so more[serial - 4] holds each serial.
    for (int serial = 4; serial <= 27; ++serial) {
        more.push_back(newObject("Pad"));
        h.call("java.lang.Object", "toString", more.back(), {}, false);
    }
    // Decimal 10 prints as "a", 16 as "10" and 27 as "1b".
    const std::pair<int, const char*> hex[] = {{9, "Pad@9"}, {10, "Pad@a"}, {15, "Pad@f"}, {16, "Pad@10"},
                                               {27, "Pad@1b"}};
    for (const auto& [serial, expected] : hex) {
        EXPECT_EQ(h.call("java.lang.Object", "toString", more[serial - 4], {}, false), expected);
    }
}

TEST(ObjectNatives, NotifyWakesTheLongestWaiterAndNotifyAllEveryWaiter) {
    struct Case {
        const char* name;
        std::vector<const char*> operations;
        std::vector<int> orders;  // Main.order after each operation
    };
    // Waiters 1, 2 and 3 block in that order. Each notify wakes the longest waiter, so order grows
    // 1, 12, 123, and a fourth notify finds nobody. notifyOther signals a different Lock.
    const Case cases[] = {
        {"notify one by one", {"notifyOne", "notifyOne", "notifyOne", "notifyOne"}, {1, 12, 123, 123}},
        {"notifyAll", {"notifyEvery"}, {123}},
        {"notify then notifyAll", {"notifyOne", "notifyEvery"}, {1, 123}},
        {"another monitor wakes nobody", {"notifyOther", "notifyOne"}, {0, 1}},
    };
    for (const Case& c : cases) {
        Harness h;
        // A fresh harness for each case, so order and the waiters start over.
        for (int id = 1; id <= 3; ++id) h.startAsync("waitOn", {JavaValue::integer(id)});
        // All three waitOn calls are suspended in lock.wait.
        ASSERT_EQ(h.host.machine().waitingThreads(), 3u) << c.name;
        for (std::size_t i = 0; i < c.operations.size(); ++i) {
            h.run(c.operations[i]);
            // The woken waiter has already appended its id by the time run returns.
            EXPECT_EQ(h.integer("getOrder"), c.orders[i]) << c.name << " after " << c.operations[i];
        }
    }
}

TEST(ObjectNatives, ReceiversWithoutIdentityHaveNoMonitorOrThread) {
    Harness h;
    // None of these has a cell, whether number, text, null or class value.
    const JavaValue receivers[] = {JavaValue::integer(3), JavaValue::text("lock"), JavaValue::null(intern("Object")),
                                   JavaValue::classValue(intern("java.lang.Object"))};
    for (const JavaValue& receiver : receivers) {
        for (const char* method : {"wait", "notify", "notifyAll"}) {
            EXPECT_EQ(h.call("java.lang.Object", method, receiver), "error: Java Object monitor unavailable")
                << method;
        }
        // The Thread natives refuse through the receiver check before any other rule; h.call is
        // asynchronous, so even wait gets the receiver error.
        for (const char* method : {"start", "stop", "isAlive", "getPriority", "wait", "notify"}) {
            EXPECT_EQ(h.call("java.lang.Thread", method, receiver), "error: Java Thread receiver unavailable")
                << method;
        }
    }
    // sleep is static on the class, so only values that are neither a class
    // nor a thread object are refused.
    EXPECT_EQ(h.call("java.lang.Thread", "sleep", JavaValue::integer(3), {JavaValue::floating(1)}),
              "error: Java Thread receiver unavailable");
    // A class receiver is a static sleep and suspends.
    EXPECT_EQ(h.call("java.lang.Thread", "sleep", JavaValue::classValue(intern("java.lang.Thread")),
                     {JavaValue::floating(1)}),
              "suspend");
    // Waiting needs an asynchronous invocation.
    Result<JavaValue> synchronous = h.host.runStatic("Main", "waitSync");
    ASSERT_FALSE(synchronous);
    EXPECT_TRUE(synchronous.error().message().ends_with("Async Java native requires invokeAsync: java.lang.Object.wait"))
        << synchronous.error().message();
}

TEST(ObjectNatives, AStartedThreadWaitsUntilItsStarterYieldsOrEnds) {
    struct Case {
        const char* starter;
        int seenByStarter;  // the worker's phase the starter saw after starting it
    };
    // start marks the thread alive right away but only schedules run on the timer queue.
    const Case cases[] = {
        // Loops without waiting: the thread runs only at the next timer run,
        // after the starter has ended.
        {"startAndLoop", 0},
        // Sleeps: the thread's run was scheduled first, so it runs to its end
        // before the starter wakes.
        {"startAndSleep", 2},
    };
    for (const Case& c : cases) {
        Harness h;
        std::optional<Result<JavaValue>> outcome;
        h.startAsync(c.starter, {}, &outcome);
        // Before the timers run, run has not begun, but the thread already counts as alive.
        EXPECT_EQ(h.integer("phase"), 0) << c.starter;
        EXPECT_EQ(h.integer("alive"), 1) << c.starter;
        // One pass runs the scheduled run and, for the sleeping starter, the wake-up as well.
        h.timers.runDue();
        // The starter's invocation has completed successfully.
        ASSERT_TRUE(outcome && *outcome) << c.starter;
        EXPECT_EQ(h.integer("getSeen"), c.seenByStarter) << c.starter;
        EXPECT_EQ(h.integer("phase"), 2) << c.starter;
        EXPECT_EQ(h.integer("alive"), 0) << c.starter;
        EXPECT_TRUE(h.reports.empty()) << c.starter;
    }
}

TEST(ObjectNatives, StartRunsOnlyThreadsThatAreNeitherAliveNorStopped) {
    Harness h;
    h.run("startThread", {JavaValue::integer(0)});
    // A second start while the thread is alive schedules nothing.
    h.run("startAgain");  // alive: nothing
    h.timers.runDue();
    EXPECT_EQ(h.integer("runs"), 1);
    EXPECT_EQ(h.integer("alive"), 0);
    // A thread that has ended can be started again.
    h.run("startAgain");  // ended, so it runs again
    EXPECT_EQ(h.integer("alive"), 1);
    h.timers.runDue();
    EXPECT_EQ(h.integer("runs"), 2);
    // After stop, start never runs the thread again.
    h.run("stopThread");
    h.run("startAgain");  // stopped: never again
    EXPECT_EQ(h.integer("alive"), 0);
    // The refused start queued no timer.
    EXPECT_TRUE(h.timers.empty());
    h.timers.runDue();
    EXPECT_EQ(h.integer("runs"), 2);
}

TEST(ObjectNatives, ThreadWaitEndsAtNotifyAndThreadSleepAtItsTime) {
    struct Case {
        int mode;
        double before;         // the clock at which the thread still waits
        double at;             // the clock at which it goes on
        const char* poke;      // what wakes it, besides the clock
    };
    // Mode 1 sleeps 1000 ms, so at 999 it still sleeps and at 1000 it goes on. Mode 2 waits: the
    // clock at 5000 alone does not end the wait, only notifyThread does.
    const Case cases[] = {{1, 999, 1000, nullptr}, {2, 5000, 5000, "notifyThread"}};
    for (const Case& c : cases) {
        Harness h;
        h.run("startThread", {JavaValue::integer(c.mode)});
        // The first pass runs run() up to its sleep or wait, leaving phase at 1.
        h.timers.runDue();
        h.timers.advanceTo(c.before);
        h.timers.runDue();
        EXPECT_EQ(h.integer("phase"), 1) << c.mode;
        EXPECT_EQ(h.integer("alive"), 1) << c.mode;
        h.timers.advanceTo(c.at);
        h.timers.runDue();
        if (c.poke) h.run(c.poke);
        EXPECT_EQ(h.integer("phase"), 2) << c.mode;
        EXPECT_EQ(h.integer("alive"), 0) << c.mode;
        EXPECT_TRUE(h.reports.empty()) << c.mode;
    }
}

TEST(ObjectNatives, StopFailsThePendingSleepOrWaitWithoutAReport) {
    struct Case {
        const char* name;
        int mode;
        bool runFirst;  // let run() begin before stopping
        int phase;      // where run() got to
    };
    // Mode 1 sleeps and mode 2 waits once run has begun; "before run" stops the thread while its
    // start is still queued, so phase stays 0.
    const Case cases[] = {
        {"during sleep", 1, true, 1},
        {"during wait", 2, true, 1},
        {"before run", 0, false, 0},
    };
    for (const Case& c : cases) {
        Harness h;
        h.run("startThread", {JavaValue::integer(c.mode)});
        if (c.runFirst) h.timers.runDue();
        // Stopping removes the pending timer and ends the suspended run with a failure.
        h.run("stopThread");
        EXPECT_EQ(h.integer("alive"), 0) << c.name;
        EXPECT_TRUE(h.timers.empty()) << c.name;  // the sleep's or the start's timer is gone
        // Neither a later clock nor a notify can resume anything, so phase stays where run
        // stopped.
        h.timers.advanceTo(10000);
        h.timers.runDue();
        h.run("notifyThread");
        EXPECT_EQ(h.integer("phase"), c.phase) << c.name;
        // run() ended failing "Java thread stopped", which a stopped thread does not report.
        EXPECT_TRUE(h.reports.empty()) << c.name << ": " << (h.reports.empty() ? "" : h.reports[0].second);
        // No invocation is left suspended.
        EXPECT_EQ(h.host.machine().waitingThreads(), 0u) << c.name;
        // A stopped thread cannot wait or sleep any more.
        const JavaValue thread = h.thread();
        EXPECT_EQ(h.call("java.lang.Thread", "wait", thread), "error: Java thread stopped") << c.name;
        EXPECT_EQ(h.call("java.lang.Thread", "sleep", thread, {JavaValue::floating(5)}),
                  "error: Java thread stopped")
            << c.name;
    }
}

TEST(ObjectNatives, AFailingRunIsReported) {
    Harness h;
    // Mode 3 divides by zero inside run.
    h.run("startThread", {JavaValue::integer(3)});
    h.timers.runDue();
    // The failure is reported once, at level "error", with the script location inside the message.
    ASSERT_EQ(h.reports.size(), 1u);
    EXPECT_EQ(h.reports[0].first, "error");
    const std::string& message = h.reports[0].second;
    EXPECT_TRUE(message.starts_with("Thread.run: Worker.run (source line ")) << message;
    EXPECT_TRUE(message.ends_with("): Java integer division by zero")) << message;
    // A failed run leaves the thread not alive.
    EXPECT_EQ(h.integer("alive"), 0);
}

TEST(ObjectNatives, SleepResumesAfterItsMillisecondsOnTheScriptClock) {
    struct Case {
        float milliseconds;
        double due;
    };
    // Each sleep is due at its milliseconds on the timer clock; -5 is due at 0, like a zero sleep.
    const Case cases[] = {{250, 250}, {12.5f, 12.5}, {0, 0}, {-5, 0}};
    for (const Case& c : cases) {
        Harness h;
        h.startAsync("sleepFor", {JavaValue::floating(c.milliseconds), JavaValue::integer(1)});
        // Right after the start the sleeper is suspended, even with 0 ms.
        EXPECT_EQ(h.integer("getOrder"), 0) << c.milliseconds;  // even a zero sleep gives way
        // Only positive times are checked 0.25 ms early; a zero or negative sleep has no earlier
        // moment.
        if (c.due > 0) {
            h.timers.advanceTo(c.due - 0.25);
            h.timers.runDue();
            EXPECT_EQ(h.integer("getOrder"), 0) << c.milliseconds;
        }
        h.timers.advanceTo(c.due);
        h.timers.runDue();
        EXPECT_EQ(h.integer("getOrder"), 1) << c.milliseconds;
    }
    // Sleepers wake in the order of their times, not of their starts.
    Harness h;
    h.startAsync("sleepFor", {JavaValue::floating(20), JavaValue::integer(1)});
    h.startAsync("sleepFor", {JavaValue::floating(10), JavaValue::integer(2)});
    h.timers.advanceTo(20);
    h.timers.runDue();
    // The 10 ms sleeper (id 2) wakes before the 20 ms one (id 1), giving 2*10+1 = 21.
    EXPECT_EQ(h.integer("getOrder"), 21);
}

TEST(ObjectNatives, ThreadFieldsReadBackWhatWasSet) {
    Harness h;
    // A thread object made directly in the test, with no script constructor; init creates its
    // state.
    const JavaValue thread = newObject("java.lang.Thread");
    struct Step {
        const char* method;
        std::vector<JavaValue> arguments;
        const char* expected;
    };
    // Priority starts at 0 and keeps negative values. start works from a synchronous call because
    // start is a synchronous native, and it makes isAlive read 1 until stop.
    const Step steps[] = {
        {"init", {JavaValue::text("t")}, "0"},  // void reads as 0 here
        {"isAlive", {}, "0"},
        {"getPriority", {}, "0"},
        {"setPriority", {JavaValue::integer(7)}, "0"},
        {"getPriority", {}, "7"},
        {"setPriority", {JavaValue::integer(-3)}, "0"},
        {"getPriority", {}, "-3"},
        {"setDaemon", {JavaValue::integer(1)}, "0"},
        {"start", {}, "0"},
        {"isAlive", {}, "1"},
        {"stop", {}, "0"},
        {"isAlive", {}, "0"},
    };
    for (const Step& step : steps) {
        // Every step uses a synchronous context.
        EXPECT_EQ(h.call("java.lang.Thread", step.method, thread, step.arguments, false), step.expected)
            << step.method;
    }
}

TEST(ObjectNatives, DisposeStopsThreadsAndFailsEveryWaiterAndSleeper) {
    Harness h;
    std::optional<Result<JavaValue>> waiter1, waiter2, sleeper;
    h.startAsync("waitOn", {JavaValue::integer(1)}, &waiter1);
    h.startAsync("waitOn", {JavaValue::integer(2)}, &waiter2);
    h.startAsync("sleepFor", {JavaValue::floating(100), JavaValue::integer(3)}, &sleeper);
    // This thread reaches run's sleep once the timers run.
    h.run("startThread", {JavaValue::integer(1)});  // sleeps in run()
    h.timers.runDue();
    // Captured now, because the next make replaces Main.thread.
    const JavaValue sleepingThread = h.thread();
    // This second start is still queued, and it also replaces Main.worker, so runs later reads the
    // new worker.
    h.run("startThread", {JavaValue::integer(0)});  // started, not run yet
    // Suspended are two monitor waiters, one sleeper and the sleeping thread's run.
    ASSERT_EQ(h.host.machine().waitingThreads(), 4u);

    h.dispose();
    struct Outcome {
        const char* name;
        const std::optional<Result<JavaValue>>& outcome;
        const char* message;
    };
    // Monitor waiters fail with "Java monitor disposed" and sleepers with "Java thread sleep
    // disposed"; only the end of each message is compared.
    const Outcome outcomes[] = {{"waiter 1", waiter1, "Java monitor disposed"},
                                {"waiter 2", waiter2, "Java monitor disposed"},
                                {"sleeper", sleeper, "Java thread sleep disposed"}};
    for (const Outcome& o : outcomes) {
        ASSERT_TRUE(o.outcome.has_value()) << o.name;
        ASSERT_FALSE(*o.outcome) << o.name;
        EXPECT_TRUE(o.outcome->error().message().ends_with(o.message)) << o.outcome->error().message();
    }
    EXPECT_EQ(h.host.machine().waitingThreads(), 0u);
    // Every sleep timer and the queued start are removed.
    EXPECT_TRUE(h.timers.empty());
    EXPECT_EQ(h.call("java.lang.Thread", "isAlive", sleepingThread, {}, false), "0");
    // The thread stopped by disposal ends without a report.
    EXPECT_TRUE(h.reports.empty());  // stopped threads report nothing
    EXPECT_EQ(h.integer("getOrder"), 0);
    h.timers.runDue();
    // The second worker never ran, because its start was cancelled.
    EXPECT_EQ(h.integer("runs"), 0);  // the pending start was cancelled

    // Later waits and sleeps are refused, later starts do nothing.
    const JavaValue lock = newObject("Lock");
    // After disposal, any new wait fails at once instead of suspending.
    EXPECT_EQ(h.call("java.lang.Object", "wait", lock), "error: Java monitor disposed");
    EXPECT_EQ(h.call("java.lang.Thread", "sleep", JavaValue::classValue(intern("java.lang.Thread")),
                     {JavaValue::floating(1)}),
              "error: Java thread sleep disposed");
    // The thread was stopped by disposal, so starting it again does nothing.
    h.run("startAgain");
    EXPECT_EQ(h.integer("alive"), 0);
}

}  // namespace
}  // namespace velk::script

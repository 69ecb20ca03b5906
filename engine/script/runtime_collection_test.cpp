// The class runtime and the cycle collector: script threads, timers,
// statics, the GarbageCollector natives and the runtime's disposal.
#include <gtest/gtest.h>

#include "engine/script/java/java_collector.h"
#include "engine/script/java_runtime.h"
#include "engine/script/natives/language_natives.h"

namespace velk::script {
namespace {

using java::cellCollector;
using java::intern;

// A thread class as the game writes it: a thread is its own target, so
// every thread object refers to itself.
constexpr std::string_view kThread = R"(package java.lang;
public class Thread {
    public Object target;
    public Thread() { target = this; init("thread"); }
    public native void init(String name);
    public native void start();
    public native void stop();
    public native int isAlive();
    public native void sleep(float ms);
    public void run() { }
}
)";

// Worker.run adds one to Main.finished when it ends. In mode 1 it first sleeps 100 ms, and in mode
// 2 it first waits on Main.lock. startThreads(n, mode) starts 2n workers in pairs that point at
// each other. pairs(n) leaves n cycles unreachable, each made of two Pairs and an array. keep
// hangs a two-Pair cycle on the static kept. dropAndFlush clears kept and pushes a self-referring
// Pair to the GarbageCollector natives.
constexpr std::string_view kScripts = R"(package t;
import java.lang.*;
public class Worker extends Thread {
    public Worker partner;
    public int mode;
    public void run() {
        if (mode == 1) { sleep(100.0); }
        if (mode == 2) { Main.lock.wait(); }
        Main.finished++;
    }
}
public class Pair { public Pair other; public Object[] list; }
public class Lock extends java.lang.Object { }
public class Main {
    public static int finished;
    public static Object lock;
    public static Pair kept;
    // Threads whose workers point at each other, and at nothing else.
    public static void startThreads(int n, int mode) {
        lock = new Lock();
        int i = 0;
        while (i < n) {
            Worker a = new Worker(); Worker b = new Worker();
            a.partner = b; b.partner = a; a.mode = mode; b.mode = mode;
            a.start(); b.start();
            i++;
        }
    }
    public static void pairs(int n) {
        int i = 0;
        while (i < n) {
            Pair a = new Pair(); Pair b = new Pair();
            a.other = b; b.other = a; a.list = new Object[1]; a.list[0] = b;
            i++;
        }
    }
    public static void keep() { kept = new Pair(); kept.other = new Pair(); kept.other.other = kept; }
    public static void dropAndFlush() {
        GarbageCollector collector = new GarbageCollector();
        Pair a = new Pair(); a.other = a;
        collector.push(a);
        kept = null;
        collector.flush();
    }
    public static int keptIntact() { return kept.other.other == kept; }
    public static void nothing() { }
    public static void early(int n) { if (n > 0) { return; } n++; }
}
)";

// Each test gets a new runtime with the language natives and both sources loaded. The collector
// comes from the free function cellCollector() rather than from the runtime, so baseline is the
// count a test returns to once its runtime is gone.
class RuntimeCollection : public ::testing::Test {
protected:
    void SetUp() override {
        // A full collection first keeps garbage left by earlier tests out of the baseline.
        cellCollector().collectAll();
        baseline = cellCollector().liveCells();
        runtime = std::make_unique<JavaRuntime>();
        ASSERT_TRUE(registerLanguageNatives(runtime->natives(), runtime->environment()));
        // Every report is kept as "level: message", so tests can check that nothing was reported
        // or compare the exact reports.
        runtime->environment().report = [this](std::string_view level, std::string message) {
            reports.push_back(std::string(level) + ": " + message);
        };
        ASSERT_TRUE(runtime->addSource("lang/Thread.java", std::string(kThread)));
        ASSERT_TRUE(runtime->addSource("t/Main.java", std::string(kScripts)));
    }

    // Calls a static method of t.Main, using the class value as the receiver.
    Result<JavaValue> run(std::string_view method, std::vector<JavaValue> arguments = {}) {
        return runtime->invoke(JavaValue::classValue(intern("t.Main")), method, std::move(arguments));
    }
    int finished() { return int(MUST(runtime->get(JavaValue::classValue(intern("t.Main")), "finished")).number()); }
    // Moves the timer clock to `until` and runs what is due. Thread starts and sleep wake-ups
    // happen only here, never inside run().
    void runTimers(double until) {
        TimerQueue& timers = *runtime->environment().timers;
        timers.advanceTo(until);
        timers.runDue();
    }
    std::size_t live() const { return cellCollector().liveCells(); }

    std::size_t baseline = 0;
    std::unique_ptr<JavaRuntime> runtime;
    std::vector<std::string> reports;
};

TEST_F(RuntimeCollection, ThreadCyclesLiveWhileTheThreadsAreBusyAndGoWhenTheyEnd) {
    struct Case {
        const char* name;
        int mode;   // 0: run to the end, 1: sleep first, 2: wait on a monitor first
        int pairs;  // (suspended threads' frames count towards a synchronous call's depth)
    };
    for (const Case& c : {Case{"ends", 0, 50}, Case{"sleeps", 1, 50}, Case{"waits", 2, 10}}) {
        // Each case ends by resetting the runtime, so every case after the first builds a new one
        // here.
        if (!runtime) SetUp();
        // Each pair is two workers, so 50 pairs give 100 threads.
        const int threads = 2 * c.pairs;
        ASSERT_TRUE(run("startThreads", {JavaValue::integer(c.pairs), JavaValue::integer(c.mode)})) << c.name;
        const std::size_t started = live();
        // Pending start timers hold the threads.
        cellCollector().collectAll();
        // An equal count after a full collection shows that not one thread cell was freed while
        // its start was pending.
        EXPECT_EQ(live(), started) << c.name;
        // At time 0 the start timers fire. Mode 0 workers run to the end, and the other modes stop
        // at sleep or wait.
        runTimers(0);
        // Sleeping and waiting threads are suspended scripts and busy threads.
        cellCollector().collectAll();
        // Only mode 0 has finished here, with 100 threads; sleeping and waiting threads have not
        // yet added to the count.
        EXPECT_EQ(finished(), c.mode == 0 ? threads : 0) << c.name;
        // Moving to 100 ms passes the sleep(100.0) deadline and wakes the sleepers.
        if (c.mode == 1) runTimers(100);
        if (c.mode == 2) {
            // notifyAll is called on the Main.lock object. The count is checked right after, so
            // the woken workers must have finished within this call.
            auto woken = runtime->invoke(MUST(runtime->get(JavaValue::classValue(intern("t.Main")), "lock")),
                                         "notifyAll", {});
            ASSERT_TRUE(woken) << woken.error().message();
        }
        EXPECT_EQ(finished(), threads) << c.name;
        EXPECT_TRUE(reports.empty()) << c.name << ": " << (reports.empty() ? "" : reports[0]);
        // Ended threads hold nothing: the self-referring thread objects,
        // in pairs, are garbage.
        cellCollector().collectAll();
        // The thread objects hold cycles, so at least one cell per thread must be freed: with 100
        // threads, live() + 100 <= started.
        EXPECT_LE(live() + std::size_t(threads), started) << c.name;
        runtime.reset();
        // Dropping the runtime has to free everything it held, suspended scripts included, back to
        // the count from before SetUp.
        EXPECT_EQ(live(), baseline) << c.name;
    }
}

TEST_F(RuntimeCollection, ScriptsCollectWhileTheyRunAndStaticsKeepTheirCycles) {
    ASSERT_TRUE(run("keep"));
    const std::size_t kept = live();
    const std::uint64_t slices = cellCollector().stats().slices;
    // 100000 rounds of two Pairs and an array give about 300000 cells. The slices count has to
    // rise during this one call, which shows that collection happens while the script runs.
    ASSERT_TRUE(run("pairs", {JavaValue::integer(100000)}));
    EXPECT_GT(cellCollector().stats().slices, slices);
    // The live count stays within four slice thresholds of the start, even though far more cells
    // were made.
    EXPECT_LT(live(), kept + 4 * java::CellCollector::kSliceThreshold);
    // Cycles still pending as candidates are freed only by the full collection that follows.
    EXPECT_GT(cellCollector().candidates(), 0u);
    cellCollector().collectAll();
    EXPECT_EQ(live(), kept);
    // keptIntact returns 1 only if kept.other.other is still kept, so the slices did not break the
    // cycle reached from the static.
    EXPECT_EQ(MUST(run("keptIntact")).number(), 1);
}

TEST_F(RuntimeCollection, GarbageCollectorNativesAskForAFullCollectionBetweenRuns) {
    ASSERT_TRUE(run("keep"));
    const std::size_t kept = live();
    ASSERT_TRUE(run("dropAndFlush"));
    // keep left two Pairs. kept = null makes them garbage, yet the call itself must not free them.
    EXPECT_GT(live(), kept - 2) << "nothing is collected inside the native call";
    EXPECT_TRUE(cellCollector().wantsSlice());
    // The count returned is compared with at least 3, the cells this call frees.
    EXPECT_GE(runtime->collectGarbage(), 3u);  // the kept pair and the pushed object
    EXPECT_LE(live(), kept - 2);
    EXPECT_FALSE(cellCollector().wantsSlice());
    EXPECT_EQ(runtime->collectGarbage(), 0u) << "below the threshold a driver's call does nothing";
    // Each GarbageCollector native is a host stub that reports at level "native" and does no
    // collecting itself.
    EXPECT_EQ(reports, (std::vector<std::string>{"native: Host stub: java.lang.GarbageCollector.<init>()",
                                                 "native: Host stub: java.lang.GarbageCollector.push(Object)",
                                                 "native: Host stub: java.lang.GarbageCollector.flush()"}));
}

TEST_F(RuntimeCollection, DisposingTheRuntimeFreesEveryCycleItHeld) {
    ASSERT_TRUE(run("keep"));
    // 10 pairs in mode 2 make 20 threads.
    ASSERT_TRUE(run("startThreads", {JavaValue::integer(10), JavaValue::integer(2)}));
    runTimers(0);  // 20 threads wait on the monitor
    ASSERT_TRUE(run("startThreads", {JavaValue::integer(5), JavaValue::integer(1)}));
    runTimers(0);  // 10 sleep
    ASSERT_TRUE(run("startThreads", {JavaValue::integer(5), JavaValue::integer(0)}));  // 10 about to start
    // 20 waiting, 10 sleeping and 10 not yet started make 40 thread objects above the baseline.
    EXPECT_GT(live(), baseline + 40);  // 40 threads
    // dispose must end waiting, sleeping and pending threads without any report.
    runtime->dispose();
    EXPECT_TRUE(reports.empty());
    runtime.reset();
    EXPECT_EQ(live(), baseline);
}

TEST_F(RuntimeCollection, AVoidMethodGivesVoid) {
    for (const char* method : {"nothing", "early"}) {
        std::vector<JavaValue> arguments;
        // With n = 1, early leaves through its return statement, which tests the void result of an
        // early return.
        if (std::string_view(method) == "early") arguments.push_back(JavaValue::integer(1));
        Result<JavaValue> result = run(method, arguments);
        ASSERT_TRUE(result) << method;
        EXPECT_EQ(result->kind(), java::PayloadKind::Void) << method;
        EXPECT_EQ(result->type()->text, "void") << method;
        std::optional<Result<JavaValue>> outcome;
        ASSERT_TRUE(runtime->invokeAsync(JavaValue::classValue(intern("t.Main")), method, arguments,
                                         [&](Result<JavaValue> r) { outcome = std::move(r); }));
        // outcome is checked right after invokeAsync returns, so these calls must finish and run
        // the completion at once.
        ASSERT_TRUE(outcome && *outcome) << method;
        EXPECT_EQ((*outcome)->kind(), java::PayloadKind::Void) << method;
    }
    // A value passes through unchanged.
    ASSERT_TRUE(run("keep"));
    EXPECT_EQ(MUST(run("keptIntact")).number(), 1);
}

}  // namespace
}  // namespace velk::script

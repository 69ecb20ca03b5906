// Script threads and monitors: the state behind java.lang.Thread and the
// wait/notify natives of java.lang.Object.
//
// Script threads are cooperative asynchronous invocations of the machine. A
// wait or sleep suspends the calling invocation and records where it goes on
// (machine and thread id); notify, a sleep's timer, stop() and dispose()
// complete that wait with JavaMachine::resume. Resumes that arrive while a
// script runs are queued by the machine, so whatever they wake runs only
// after the current script has waited or ended.
//
// State is kept per payload (the heap cell behind an object value) in side
// tables. A monitor with waiters holds its payload. A thread's state holds
// the thread object only while the thread is busy (alive, about to run, or
// sleeping), so that a running thread is a root of the cycle collector and
// an idle one can be collected with whatever refers to it (the worker that
// keeps its own thread in a field); the collector reports an idle thread
// object's freeing, and its state goes with it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/base/result.h"
#include "engine/script/java/java_collector.h"
#include "engine/script/java/java_machine.h"
#include "engine/script/java/java_value.h"
#include "engine/script/natives/native_registry.h"
#include "engine/script/natives/native_environment.h"
#include "engine/script/natives/timer_queue.h"

namespace velk::script {

// Where a suspended invocation goes on.
struct ScriptWaiter {
    java::JavaMachine* machine = nullptr;
    java::JavaThreadId thread = 0;
};

// The payload cell behind an object, array, resource pair or native value;
// null for numbers, texts, class values and null. Only such payloads have an
// identity, hence a monitor, a thread state or a toString serial.
java::Cell* structuredCell(const JavaValue& value);

class ScriptThreads : public std::enable_shared_from_this<ScriptThreads>, private java::CellSideTable {
public:
    struct ThreadState {
        JavaValue self;  // the thread object while the thread is busy, else null
        bool alive = false;
        bool stopped = false;
        std::int32_t priority = 0;
        bool daemon = false;
        std::optional<TimerId> startTimer;  // the pending run, until its timer fires
        std::vector<std::uint64_t> sleeps;  // the thread's pending sleeps
    };

    // The environment outlives every native that holds this object.
    static std::shared_ptr<ScriptThreads> create(NativeEnvironment& environment);

    // ---- monitors (every structured payload has one) ----

    // Suspends `waiter` on the monitor of `monitor` until a notify. A wait
    // made through Thread.wait (`threadWait`) also ends, failed, when the
    // thread is stopped. Fails "Java monitor disposed" after dispose().
    Result<void> wait(const JavaValue& monitor, ScriptWaiter waiter, bool threadWait);
    // Wakes the longest waiting waiter of the monitor; nothing when none waits.
    void notify(const JavaValue& monitor);
    // Wakes every waiter of the monitor, longest waiting first.
    void notifyAll(const JavaValue& monitor);

    // ---- threads ----

    // The state of a thread object, created on first use.
    ThreadState& state(const JavaValue& thread);
    // Makes the thread alive and schedules its run(); nothing when it is
    // alive or stopped. Fails when there is no script clock to schedule on.
    Result<void> start(const JavaValue& thread);
    // Stopped and no longer alive; the pending run is cancelled and every
    // pending Thread.wait and sleep of the thread fails "Java thread stopped".
    void stop(const JavaValue& thread);
    // Suspends `waiter` for `milliseconds` (negative or not a number counts
    // as 0). `thread` is the thread object the sleep belongs to, or null for
    // the static form. Fails "Java thread stopped" when that thread is
    // stopped and "Java thread sleep disposed" after dispose().
    Result<void> sleep(const JavaValue* thread, double milliseconds, ScriptWaiter waiter);

    // The runtime goes away: every thread is stopped, every sleep fails
    // "Java thread sleep disposed" and every monitor waiter "Java monitor
    // disposed". Later waits and sleeps fail with the same messages.
    void dispose();
    bool disposed() const { return disposed_; }

    std::size_t monitorWaiters(const JavaValue& monitor) const;
    std::size_t pendingSleeps() const { return sleeps_.size(); }
    std::size_t threadStates() const { return threads_.size(); }

    ~ScriptThreads() override;

private:
    explicit ScriptThreads(NativeEnvironment& environment) : environment_(environment) {}

    // A thread object that is freed takes its state along.
    void forget(java::Cell* cell) override;
    // Lets go of the thread object once the thread is idle.
    void settle(java::Cell* key);

    struct MonitorWaiter {
        ScriptWaiter waiter;
        bool threadWait = false;
    };
    struct Monitor {
        JavaValue owner;  // holds the payload
        std::deque<MonitorWaiter> waiters;  // longest waiting first
    };
    struct Sleep {
        ScriptWaiter waiter;
        TimerId timer = 0;
        java::Cell* thread = nullptr;  // key of the owning thread state, if any
    };

    void runThread(java::Cell* key);
    void threadEnded(java::Cell* key, const Result<JavaValue>& outcome);
    void wake(std::uint64_t sleepId);
    void forgetSleep(java::Cell* thread, std::uint64_t sleepId);
    static void failAll(const std::vector<ScriptWaiter>& waiters, const char* message);

    NativeEnvironment& environment_;
    std::unordered_map<java::Cell*, Monitor> monitors_;
    std::unordered_map<java::Cell*, ThreadState> threads_;
    std::unordered_map<std::uint64_t, Sleep> sleeps_;
    std::uint64_t nextSleep_ = 1;
    bool disposed_ = false;
};

}  // namespace velk::script

#include "engine/script/natives/script_threads.h"

#include <algorithm>
#include <string>

namespace velk::script {

using java::Cell;
using java::PayloadKind;

namespace {

constexpr const char* kThreadStopped = "Java thread stopped";
constexpr const char* kMonitorDisposed = "Java monitor disposed";
constexpr const char* kSleepDisposed = "Java thread sleep disposed";

}  // namespace

Cell* structuredCell(const JavaValue& value) {
    switch (value.kind()) {
        case PayloadKind::Object:
        case PayloadKind::Array:
        case PayloadKind::Resource:
        case PayloadKind::Native: return value.heapCell();
        default: return nullptr;
    }
}

std::shared_ptr<ScriptThreads> ScriptThreads::create(NativeEnvironment& environment) {
    std::shared_ptr<ScriptThreads> threads(new ScriptThreads(environment));
    java::cellCollector().addSideTable(threads.get());
    return threads;
}

ScriptThreads::~ScriptThreads() {
    java::cellCollector().removeSideTable(this);
    // The states go first, on their own: a thread object they free must not
    // find the table half destroyed.
    auto states = std::move(threads_);
    threads_.clear();
}

void ScriptThreads::forget(Cell* cell) { threads_.erase(cell); }

void ScriptThreads::settle(Cell* key) {
    auto found = threads_.find(key);
    if (found == threads_.end()) return;
    ThreadState& state = found->second;
    if (state.alive || state.startTimer || !state.sleeps.empty() || state.self.isNull()) return;
    // Dropped last: it may free the thread object, whose state then goes
    // (forget).
    const JavaValue released = std::move(state.self);
    state.self = JavaValue();
}

void ScriptThreads::failAll(const std::vector<ScriptWaiter>& waiters, const char* message) {
    for (const ScriptWaiter& waiter : waiters) {
        waiter.machine->resume(waiter.thread, java::HostResult::error(Error(message)));
    }
}

// ---------------------------------------------------------------- monitors

Result<void> ScriptThreads::wait(const JavaValue& monitor, ScriptWaiter waiter, bool threadWait) {
    if (disposed_) return velk::fail(kMonitorDisposed);
    Cell* key = structuredCell(monitor);
    auto [entry, added] = monitors_.try_emplace(key);
    if (added) entry->second.owner = monitor;
    entry->second.waiters.push_back(MonitorWaiter{waiter, threadWait});
    return {};
}

void ScriptThreads::notify(const JavaValue& monitor) {
    auto found = monitors_.find(structuredCell(monitor));
    if (found == monitors_.end()) return;
    const ScriptWaiter waiter = found->second.waiters.front().waiter;
    found->second.waiters.pop_front();
    if (found->second.waiters.empty()) monitors_.erase(found);
    // The tables are settled before the resume: it may run the woken script
    // at once (when no script is running), and that script may wait again.
    waiter.machine->resume(waiter.thread, java::HostResult::value(JavaValue::voidValue()));
}

void ScriptThreads::notifyAll(const JavaValue& monitor) {
    auto found = monitors_.find(structuredCell(monitor));
    if (found == monitors_.end()) return;
    std::vector<ScriptWaiter> woken;
    for (const MonitorWaiter& entry : found->second.waiters) woken.push_back(entry.waiter);
    monitors_.erase(found);
    for (const ScriptWaiter& waiter : woken) {
        waiter.machine->resume(waiter.thread, java::HostResult::value(JavaValue::voidValue()));
    }
}

std::size_t ScriptThreads::monitorWaiters(const JavaValue& monitor) const {
    auto found = monitors_.find(structuredCell(monitor));
    return found == monitors_.end() ? 0 : found->second.waiters.size();
}

// ---------------------------------------------------------------- threads

ScriptThreads::ThreadState& ScriptThreads::state(const JavaValue& thread) {
    Cell* key = structuredCell(thread);
    auto [entry, added] = threads_.try_emplace(key);
    if (added) {
        java::cellCollector().watch(key);
        entry->second.stopped = disposed_;  // nothing runs after dispose
    }
    return entry->second;
}

Result<void> ScriptThreads::start(const JavaValue& thread) {
    ThreadState& state = this->state(thread);
    if (state.alive || state.stopped) return {};
    if (!environment_.timers) return velk::fail("Java thread clock unavailable");
    state.alive = true;
    state.self = thread;  // held while busy
    // A started thread must not run before the invocation that started it
    // has waited or ended. The run goes to a zero-delay timer, and timers run
    // only from TimerQueue::runDue, which the driver calls between script
    // runs and never while one is in progress; so the timer can exist from
    // this moment on and still cannot fire early, however long the starting
    // script goes on without waiting.
    Cell* key = structuredCell(thread);
    state.startTimer = environment_.timers->add(0, [self = shared_from_this(), key] { self->runThread(key); });
    return {};
}

void ScriptThreads::runThread(Cell* key) {
    auto found = threads_.find(key);
    if (found == threads_.end()) return;
    ThreadState& state = found->second;
    state.startTimer.reset();
    if (!state.alive || state.stopped) return settle(key);
    // run() of the thread's target; a thread without one runs its own run()
    // (a subclass of Thread that overrides it).
    JavaValue target = state.self;
    if (java::JavaObject* object = state.self.object()) {
        if (const JavaValue* field = object->find(java::intern("target")); field && !field->isNull()) target = *field;
    }
    if (!environment_.callAsync) {
        state.alive = false;
        environment_.say("error", "Thread.run: no script runner");
        return settle(key);
    }
    environment_.callAsync(target, "run", {}, [self = shared_from_this(), key](Result<JavaValue> outcome) {
        self->threadEnded(key, outcome);
    });
}

void ScriptThreads::threadEnded(Cell* key, const Result<JavaValue>& outcome) {
    auto found = threads_.find(key);
    if (found == threads_.end()) return;
    ThreadState& state = found->second;
    state.alive = false;
    if (!outcome && !state.stopped) environment_.say("error", "Thread.run: " + outcome.error().message());
    settle(key);
}

void ScriptThreads::stop(const JavaValue& thread) {
    ThreadState& state = this->state(thread);
    state.stopped = true;
    state.alive = false;
    if (state.startTimer && environment_.timers) environment_.timers->cancel(*state.startTimer);
    state.startTimer.reset();

    std::vector<ScriptWaiter> failed;
    for (const std::uint64_t id : state.sleeps) {
        auto found = sleeps_.find(id);
        if (found == sleeps_.end()) continue;
        if (environment_.timers) environment_.timers->cancel(found->second.timer);
        failed.push_back(found->second.waiter);
        sleeps_.erase(found);
    }
    state.sleeps.clear();
    if (auto monitor = monitors_.find(structuredCell(thread)); monitor != monitors_.end()) {
        std::deque<MonitorWaiter>& waiters = monitor->second.waiters;
        for (const MonitorWaiter& entry : waiters) {
            if (entry.threadWait) failed.push_back(entry.waiter);
        }
        std::erase_if(waiters, [](const MonitorWaiter& entry) { return entry.threadWait; });
        if (waiters.empty()) monitors_.erase(monitor);
    }
    settle(structuredCell(thread));
    failAll(failed, kThreadStopped);
}

Result<void> ScriptThreads::sleep(const JavaValue* thread, double milliseconds, ScriptWaiter waiter) {
    if (disposed_) return velk::fail(kSleepDisposed);
    Cell* key = thread ? structuredCell(*thread) : nullptr;
    if (key && state(*thread).stopped) return velk::fail(kThreadStopped);
    if (!environment_.timers) return velk::fail("Java thread clock unavailable");
    const double delay = milliseconds > 0 ? milliseconds : 0;  // negative and not-a-number alike
    const std::uint64_t id = nextSleep_++;
    const TimerId timer = environment_.timers->add(delay, [self = shared_from_this(), id] { self->wake(id); });
    sleeps_.emplace(id, Sleep{waiter, timer, key});
    if (key) {
        ThreadState& state = threads_.at(key);
        state.sleeps.push_back(id);
        state.self = *thread;  // held while busy
    }
    return {};
}

void ScriptThreads::forgetSleep(Cell* thread, std::uint64_t sleepId) {
    if (!thread) return;
    auto found = threads_.find(thread);
    if (found == threads_.end()) return;
    std::erase(found->second.sleeps, sleepId);
    settle(thread);
}

void ScriptThreads::wake(std::uint64_t sleepId) {
    auto found = sleeps_.find(sleepId);
    if (found == sleeps_.end()) return;
    const Sleep sleep = found->second;
    sleeps_.erase(found);
    forgetSleep(sleep.thread, sleepId);
    sleep.waiter.machine->resume(sleep.waiter.thread, java::HostResult::value(JavaValue::voidValue()));
}

// ---------------------------------------------------------------- dispose

void ScriptThreads::dispose() {
    if (disposed_) return;
    disposed_ = true;
    // Threads are stopped first, so that the failures below, which end their
    // runs, are not reported as failures of run().
    for (auto& [key, state] : threads_) {
        state.stopped = true;
        state.alive = false;
        if (state.startTimer && environment_.timers) environment_.timers->cancel(*state.startTimer);
        state.startTimer.reset();
        state.sleeps.clear();
    }
    // Threads made from now on start stopped (see state()), so the states
    // can go, and with them the thread objects they hold (moved out first:
    // a thread object they free reports its freeing to this table).
    auto states = std::move(threads_);
    threads_.clear();
    states.clear();
    // Sleeps in the order they began.
    std::vector<std::pair<std::uint64_t, Sleep>> sleeps(sleeps_.begin(), sleeps_.end());
    sleeps_.clear();
    std::ranges::sort(sleeps, {}, &std::pair<std::uint64_t, Sleep>::first);
    std::vector<ScriptWaiter> sleepers;
    for (const auto& [id, pending] : sleeps) {
        if (environment_.timers) environment_.timers->cancel(pending.timer);
        sleepers.push_back(pending.waiter);
    }
    std::vector<ScriptWaiter> waiters;
    for (const auto& [key, monitor] : monitors_) {
        for (const MonitorWaiter& entry : monitor.waiters) waiters.push_back(entry.waiter);
    }
    monitors_.clear();
    failAll(sleepers, kSleepDisposed);
    failAll(waiters, kMonitorDisposed);
}

}  // namespace velk::script

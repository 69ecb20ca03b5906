// The script machine: runs methods of the executable form.
//
// One machine, one frame stack per thread, no C++ recursion per script
// call. A thread runs until its outermost method ends or until a host
// callback answers "suspend"; JavaMachine::resume continues it later. Threads
// interleave only there: a resume that arrives while a thread is running is
// queued and runs when the running one waits or ends.
//
// Modes are flags of the same machine: a synchronous invocation must not
// wait and is limited to maxDepth nested calls; a tick invocation is a
// synchronous one in which every loop stops after one pass; an asynchronous
// invocation may wait and counts depth without limiting it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/base/result.h"
#include "engine/script/java/java_code.h"
#include "engine/script/java/java_host.h"

namespace velk::java {

struct MachineOptions {
    std::int64_t budget = -1;  // steps per outermost call; negative: unlimited
    int maxDepth = 128;
};

class JavaMachine {
public:
    using Completion = std::function<void(Result<JavaValue>)>;

    explicit JavaMachine(JavaHost& host, MachineOptions options = {});
    ~JavaMachine();
    JavaMachine(const JavaMachine&) = delete;
    JavaMachine& operator=(const JavaMachine&) = delete;

    // Runs a method to its end. Fails "Java argument count: {owner}.{method}",
    // "Java call depth exceeded", and with every failure of the method,
    // prefixed "{owner}.{method} (source line {n}): ".
    Result<JavaValue> invoke(const ExecutableMethod& method, JavaValue receiver, std::vector<JavaValue> arguments);
    // As invoke, with every loop stopping after its first pass.
    Result<JavaValue> invokeTick(const ExecutableMethod& method, JavaValue receiver,
                                 std::vector<JavaValue> arguments);
    // Starts an asynchronous invocation and runs it until it first waits or
    // ends; `done` receives the result when it ends (perhaps before this
    // returns). Fails "Async Java execution requires async host callbacks"
    // when the host cannot serve it.
    Result<JavaThreadId> invokeAsync(const ExecutableMethod& method, JavaValue receiver,
                                     std::vector<JavaValue> arguments, Completion done = {});

    // Evaluates the field initializers of a class into `target` (an object
    // for instance fields, a class value for static fields).
    Result<void> initializeFields(const ExecutableClass& owner, const JavaValue& target, bool isStatic);
    Result<JavaThreadId> initializeFieldsAsync(const ExecutableClass& owner, const JavaValue& target, bool isStatic,
                                               Completion done = {});
    // The method that initializes a class's fields, for hosts that run it
    // through HostResult::invoke (receiver: the target; no arguments).
    const ExecutableMethod& fieldInitializer(const ExecutableClass& owner, bool isStatic);

    // Completes the wait of a suspended thread with what the callback it
    // waited in answers now.
    void resume(JavaThreadId thread, HostResult result);
    bool isWaiting(JavaThreadId thread) const;
    std::size_t waitingThreads() const;

    JavaHost& host() { return host_; }
    // Frames of every thread, the waiting ones included.
    int depth() const { return depth_; }
    bool singleIteration() const { return singleIteration_; }
    std::int64_t budget() const { return options_.budget; }
    void setBudget(std::int64_t budget) { options_.budget = budget; }
    int maxDepth() const { return options_.maxDepth; }
    void setMaxDepth(int maxDepth) { options_.maxDepth = maxDepth; }
    // The method of the innermost frame running now (null when idle), for
    // hosts that resolve names against the running class.
    const ExecutableMethod* currentMethod() const;

    struct Thread;  // a frame stack and its value stack (java_machine.cpp)

private:
    enum class RunState : std::uint8_t { Finished, Suspended };

    Result<JavaValue> runSynchronous(const ExecutableMethod& method, JavaValue receiver,
                                     std::vector<JavaValue> arguments);
    Result<JavaThreadId> startAsync(const ExecutableMethod& method, JavaValue receiver,
                                    std::vector<JavaValue> arguments, Completion done);
    Result<void> enterOutermost(Thread& thread, const ExecutableMethod& method, JavaValue receiver,
                                std::vector<JavaValue>& arguments);
    RunState run(Thread& thread);
    void resetBudget();
    bool pushFrame(Thread& thread, const ExecutableMethod& method, JavaValue receiver, std::uint32_t argumentBase,
                   std::uint32_t argumentCount, std::uint32_t returnBase, HostContinuation then);
    bool deliver(Thread& thread, HostResult result);
    bool raise(Thread& thread, Error error);
    bool finishFrame(Thread& thread, Result<JavaValue> result);
    Result<void> setMember(const JavaValue& target, Symbol name, JavaValue value);
    void drainResumes();
    void collectAtSafePoint();
    // A waiting thread's frames hold no C++ stack: they do not count
    // against the depth limit while the thread waits.
    void park(JavaThreadId id, std::unique_ptr<Thread> thread);
    std::unique_ptr<Thread> unpark(JavaThreadId id);
    std::unique_ptr<Thread> takeThread();
    void recycle(std::unique_ptr<Thread> thread);

    JavaHost& host_;
    MachineOptions options_;
    int depth_ = 0;
    int parkedDepth_ = 0;  // the part of depth_ that is frames of waiting threads
    std::int64_t remaining_ = 0;
    bool singleIteration_ = false;
    int running_ = 0;  // nested run loops in progress
    std::vector<Thread*> active_;  // threads whose run loop is in progress, innermost last
    JavaThreadId nextThreadId_ = 1;
    std::unordered_map<JavaThreadId, std::unique_ptr<Thread>> waiting_;
    std::deque<std::pair<JavaThreadId, HostResult>> resumes_;
    std::vector<std::unique_ptr<Thread>> pool_;
    std::vector<std::unique_ptr<ExecutableMethod>> fieldMethods_;
};

// Compiles the field initializer run of a class (java_compiler.cpp).
std::shared_ptr<const JavaCode> compileFieldInitializers(const ExecutableClass& owner, bool isStatic,
                                                         const ExecutableMethod& method);

}  // namespace velk::java

/*
 * Runs lowered Java methods on a value-stack interpreter: each Thread owns one stack of JavaValues
 * and a list of Frames, and run dispatches the top frame's instructions until the thread has no
 * frames or stops to wait. Whatever the script cannot do itself, such as unknown names, non-own
 * members, calls and construction, goes to the JavaHost. deliver then applies the returned
 * HostResult by storing a value, raising, suspending or pushing a callee frame. Synchronous entry
 * points run a pooled Thread to its end. Asynchronous threads that suspend are parked by id in
 * waiting_, and resume queues an answer that drainResumes applies once no run loop is active.
 * depth_, parkedDepth_ and remaining_ are shared by all threads and bound call depth and steps per
 * outermost call.
 */
#include "engine/script/java/java_machine.h"

#include <cmath>
#include <format>
#include <utility>
#include <limits>

#include "engine/script/java/java_collector.h"
#include "engine/script/java/java_operators.h"

namespace velk::java {

namespace {

// The budget used when options_.budget is negative: at half the int64 maximum, SPEND would need
// about 4.6e18 steps to drive it below zero.
constexpr std::int64_t kUnlimited = std::numeric_limits<std::int64_t>::max() / 2;
// The largest length NewArray accepts; a larger, negative or fractional length raises "Invalid
// Java array length".
constexpr std::uint32_t kMaxArrayLength = 100000;

// One method activation. Its slots start at base on the thread stack with its operands above them.
// The op fields record the host operation in progress: the answer replaces everything from opBase
// up, and opArgc arguments lie just below sp.
struct Frame {
    const JavaCode* code = nullptr;
    const ExecutableMethod* method = nullptr;
    // Index of the next instruction; run keeps it in a local and SAVE writes it back before
    // anything that may leave the loop.
    std::uint32_t pc = 0;
    std::uint32_t base = 0;  // stack index of slot 0
    std::uint32_t sp = 0;    // operand top, saved while the frame is not running
    std::uint32_t opBase = 0;  // the first operand of the host operation in progress
    std::uint16_t opArgc = 0;
    bool opNameFallback = false;  // a bare name read: "Missing Java field" falls back to global
    JavaCallSite* opNameSite = nullptr;  // where that read keeps a class it names
    // Set only by enterOutermost. Finishing such a frame stores the thread's outcome instead of
    // answering a caller.
    bool outermost = false;
    Symbol opName = nullptr;
    // The this value of the activation; bare names (GetName, SetName), This, Super and field
    // initialization all read it.
    JavaValue receiver;
    HostContinuation then;  // answers the caller with this frame's result
};

// The receiver's class, for call-site caches.
Symbol receiverClass(const JavaValue& v) {
    if (const JavaObject* object = v.object()) return object->className;
    return v.className();
}

// Stores a value into a place of a declared type (a local's slot, an
// object's field entry): a value of that type as it is, any other coerced.
[[gnu::always_inline]] inline void storeCoerced(JavaValue& place, JavaValue&& v, Symbol type) {
    if (v.type() == type) [[likely]] {
        v.setNumericLiteral(false);
        place = std::move(v);
    } else {
        place = coerce(std::move(v), type);
    }
}

// Pops the top into a slot, coerced to the slot's declared type.
[[gnu::always_inline]] inline void storeTop(JavaValue* slots, JavaValue*& sp, Symbol type, unsigned slot) {
    storeCoerced(slots[slot], std::move(*--sp), type);
}

// The object's own field entry of that name, if the target is an object
// holding one: reads and writes of it need no host.
[[gnu::always_inline]] inline JavaValue* ownField(const JavaValue& target, Symbol name) {
    JavaObject* object = target.object();
    return object ? object->find(name) : nullptr;
}

// "<" as the loop tests use it: numbers directly, anything else as the
// comparison rules read it.
[[gnu::always_inline]] inline bool lessThan(const JavaValue& left, const JavaValue& right) {
    if (left.isNumber() && right.isNumber()) [[likely]] return left.number() < right.number();
    return compareNumber(left) < compareNumber(right);
}

// A loop counter's step: +1, or -1 when `down`; a plain int in place, any
// other value by the binary rules, coerced back to the local's type.
[[gnu::always_inline]] inline std::optional<Error> stepLocal(JavaValue& slot, bool down, Symbol intType,
                                                             Symbol slotType) {
    if (slot.isPlainNumber(intType)) [[likely]] {
        slot.setNumber(intType, toInt32Fast(slot.plainNumber() + (down ? -1 : 1)));
        return std::nullopt;
    }
    Result<JavaValue> result = binaryOperation(down ? Op::Sub : Op::Add, slot, JavaValue::integer(1));
    if (!result) return std::move(result).error();
    slot = result->type() == slotType ? std::move(*result) : coerce(std::move(*result), slotType);
    slot.setNumericLiteral(false);
    return std::nullopt;
}

// The int operations that need no general rule: both operands plain ints.
// Returns false to leave the operation to binaryOperation (which also
// reports division by zero).
[[gnu::always_inline]] inline bool intBinary(Op op, const JavaValue& left, const JavaValue& right, Symbol intType, JavaValue& out) {
    if (!left.isPlainNumber(intType) || !right.isPlainNumber(intType)) {
        return false;
    }
    const auto x = std::int64_t(left.plainNumber()), y = std::int64_t(right.plainNumber());
    std::int64_t r;
    switch (op) {
        case Op::Add: r = x + y; break;
        case Op::Sub: r = x - y; break;
        case Op::Mul:
            r = x * y;
            // Beyond 2^53 the product is rounded as a double first.
            if (r > (std::int64_t{1} << 53) || r < -(std::int64_t{1} << 53)) return false;
            break;
        case Op::Div:
            if (y == 0) return false;
            r = x / y;
            break;
        case Op::Rem:
            if (y == 0) return false;
            r = x % y;
            break;
        case Op::Lt: r = x < y; break;
        case Op::Gt: r = x > y; break;
        case Op::Le: r = x <= y; break;
        case Op::Ge: r = x >= y; break;
        case Op::Eq: r = x == y; break;
        case Op::Ne: r = x != y; break;
        case Op::BitAnd: r = x & y; break;
        case Op::BitOr: r = x | y; break;
        case Op::BitXor: r = x ^ y; break;
        default: return false;
    }
    // Going through uint64 and then uint32 keeps the low 32 bits without signed overflow. For
    // example 2147483647 + 1 gives int64 2147483648, which is stored as -2147483648.
    out.setNumber(intType, std::int32_t(std::uint32_t(std::uint64_t(r))));
    return true;
}

// left op right into `out` (which may be `left`): plain ints at once, the
// rest by the general rules out of line.
[[gnu::noinline]] std::optional<Error> binarySlow(Op op, const JavaValue& left, const JavaValue& right, JavaValue& out) {
    Result<JavaValue> result = binaryOperation(op, left, right);
    if (!result) return std::move(result).error();
    out = std::move(*result);
    return std::nullopt;
}
// As a macro so that the fast path costs no result object: FAULT leaves
// the loop with the failure.
#define BINARY_INTO(op, left, right, out)                                                     \
    do {                                                                                      \
        if (!intBinary((op), (left), (right), intType, (out))) [[unlikely]] {                 \
            if (auto failed = binarySlow((op), (left), (right), (out))) FAULT(std::move(*failed)); \
        }                                                                                     \
    } while (0)

// The element an index names, or null when the value is no array or the
// index is not a whole number inside it.
[[gnu::always_inline]] inline JavaValue* arrayElement(const JavaValue& arrayValue, const JavaValue& index) {
    JavaArray* array = arrayValue.array();
    const double i = index.isNumber() ? index.number() : -1;
    if (!array || !(i >= 0 && i < double(array->items.size())) || i != std::trunc(i)) return nullptr;
    return &array->items[std::size_t(i)];
}

// An array element takes the value coerced to the element type, with the
// marks the value had.
void storeElement(JavaValue& element, JavaValue v, Symbol elementType) {
    CellRef<ValueMarks> marks(v.marks());
    JavaValue stored = coerce(std::move(v), elementType);
    stored.setMarks(marks.get());
    element = std::move(stored);
}

}  // namespace

// The stack grows by resize, so any call that can push a frame may move it. That is why run
// re-reads the stack base, slots and sp at reload. outcome is set when the outermost frame ends;
// done is the completion of an asynchronous thread.
struct JavaMachine::Thread {
    JavaThreadId id = 0;
    bool asynchronous = false;
    std::vector<JavaValue> stack;
    std::vector<Frame> frames;
    std::optional<Result<JavaValue>> outcome;
    Completion done;

    // Makes room for `count` more values above `top`.
    void reserve(std::size_t top, std::size_t count) {
        // Grows to at least double the current size, with 256 extra: an empty stack asked for 3
        // values at top 0 becomes 259.
        if (top + count > stack.size()) stack.resize(std::max(stack.size() * 2, top + count + 256));
    }
    // Resets [from, to) to empty values so the references those values held are dropped.
    void clear(std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t i = from; i < to; ++i) stack[i] = JavaValue();
    }
};

JavaMachine::JavaMachine(JavaHost& host, MachineOptions options) : host_(host), options_(options) {}
JavaMachine::~JavaMachine() = default;

// The method of the top frame of the innermost thread that is running, or null when no run is
// active.
const ExecutableMethod* JavaMachine::currentMethod() const {
    if (active_.empty() || active_.back()->frames.empty()) return nullptr;
    return active_.back()->frames.back().method;
}

// Reuses a pooled thread, so its stack keeps the capacity it grew earlier.
std::unique_ptr<JavaMachine::Thread> JavaMachine::takeThread() {
    if (pool_.empty()) return std::make_unique<Thread>();
    std::unique_ptr<Thread> thread = std::move(pool_.back());
    pool_.pop_back();
    return thread;
}

// Frames, outcome and completion are reset, but the stack size is kept. At most 8 threads are
// pooled; any further one is destroyed here.
void JavaMachine::recycle(std::unique_ptr<Thread> thread) {
    thread->frames.clear();
    thread->outcome.reset();
    thread->done = nullptr;
    if (pool_.size() < 8) pool_.push_back(std::move(thread));
}

// ---------------------------------------------------------------- entry points

Result<void> JavaMachine::enterOutermost(Thread& thread, const ExecutableMethod& method, JavaValue receiver,
                                         std::vector<JavaValue>& arguments) {
    // The arguments move to stack index 0 and become the frame's first slots. If pushFrame refuses
    // (wrong argument count, depth), it has stored the error in outcome on this empty thread, so
    // that error is taken out and the arguments are cleared, leaving the thread fit for reuse.
    const auto argc = std::uint32_t(arguments.size());
    thread.reserve(0, argc);
    for (std::uint32_t i = 0; i < argc; ++i) thread.stack[i] = std::move(arguments[i]);
    if (!pushFrame(thread, method, std::move(receiver), 0, argc, 0, {})) {
        Error error = std::move(*thread.outcome).error();
        thread.outcome.reset();
        thread.clear(0, argc);
        return std::unexpected(std::move(error));
    }
    // pushFrame cannot know it is starting an outermost frame, so the flag is set afterwards.
    thread.frames.back().outermost = true;
    return {};
}

Result<JavaValue> JavaMachine::runSynchronous(const ExecutableMethod& method, JavaValue receiver,
                                              std::vector<JavaValue> arguments) {
    // Id 0 and asynchronous false: a host Suspend answer becomes a raised error, so the thread
    // runs until its outermost frame stores the outcome.
    std::unique_ptr<Thread> thread = takeThread();
    thread->asynchronous = false;
    thread->id = 0;
    if (auto entered = enterOutermost(*thread, method, std::move(receiver), arguments); !entered) {
        recycle(std::move(thread));
        return std::unexpected(std::move(entered).error());
    }
    run(*thread);
    Result<JavaValue> outcome = std::move(*thread->outcome);
    recycle(std::move(thread));
    // Resumes queued while this run was active are applied here, but only once no other run loop
    // is still on the C++ stack.
    if (running_ == 0) drainResumes();
    return outcome;
}

Result<JavaValue> JavaMachine::invoke(const ExecutableMethod& method, JavaValue receiver,
                                      std::vector<JavaValue> arguments) {
    return runSynchronous(method, std::move(receiver), std::move(arguments));
}

Result<JavaValue> JavaMachine::invokeTick(const ExecutableMethod& method, JavaValue receiver,
                                          std::vector<JavaValue> arguments) {
    // singleIteration_ sends Loop, IncLoop and IncLoopLess to their in.c target instead of
    // repeating, so each loop body runs at most once. It is restored afterwards, so a nested
    // invokeTick leaves the outer setting intact.
    const bool saved = singleIteration_;
    singleIteration_ = true;
    Result<JavaValue> result = runSynchronous(method, std::move(receiver), std::move(arguments));
    singleIteration_ = saved;
    return result;
}

Result<JavaThreadId> JavaMachine::startAsync(const ExecutableMethod& method, JavaValue receiver,
                                             std::vector<JavaValue> arguments, Completion done) {
    // Checked first, because a suspended thread can only continue through host callbacks that end
    // in resume.
    if (!host_.supportsAsync()) return fail("Async Java execution requires async host callbacks");
    std::unique_ptr<Thread> thread = takeThread();
    thread->asynchronous = true;
    // Ids come from nextThreadId_, so asynchronous threads never get the synchronous id 0 unless
    // the counter starts there.
    thread->id = nextThreadId_++;
    thread->done = std::move(done);
    if (auto entered = enterOutermost(*thread, method, std::move(receiver), arguments); !entered) {
        recycle(std::move(thread));
        return std::unexpected(std::move(entered).error());
    }
    const JavaThreadId id = thread->id;
    // A thread that finishes at once runs its completion before startAsync returns its id; one
    // that suspends waits in waiting_ under that id.
    if (run(*thread) == RunState::Suspended) {
        park(id, std::move(thread));
    } else {
        // The completion and outcome are taken out and the thread is recycled before the callback
        // runs, so the callback may start new runs that reuse the pool.
        Completion finished = std::move(thread->done);
        Result<JavaValue> outcome = std::move(*thread->outcome);
        recycle(std::move(thread));
        if (finished) finished(std::move(outcome));
    }
    if (running_ == 0) drainResumes();
    return id;
}

Result<JavaThreadId> JavaMachine::invokeAsync(const ExecutableMethod& method, JavaValue receiver,
                                              std::vector<JavaValue> arguments, Completion done) {
    return startAsync(method, std::move(receiver), std::move(arguments), std::move(done));
}

// Builds, on first use, a synthetic void method per class and per static-ness that runs the field
// initializers. It is cached in owner.fieldInitializers (index 1 static, 0 instance) and reused by
// every later call.
const ExecutableMethod& JavaMachine::fieldInitializer(const ExecutableClass& owner, bool isStatic) {
    std::shared_ptr<ExecutableMethod>& slot = owner.fieldInitializers[isStatic ? 1 : 0];
    if (!slot) {
        auto method = std::make_shared<ExecutableMethod>();
        method->owner = owner.name;
        method->name = builtins().fieldsMethod;
        method->result = builtins().voidType;
        method->isStatic = isStatic;
        method->line = owner.line;
        method->code = compileFieldInitializers(owner, isStatic, *method);
        slot = std::move(method);
    }
    return *slot;
}

// Runs the initializer synchronously with target as receiver; only failure matters, so the value
// is dropped.
Result<void> JavaMachine::initializeFields(const ExecutableClass& owner, const JavaValue& target, bool isStatic) {
    TRY(invoke(fieldInitializer(owner, isStatic), target, {}));
    return {};
}

Result<JavaThreadId> JavaMachine::initializeFieldsAsync(const ExecutableClass& owner, const JavaValue& target,
                                                        bool isStatic, Completion done) {
    return invokeAsync(fieldInitializer(owner, isStatic), target, {}, std::move(done));
}

// The answer is only queued. When a run loop is active, it is applied after that loop returns, by
// whichever entry point sees running_ at zero.
void JavaMachine::resume(JavaThreadId id, HostResult result) {
    resumes_.emplace_back(id, std::move(result));
    if (running_ == 0) drainResumes();
}

bool JavaMachine::isWaiting(JavaThreadId id) const { return waiting_.contains(id); }
std::size_t JavaMachine::waitingThreads() const { return waiting_.size(); }

// Works through the queue in order. An answer for an id that is not waiting is dropped. While
// deliver runs, the thread is counted as running, so host calls made during it queue their resumes
// instead of nesting. Each resumed thread gets a fresh budget. When deliver stops with frames
// left, the thread has suspended again and is re-parked under the same id.
void JavaMachine::drainResumes() {
    while (!resumes_.empty()) {
        auto [id, result] = std::move(resumes_.front());
        resumes_.pop_front();
        std::unique_ptr<Thread> thread = unpark(id);
        if (!thread) continue;  // not waiting (finished, or resumed twice)
        RunState state = RunState::Finished;
        // A resumed thread runs on from its wait as an outermost run of its own.
        resetBudget();
        ++running_;
        active_.push_back(thread.get());
        const bool goOn = deliver(*thread, std::move(result));
        active_.pop_back();
        --running_;
        if (goOn) {
            state = run(*thread);
        } else if (!thread->frames.empty()) {
            state = RunState::Suspended;
        }
        if (state == RunState::Suspended) {
            park(id, std::move(thread));
        } else {
            Completion finished = std::move(thread->done);
            Result<JavaValue> outcome = std::move(*thread->outcome);
            recycle(std::move(thread));
            if (finished) finished(std::move(outcome));
        }
    }
}

void JavaMachine::park(JavaThreadId id, std::unique_ptr<Thread> thread) {
    // parkedDepth_ counts the frames of waiting threads, which stay in depth_. depth_ -
    // parkedDepth_ is therefore the depth actually running, and the depth check and budget reset
    // use it.
    parkedDepth_ += int(thread->frames.size());
    waiting_.emplace(id, std::move(thread));
}

std::unique_ptr<JavaMachine::Thread> JavaMachine::unpark(JavaThreadId id) {
    auto found = waiting_.find(id);
    if (found == waiting_.end()) return nullptr;
    std::unique_ptr<Thread> thread = std::move(found->second);
    waiting_.erase(found);
    parkedDepth_ -= int(thread->frames.size());
    return thread;
}

// ---------------------------------------------------------------- frames

void JavaMachine::resetBudget() { remaining_ = options_.budget < 0 ? kUnlimited : options_.budget; }

// Returns whether the thread goes on. A refusal on an empty thread stores the error as its
// outcome. Otherwise the error is raised in the calling frame, and the caller may then go on.
// Parameters are coerced in place, and operands start just above the frame's frameSize slots.
bool JavaMachine::pushFrame(Thread& t, const ExecutableMethod& method, JavaValue receiver,
                            std::uint32_t argumentBase, std::uint32_t argc, std::uint32_t returnBase,
                            HostContinuation then) {
    (void)returnBase;
    auto refuse = [&](std::string message) {
        if (t.frames.empty()) {
            t.outcome = std::unexpected(Error(std::move(message)));
            return false;
        }
        return raise(t, Error(std::move(message)));
    };
    if (argc != method.parameters.size()) {
        return refuse(std::format("Java argument count: {}.{}", method.owner->text, method.name->text));
    }
    // Only synchronous threads are depth-limited; asynchronous ones skip the check.
    if (!t.asynchronous && depth_ - parkedDepth_ >= options_.maxDepth) return refuse("Java call depth exceeded");
    // The method is compiled on its first call and kept in method.code for every later call.
    if (!method.code) method.code = compileMethod(method);
    const JavaCode& code = *method.code;
    // A call that starts while no other call runs is an outermost one and gets
    // a fresh budget; the frames of waiting threads do not count as running.
    if (depth_ == parkedDepth_) resetBudget();
    ++depth_;
    // reserve may reallocate the stack, so the slots pointer below is taken only after it.
    t.reserve(argumentBase, std::size_t(code.frameSize + code.maxStack) + 1);
    // Parameters take their arguments coerced to the declared types.
    JavaValue* slots = t.stack.data() + argumentBase;
    for (std::uint32_t i = 0; i < argc; ++i) {
        const Symbol type = method.parameters[i].type;
        if (slots[i].type() != type) {
            slots[i] = coerce(std::move(slots[i]), type);
        } else {
            slots[i].setNumericLiteral(false);
        }
    }
    Frame& frame = t.frames.emplace_back();
    frame.code = &code;
    frame.method = &method;
    frame.pc = 0;
    frame.base = argumentBase;
    frame.sp = argumentBase + std::uint32_t(code.frameSize);
    frame.receiver = std::move(receiver);
    // then stays empty for the common return path that returnToCaller takes.
    if (then) frame.then = std::move(then);  // (moving an empty one still costs a swap)
    return true;
}

// Ends the top frame with a value for a caller that waits for it on its own
// stack (no continuation, not the outermost frame): what most returns are.
static void returnToCaller(JavaMachine::Thread& t, int& depth, JavaValue result) {
    const Frame& frame = t.frames.back();
    --depth;
    t.clear(frame.base, frame.sp);
    t.frames.pop_back();
    Frame& caller = t.frames.back();
    t.clear(caller.opBase, caller.sp);
    t.stack[caller.opBase] = std::move(result);
    caller.sp = caller.opBase + 1;
}

// Ends the top frame with a result or failure and answers its caller.
// Returns whether the thread goes on running.
bool JavaMachine::finishFrame(Thread& t, Result<JavaValue> result) {
    // The continuation and flag are taken before pop_back, which destroys the frame. A
    // continuation receives failures too, and its HostResult is applied to the caller through
    // deliver. Without one, a value replaces the caller's operands, and an error is raised again
    // in the caller.
    Frame& frame = t.frames.back();
    --depth_;
    t.clear(frame.base, frame.sp);
    HostContinuation then = std::move(frame.then);
    const bool outermost = frame.outermost;
    t.frames.pop_back();
    if (outermost) {
        t.outcome = std::move(result);
        return false;
    }
    if (then) return deliver(t, then(std::move(result)));
    if (result) {
        Frame& caller = t.frames.back();
        t.clear(caller.opBase, caller.sp);
        t.stack[caller.opBase] = std::move(*result);
        caller.sp = caller.opBase + 1;
        return true;
    }
    return raise(t, std::move(result).error());
}

// A failure that ends the top frame. For a method that names itself in failures, the message gains
// an "Owner.method (source line N): " prefix. The line comes from the instruction at pc - 1,
// because pc was already advanced; when that line is 0, the method's own line is used. The error
// then goes up frame by frame, and each naming frame adds its own prefix.
bool JavaMachine::raise(Thread& t, Error error) {
    Frame& frame = t.frames.back();
    if (!frame.method->namesFrameInFailures) return finishFrame(t, std::unexpected(std::move(error)));
    int line = frame.pc > 0 ? frame.code->lines[frame.pc - 1] : 0;
    if (line == 0) line = frame.method->line;
    Error prefixed = error.prefixed(
        std::format("{}.{} (source line {}): ", frame.method->owner->text, frame.method->name->text, line));
    return finishFrame(t, std::unexpected(std::move(prefixed)));
}

// Applies a host answer to the top frame's operation in progress.
bool JavaMachine::deliver(Thread& t, HostResult result) {
    // The loop repeats only for the bare-name fallback: a MissingField answer to a GetName read is
    // retried once as a global lookup, and that answer is applied in turn.
    while (true) {
        Frame& frame = t.frames.back();
        switch (result.kind()) {
            case HostResult::Kind::Value:
                t.clear(frame.opBase, frame.sp);
                t.stack[frame.opBase] = std::move(result.payload());
                frame.sp = frame.opBase + 1;
                frame.opNameFallback = false;
                return true;
            case HostResult::Kind::Error:
                if (frame.opNameFallback && result.failure().is(ErrorKind::MissingField)) {
                    frame.opNameFallback = false;
                    JavaContext context{*this, t.id, t.asynchronous};
                    // The generation before the lookup: anything it loads invalidates the answer.
                    const std::uint64_t generation = host_.namesGeneration();
                    result = host_.global(context, frame.opName);
                    JavaCallSite* site = std::exchange(frame.opNameSite, nullptr);
                    const Symbol key = receiverClass(frame.receiver);
                    // The global's class is cached only when the generation is nonzero, the
                    // receiver has a class key and the answer is a class value. GetName then
                    // answers later reads from the site while namesGeneration is unchanged.
                    if (site && generation && key && result.kind() == HostResult::Kind::Value &&
                        result.payload().className()) {
                        site->receiverClass = key;
                        site->className = result.payload().className();
                        site->generation = generation;
                    }
                    continue;
                }
                frame.opNameSite = nullptr;
                frame.opNameFallback = false;
                return raise(t, std::move(result.failure()));
            case HostResult::Kind::Suspend:
                if (!t.asynchronous) return raise(t, Error("Java wait outside asynchronous execution"));
                return false;
            case HostResult::Kind::Invoke: {
                frame.opNameFallback = false;
                const ExecutableMethod& method = *result.method();
                // With no arguments of its own and no continuation, the callee takes the operands
                // already on the stack as its slots: with opArgc 2 and sp 10, the callee's base is
                // 8.
                if (!result.hasArguments() && !result.then()) {
                    // The callee's parameters are the call's arguments, in place.
                    return pushFrame(t, method, std::move(result.payload()), frame.sp - frame.opArgc, frame.opArgc,
                                     frame.opBase, {});
                }
                // Otherwise the callee's arguments are put above the current operands, from the
                // host or copied from the call's own arguments. The caller's operands stay in
                // place until the continuation answers.
                const std::uint32_t base = frame.sp;
                std::uint32_t argc;
                if (result.hasArguments()) {
                    std::vector<JavaValue>& arguments = result.arguments();
                    argc = std::uint32_t(arguments.size());
                    t.reserve(base, argc);
                    for (std::uint32_t i = 0; i < argc; ++i) t.stack[base + i] = std::move(arguments[i]);
                } else {
                    argc = frame.opArgc;
                    t.reserve(base, argc);
                    for (std::uint32_t i = 0; i < argc; ++i) t.stack[base + i] = t.stack[base - argc + i];
                }
                return pushFrame(t, method, std::move(result.payload()), base, argc, base, std::move(result.then()));
            }
        }
    }
}

// Writes a member of an object or class value: an object's own entry keeps
// its type, anything else the host sets.
Result<void> JavaMachine::setMember(const JavaValue& target, Symbol name, JavaValue value) {
    // An object's own entry keeps its declared type, so the value is coerced to it. Names the
    // object lacks, and class targets, go to host_.set.
    if (JavaValue* field = ownField(target, name)) {
        storeCoerced(*field, std::move(value), field->type());
        return {};
    }
    return host_.set(target, name, std::move(value));
}

// ---------------------------------------------------------------- the run loop

// Where a script allocates, every value the machine holds is counted; when
// no native is on the C++ stack below this run loop (the outermost one), a
// collection slice may run (java_collector.h).
void JavaMachine::collectAtSafePoint() {
    // running_ is 1 only when this is the only run loop on the C++ stack.
    if (running_ == 1) cellCollector().collectSlice();
}

// Keeps pc and sp in locals and writes them back with SAVE before any host call, frame push or
// raise. After such a step it re-enters the outer loop at reload, which re-reads the top frame.
// running_ and active_ stay raised until stopped, and the result is Finished exactly when no
// frames are left.
JavaMachine::RunState JavaMachine::run(Thread& t) {
    ++running_;
    active_.push_back(&t);
    const BuiltinSymbols& b = builtins();
    const Symbol intType = b.intType;


    // Each pass re-reads the top frame, code and stack base, because a push, a pop or a stack
    // reallocation may have changed them.
    while (!t.frames.empty()) {
        Frame* f = &t.frames.back();
        const JavaCode& code = *f->code;
        const Instr* instrs = code.instrs.data();
        JavaValue* const stack = t.stack.data();
        JavaValue* const slots = stack + f->base;
        JavaValue* sp = stack + f->sp;
        std::uint32_t pc = f->pc;

// Saves the frame's position before anything that may leave this loop.
#define SAVE()                                      \
    do {                                            \
        f->pc = pc;                                 \
        f->sp = std::uint32_t(sp - stack);          \
    } while (0)
// Applies a host answer and continues with whatever frame is on top.
#define DELIVER(expr)                               \
    do {                                            \
        if (!deliver(t, (expr))) goto stopped;      \
        goto reload;                                \
    } while (0)
// SAVE comes first so raise finds the failing instruction at pc - 1 for its line number.
#define FAULT(error)                                 \
    do {                                             \
        SAVE();                                      \
        if (!raise(t, (error))) goto stopped;        \
        goto reload;                                 \
    } while (0)
#define RAISE(...) FAULT(Error(__VA_ARGS__))
// Counts steps against the budget of the outermost call.
#define SPEND(steps)                                                                               \
    do {                                                                                           \
        remaining_ -= (steps);                                                                     \
        if (remaining_ < 0) [[unlikely]] RAISE("Java execution budget exceeded", ErrorKind::Budget); \
    } while (0)

        for (;;) {
            // pc is advanced before the instruction runs, so call sites and lines are found at pc
            // - 1.
            const Instr in = instrs[pc++];
            switch (in.op) {
                case Opcode::Const: *sp++ = code.constants[std::size_t(in.c)]; break;
                case Opcode::Load: *sp++ = slots[in.c]; break;
                case Opcode::Store: storeTop(slots, sp, code.slotTypes[std::size_t(in.c)], unsigned(in.c)); break;
                case Opcode::StoreKeep: {
                    JavaValue& v = sp[-1];
                    const Symbol type = code.slotTypes[std::size_t(in.c)];
                    if (v.type() == type) {
                        v.setNumericLiteral(false);
                    } else {
                        v = coerce(std::move(v), type);
                    }
                    // StoreKeep leaves the coerced value on the stack as well as in the slot, for
                    // assignments that are used as expressions.
                    slots[in.c] = v;
                    break;
                }
                // StoreRaw stores without coercion and without clearing the literal mark.
                case Opcode::StoreRaw: slots[in.c] = std::move(*--sp); break;
                // Pop also resets the vacated place, so the popped value is released at once.
                case Opcode::Pop: *--sp = JavaValue(); break;
                case Opcode::Dup:
                    *sp = sp[-1];
                    ++sp;
                    break;
                case Opcode::This: *sp++ = f->receiver; break;
                case Opcode::Super:
                    *sp++ = JavaValue::cell(b.superType, PayloadKind::Super, new SuperPair(f->receiver, f->method->owner));
                    break;
                case Opcode::GetName: {
                    // A bare name is looked up in order: the receiver's own field, the cached
                    // class for this site, then the host, whose MissingField answer falls back to
                    // a global in deliver.
                    if (const JavaValue* field = ownField(f->receiver, code.symbols[std::size_t(in.c)])) {
                        *sp++ = *field;
                        break;
                    }
                    JavaCallSite& site = code.sites[pc - 1];
                    if (site.className && site.receiverClass == receiverClass(f->receiver) &&
                        site.generation == host_.namesGeneration()) {
                        *sp++ = JavaValue::classValue(site.className);
                        break;
                    }
                    SAVE();
                    // opBase is the saved sp, so the host's answer is pushed as a new operand.
                    f->opBase = f->sp;
                    f->opName = code.symbols[std::size_t(in.c)];
                    f->opNameFallback = true;
                    f->opNameSite = &site;
                    JavaContext context{*this, t.id, t.asynchronous};
                    DELIVER(host_.get(context, f->receiver, f->opName));
                }
                case Opcode::SetName:
                    if (auto stored = setMember(f->receiver, code.symbols[std::size_t(in.c)], std::move(*--sp)); !stored) {
                        FAULT(std::move(stored).error());
                    }
                    break;
                case Opcode::GetMember: {
                    if (const JavaValue* field = ownField(sp[-1], code.symbols[std::size_t(in.c)])) {
                        sp[-1] = JavaValue(*field);
                        break;
                    }
                    SAVE();
                    // The answer replaces the target in place, because opBase points at the
                    // target.
                    f->opBase = f->sp - 1;
                    JavaContext context{*this, t.id, t.asynchronous};
                    DELIVER(host_.get(context, sp[-1], code.symbols[std::size_t(in.c)]));
                }
                case Opcode::GetMemberT: {
                    // Like GetMember, but the target comes from slot in.b and the field or answer
                    // is pushed.
                    if (const JavaValue* field = ownField(slots[in.b], code.symbols[std::size_t(in.c)])) {
                        *sp++ = *field;
                        break;
                    }
                    SAVE();
                    f->opBase = f->sp;
                    JavaContext context{*this, t.id, t.asynchronous};
                    DELIVER(host_.get(context, slots[in.b], code.symbols[std::size_t(in.c)]));
                }
                case Opcode::SetMemberT:
                    if (auto stored = setMember(slots[in.b], code.symbols[std::size_t(in.c)], std::move(*--sp)); !stored) {
                        FAULT(std::move(stored).error());
                    }
                    break;
                case Opcode::GetIndex:
                case Opcode::GetIndexT: {
                    const bool temps = in.op == Opcode::GetIndexT;
                    // GetIndex takes the array and index from the stack; GetIndexT takes them from
                    // slots c and b and leaves the stack as it was.
                    const JavaValue& arrayValue = temps ? slots[in.c] : sp[-2];
                    const JavaValue* at = arrayElement(arrayValue, temps ? slots[in.b] : sp[-1]);
                    if (!at) RAISE("Invalid Java array index");
                    if (!temps) {
                        // A copy first: the array goes when its place on the stack takes the element.
                        JavaValue element = *at;
                        // The element is given the array's element type.
                        element.retype(arrayValue.type()->element);
                        *--sp = JavaValue();
                        sp[-1] = std::move(element);
                    } else {
                        *sp = *at;
                        sp->retype(arrayValue.type()->element);
                        ++sp;
                    }
                    break;
                }
                case Opcode::SetIndexT: {
                    const JavaValue& arrayValue = slots[in.c];
                    JavaValue* at = arrayElement(arrayValue, slots[in.b]);
                    if (!at) RAISE("Invalid Java array index");
                    // The value is popped and coerced to the element type, and it keeps its marks.
                    storeElement(*at, std::move(*--sp), arrayValue.type()->element);
                    break;
                }
                case Opcode::Binary: {
                    JavaValue& left = sp[-2];
                    // The result goes into the left operand and the right operand is cleared. A
                    // nonzero in.b then stores into slot in.b - 1, so in.b = 3 means slot 2 and 0
                    // means no store.
                    BINARY_INTO(Op(in.a), left, sp[-1], left);
                    *--sp = JavaValue();
                    if (in.b) storeTop(slots, sp, code.slotTypes[in.b - 1u], in.b - 1u);
                    break;
                }
                case Opcode::BinaryLL:
                case Opcode::BinaryLK: {
                    // Both operands come from slots or constants and the result is pushed; the
                    // BinaryL and BinaryK forms below take the left operand from the stack
                    // instead.
                    const JavaValue& left = slots[in.b];
                    const JavaValue& right =
                        in.op == Opcode::BinaryLL ? slots[in.c] : code.constants[std::size_t(in.c)];
                    BINARY_INTO(Op(in.a), left, right, *sp);
                    ++sp;
                    break;
                }
                case Opcode::BinaryL:
                case Opcode::BinaryK: {
                    JavaValue& left = sp[-1];
                    const JavaValue& right =
                        in.op == Opcode::BinaryL ? slots[in.c] : code.constants[std::size_t(in.c)];
                    BINARY_INTO(Op(in.a), left, right, left);
                    if (in.b) storeTop(slots, sp, code.slotTypes[in.b - 1u], in.b - 1u);
                    break;
                }
                case Opcode::Unary: sp[-1] = unaryOperation(Op(in.a), sp[-1]); break;
                case Opcode::ToBool: sp[-1] = JavaValue::integer(truth(sp[-1]) ? 1 : 0); break;
                case Opcode::Cast: sp[-1] = coerce(std::move(sp[-1]), code.symbols[std::size_t(in.c)]); break;
                // Jump targets are absolute instruction indices.
                case Opcode::Jump: pc = std::uint32_t(in.c); break;
                case Opcode::JumpFalse: {
                    const bool on = truth(*--sp);
                    *sp = JavaValue();
                    if (!on) pc = std::uint32_t(in.c);
                    break;
                }
                case Opcode::JumpTrue: {
                    const bool on = truth(*--sp);
                    *sp = JavaValue();
                    if (on) pc = std::uint32_t(in.c);
                    break;
                }
                case Opcode::CaseJump: {
                    // The switch value stays in slot in.b. Each case value is popped and compared
                    // with it, and a match jumps to the case body.
                    const bool match = sameValue(slots[in.b], sp[-1]);
                    *--sp = JavaValue();
                    if (match) pc = std::uint32_t(in.c);
                    break;
                }
                case Opcode::LessJumpFalse: {
                    const bool less = lessThan(sp[-2], sp[-1]);
                    sp[-1] = JavaValue();
                    sp[-2] = JavaValue();
                    sp -= 2;
                    if (!less) pc = std::uint32_t(in.c);
                    break;
                }
                case Opcode::LessJumpFalseLK:
                case Opcode::LessJumpFalseLL: {
                    const JavaValue& left = slots[in.b];
                    // The right operand's index is kept in the c field of the following Data
                    // instruction, which pc++ steps past.
                    const std::int32_t operand = instrs[pc++].c;
                    const JavaValue& right =
                        in.op == Opcode::LessJumpFalseLL ? slots[operand] : code.constants[std::size_t(operand)];
                    if (!lessThan(left, right)) pc = std::uint32_t(in.c);
                    break;
                }
                // A Data instruction holds operands for the instruction before it, so when
                // executed it does nothing.
                case Opcode::Data: break;
                case Opcode::Call:
                case Opcode::CallMember:
                case Opcode::CallSuper: {
                    const std::uint16_t argc = in.b;
                    const bool member = in.op == Opcode::CallMember;
                    SAVE();
                    f->opArgc = argc;
                    // opBase is the target for CallMember, otherwise the first argument, so the
                    // answer replaces the whole call.
                    f->opBase = f->sp - argc - (member ? 1 : 0);
                    const JavaValue* target = member ? &stack[f->opBase] : &f->receiver;
                    Symbol start = nullptr;
                    // CallSuper starts the lookup at the parent of the running method's owner. A
                    // SuperPair target is unwrapped to its receiver and starts at its owner's
                    // parent.
                    if (in.op == Opcode::CallSuper) {
                        std::optional<Symbol> parent = host_.parent(f->method->owner);
                        if (!parent) RAISE("Missing superclass");
                        start = *parent;
                    } else if (const SuperPair* pair = target->superPair()) {
                        std::optional<Symbol> parent = host_.parent(pair->owner);
                        if (!parent) RAISE("Missing superclass");
                        start = *parent;
                        target = &pair->receiver;
                    }
                    JavaCallSite& site = code.sites[pc - 1];
                    const std::span<const JavaValue> arguments(stack + f->sp - argc, argc);
                    // The cache is used only for an ordinary call whose receiver class matches. A
                    // keyed site must also fit the arguments under the current names generation. A
                    // cached script method is pushed directly with its arguments in place, and a
                    // cached native goes to callKept.
                    if (!start && site.receiverClass && receiverClass(*target) == site.receiverClass &&
                        (!site.keyed || site.fits(arguments, host_.namesGeneration()))) {
                        if (site.method) {
                            if (!pushFrame(t, *site.method, *target, f->sp - argc, argc, f->opBase, {})) goto stopped;
                            goto reload;
                        }
                        if (site.native) {
                            JavaContext context{*this, t.id, t.asynchronous};
                            DELIVER(host_.callKept(context, *target, code.symbols[std::size_t(in.c)], arguments, site));
                        }
                    }
                    JavaContext context{*this, t.id, t.asynchronous};
                    DELIVER(host_.call(context, *target, code.symbols[std::size_t(in.c)], arguments, start, site));
                }
                case Opcode::New: {
                    SAVE();
                    // Allocation is a safe point, so a collection slice may run when the collector
                    // asks for one.
                    if (cellCollector().wantsSlice()) [[unlikely]] collectAtSafePoint();
                    f->opArgc = in.b;
                    f->opBase = f->sp - in.b;
                    JavaContext context{*this, t.id, t.asynchronous};
                    DELIVER(host_.construct(context, code.symbols[std::size_t(in.c)],
                                            std::span<const JavaValue>(stack + f->opBase, in.b)));
                }
                case Opcode::ChainCall: {
                    SAVE();
                    f->opArgc = in.b;
                    f->opBase = f->sp - in.b;
                    JavaContext context{*this, t.id, t.asynchronous};
                    // Constructor chaining on the current receiver, with in.a naming the chain
                    // kind and the owner of the running method as its starting class.
                    DELIVER(host_.constructorCall(context, f->receiver, f->method->owner, ChainKind(in.a),
                                                  std::span<const JavaValue>(stack + f->opBase, in.b)));
                }
                case Opcode::NewArray: {
                    if (cellCollector().wantsSlice()) [[unlikely]] collectAtSafePoint();
                    const JavaValue& length = sp[-1];
                    const double n = length.isNumber() ? length.number() : -1;
                    // A length of 3.0 is accepted; 2.5, -1 or 100001 raise.
                    if (!(n >= 0 && n <= kMaxArrayLength) || n != std::trunc(n)) RAISE("Invalid Java array length");
                    const Symbol arrayType = code.symbols[std::size_t(in.c)];
                    auto* array = new JavaArray;
                    // Each element starts as the default value of the element type.
                    array->items.assign(std::size_t(n), defaultValue(arrayType->element));
                    sp[-1] = JavaValue::cell(arrayType, PayloadKind::Array, array);
                    break;
                }
                case Opcode::InstanceOf:
                    sp[-1] = JavaValue::integer(host_.isInstance(sp[-1], code.symbols[std::size_t(in.c)]) ? 1 : 0);
                    break;
                case Opcode::Return: {
                    JavaValue result = std::move(*--sp);
                    // A void value, from a return with no value, becomes the default result of the
                    // method's declared type.
                    if (result.type()->typeClass == TypeClass::Void) result = defaultResult(f->method->result);
                    SAVE();
                    // The common case needs no continuation and no outcome, so the value goes
                    // straight into the caller's operands.
                    if (!f->then && !f->outermost) [[likely]] {
                        returnToCaller(t, depth_, std::move(result));
                        goto reload;
                    }
                    if (!finishFrame(t, std::move(result))) goto stopped;
                    goto reload;
                }
                case Opcode::ReturnDefault:
                    SAVE();
                    if (!finishFrame(t, defaultResult(f->method->result))) goto stopped;
                    goto reload;
                case Opcode::Step:
                    // Step charges in.c steps. Loop charges in.b, then jumps back to the c of the
                    // next instruction, or to in.c when singleIteration_ is set.
                    SPEND(in.c);
                    break;
                case Opcode::Loop:
                    SPEND(in.b);
                    pc = std::uint32_t(singleIteration_ ? in.c : instrs[pc].c);
                    break;
                // The message is a constant of the compiled code, taken as text.
                case Opcode::Fail: RAISE(code.constants[std::size_t(in.c)].text());
                case Opcode::FieldInit: {
                    // The value is coerced to the field type named by symbol in.b and set through
                    // the host, even on objects.
                    if (auto stored = host_.set(f->receiver, code.symbols[std::size_t(in.c)],
                                                coerce(std::move(*--sp), code.symbols[in.b]));
                        !stored) {
                        FAULT(std::move(stored).error());
                    }
                    break;
                }
                case Opcode::FieldDefault: {
                    const Symbol name = code.symbols[std::size_t(in.c)];
                    // A default is only written when the object has no entry of that name yet.
                    if (JavaObject* object = f->receiver.object(); object && object->find(name)) break;
                    if (auto stored = host_.set(f->receiver, name, defaultValue(code.symbols[in.b])); !stored) {
                        FAULT(std::move(stored).error());
                    }
                    break;
                }
                case Opcode::IncLoopLess: {
                    // A fused step-and-test. The next instruction holds the counter slot in b and
                    // the body target in c. The one after holds the left slot in b and, in c, a
                    // slot when a is set or a constant otherwise. While left < right, control goes
                    // back to the body; otherwise it goes to in.c.
                    const Instr data = instrs[pc];
                    const Instr test = instrs[pc + 1];
                    if (auto failed = stepLocal(slots[data.b], in.a, intType, code.slotTypes[data.b])) {
                        FAULT(std::move(*failed));
                    }
                    SPEND(in.b);
                    if (singleIteration_) {
                        pc = std::uint32_t(in.c);
                        break;
                    }
                    const JavaValue& left = slots[test.b];
                    const JavaValue& right = test.a ? slots[test.c] : code.constants[std::size_t(test.c)];
                    pc = std::uint32_t(lessThan(left, right) ? data.c : in.c);
                    break;
                }
                case Opcode::IncLoop: {
                    const Instr data = instrs[pc];
                    if (auto failed = stepLocal(slots[data.b], in.a, intType, code.slotTypes[data.b])) {
                        FAULT(std::move(*failed));
                    }
                    SPEND(in.b);
                    // With singleIteration_ the loop always leaves through in.c after one step.
                    pc = std::uint32_t(singleIteration_ ? in.c : data.c);
                    break;
                }
                case Opcode::IncLocal:
                    if (auto failed = stepLocal(slots[in.c], in.a, intType, code.slotTypes[std::size_t(in.c)])) {
                        FAULT(std::move(*failed));
                    }
                    break;
            }
        }
    // Reached after any step that may change the top frame; it continues the outer loop, which
    // reloads frame state.
    reload:
        continue;
    }
#undef SAVE
#undef DELIVER
#undef RAISE
#undef FAULT
#undef SPEND
#undef BINARY_INTO
// The thread has either no frames left (finished) or a frame waiting on an asynchronous host
// answer (suspended).
stopped:
    active_.pop_back();
    --running_;
    return t.frames.empty() ? RunState::Finished : RunState::Suspended;
}

}  // namespace velk::java

// The class runtime: the host of the script machine and what the rest of
// the engine talks to when it runs scripts. It finds and loads classes
// (game sources, or compiled classes decompiled on demand), keeps static
// fields, builds objects and runs constructors in the game's order, resolves
// simple names, chooses among overloads, and falls back to natives wherever
// a class or method has no source.
//
// The game's scripts were written against a loose engine: constructors chain
// to grandparents, resource handles go where ints or objects are expected,
// numbers where texts are. The tolerance for these (scores, fallbacks,
// constructor skipping) is deliberate and exact.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/base/result.h"
#include "engine/script/call_timings.h"
#include "engine/script/java/java_lowering.h"
#include "engine/script/java/java_machine.h"
#include "engine/script/java/java_syntax.h"
#include "engine/script/natives/native_environment.h"
#include "engine/script/natives/native_registry.h"

namespace velk::script {

using java::ExecutableClass;
using java::ExecutableMethod;
using java::JavaObject;

// Where a class's source is: a path and, when already at hand, its text.
struct ClassLocation {
    std::string path;
    std::shared_ptr<const std::string> text;
};

// Class sources as the runtime asks for them. Reading may have to wait for
// a file: a lookup that fails only for that reason fails with a pending
// error, and fetch() reads the file that error names and calls `done` once it
// is provided (at once, or later from the shell's callback); then the lookup
// is asked again.
class ClassSourceProvider {
public:
    virtual ~ClassSourceProvider() = default;
    virtual Result<std::optional<ClassLocation>> resolveImport(std::string_view className,
                                                               std::string_view importedBy) = 0;
    virtual Result<std::shared_ptr<const std::string>> readSource(std::string_view path) = 0;
    virtual void fetch(const std::string& pendingPath, std::function<void()> done) = 0;
    // A resource literal of a source file as the resource store's handle.
    virtual Result<std::optional<double>> resolveResourceId(std::string_view pack, double id,
                                                            std::string_view path) {
        return std::optional<double>();
    }
};

struct RuntimeOptions {
    ClassSourceProvider* sources = nullptr;
    // Which methods of a class are lowered when it loads; all when empty.
    std::function<bool(std::string_view className, std::string_view simpleName, std::string_view method)>
        selectMethods;
    std::string floatMode = "B";
    bool allowNumericNarrowing = false;
    bool allowNumericStringArguments = false;
    bool allowResourceHandleArguments = false;
    // Engine objects a source parameter accepts besides the score table's rows.
    std::function<bool(Symbol parameterType, const JavaValue& argument)> isSourceReferenceCompatible;
    java::MachineOptions machine;
    // Wall-clock milliseconds for the timing table; no timings when empty.
    std::function<double()> wallClockMs;
};

// The game's settings: the three tolerances on, only the constructor of
// every "java.game." class lowered at load.
RuntimeOptions gameRuntimeOptions(ClassSourceProvider* sources);

class JavaRuntime final : public java::JavaHost {
public:
    struct LoadedClass {
        Symbol name = nullptr;        // full name
        Symbol simpleName = nullptr;
        std::string packageName;
        std::string path;
        std::shared_ptr<const std::string> source;
        std::shared_ptr<const java::ParsedProgram> program;
        const java::SyntaxClass* syntax = nullptr;  // inside `program`
        std::set<std::string, std::less<>> sourceMethods;  // every method with a body
        std::set<std::string, std::less<>> hintedMethods;
        std::set<std::string, std::less<>> loweredMethods;
        std::unordered_set<Symbol> unlowered;  // source methods not lowered yet
        Symbol parentName = nullptr;  // resolved at load; null for java.lang.Object
        std::shared_ptr<ExecutableClass> parsed;  // the methods lowered so far
        // parsed's methods by name, in declaration order.
        std::unordered_map<Symbol, std::vector<const ExecutableMethod*>> methodsByName;
        std::unordered_map<Symbol, Symbol> imports;  // simple name -> full name
        std::vector<std::string> wildcardPackages;
        struct NativeMethod {
            Symbol name;
            std::vector<Symbol> parameterTypes;
        };
        std::vector<NativeMethod> nativeMethods;
        // Static fields, from the first use on.
        java::CellRef<JavaObject> statics;
        bool initializing = false;
        // The asynchronous invocation running the static initializers (0:
        // none, or a synchronous run), and the invocations waiting for it.
        java::JavaThreadId initThread = 0;
        std::vector<std::function<void()>> initWaiters;
    };

    explicit JavaRuntime(RuntimeOptions options = {});
    ~JavaRuntime() override;
    JavaRuntime(const JavaRuntime&) = delete;
    JavaRuntime& operator=(const JavaRuntime&) = delete;

    java::JavaMachine& machine() { return machine_; }
    NativeRegistry& natives() { return natives_; }
    NativeEnvironment& environment() { return environment_; }
    CallTimings& timings() { return timings_; }

    // Loads a class and everything it pulls in; nothing for a class only the
    // natives know. Fails "Java import unresolved: {name}" and with every
    // failure of the load.
    Result<const ExecutableClass*> loadClass(std::string_view name, std::string_view importedBy = {});
    // As loadClass, reading the files it waits for; `done` runs when it has
    // loaded or failed (at once when every read answers at once).
    void loadClassAsync(std::string name, std::function<void(Result<const ExecutableClass*>)> done);
    // Adds the classes of a source text as if a file at `path` held them
    // (tests and tools), then loads them.
    Result<void> addSource(std::string path, std::string text);

    // Runs a method of a class or object to its end (the overload rules apply).
    Result<JavaValue> invoke(const JavaValue& receiver, std::string_view method, std::vector<JavaValue> arguments);
    // As invoke, in an asynchronous invocation; `done` receives the result.
    Result<void> invokeAsync(const JavaValue& receiver, std::string_view method, std::vector<JavaValue> arguments,
                             java::JavaMachine::Completion done = {});
    Result<JavaValue> construct(std::string_view typeName, std::vector<JavaValue> arguments);
    // As construct, in an asynchronous invocation; `done` receives the object.
    Result<void> constructAsync(std::string_view typeName, std::vector<JavaValue> arguments,
                                java::JavaMachine::Completion done = {});
    Result<JavaValue> global(std::string_view name);
    Result<JavaValue> get(const JavaValue& value, std::string_view field);

    // Stops threads, fails waiters and forgets timers, then collects the
    // cycles they held. Destroying the runtime disposes it and collects the
    // cycles its classes' statics and suspended scripts held.
    void dispose();
    // Between script runs (the driver calls it after running timers or a
    // frame's scripts): one slice of the cycle collector when it has enough
    // candidates or a script asked for a full collection. Returns the cells
    // freed.
    std::size_t collectGarbage();

    // ---- the rules, also used by natives ----
    Symbol resolveName(Symbol name) const;
    // The class, its parent, its parent's parent, ... as far as classes are
    // loaded (the first ancestor that is not loaded ends the list).
    Result<std::vector<Symbol>> lineage(Symbol className) const;
    std::optional<Symbol> parentOf(Symbol className) const;
    // nothing: not applicable.
    std::optional<int> parameterScore(Symbol declared, const JavaValue& argument, bool forSourceMethod) const;
    // The method of `owner` named `name` that fits the arguments best; null when none fits.
    Result<const ExecutableMethod*> selectMethod(const LoadedClass& owner, Symbol name,
                                                 std::span<const JavaValue> arguments) const;
    const LoadedClass* findClass(Symbol fullName) const;
    bool isKnownClass(Symbol name) const;  // loaded, or known to the natives

    // ---- JavaHost ----
    java::HostResult get(JavaContext& context, const JavaValue& target, Symbol name) override;
    Result<void> set(const JavaValue& target, Symbol name, JavaValue value) override;
    java::HostResult global(JavaContext& context, Symbol name) override;
    java::HostResult construct(JavaContext& context, Symbol typeName, std::span<const JavaValue> arguments) override;
    java::HostResult constructorCall(JavaContext& context, const JavaValue& receiver, Symbol owner,
                                     java::ChainKind kind, std::span<const JavaValue> arguments) override;
    java::HostResult call(JavaContext& context, const JavaValue& receiver, Symbol name,
                          std::span<const JavaValue> arguments, Symbol startClass, java::JavaCallSite& site) override;
    java::HostResult callKept(JavaContext& context, const JavaValue& receiver, Symbol name,
                              std::span<const JavaValue> arguments, java::JavaCallSite& site) override;
    std::optional<Symbol> parent(Symbol className) override;
    bool isInstance(const JavaValue& value, Symbol typeName) override;
    bool supportsAsync() const override { return true; }
    std::uint64_t namesGeneration() const override { return (classGeneration_ << 32) + natives_.version() + 1; }

private:
    using Attempt = std::function<java::HostResult(JavaContext&)>;

    // Runs a host operation, reading any class source it waits for and
    // trying again (suspending an asynchronous caller meanwhile).
    java::HostResult withSources(JavaContext& context, Attempt attempt);
    // Whether an operation failed only because a class source is not read yet.
    bool waitsForFile(const java::HostResult& result) const {
        return options_.sources && result.kind() == java::HostResult::Kind::Error && result.failure().isPending();
    }
    Result<const ExecutableClass*> loadSynchronously(Symbol name, std::string_view importedBy);

    // Loading (runtime_loading.cpp).
    struct HintTarget {
        Symbol name = nullptr;  // null: nothing to load
        bool import = false;    // recorded as an import of the hinting class
    };
    Result<LoadedClass*> loadDependency(Symbol name, std::string_view importedBy);
    [[gnu::noinline]] Result<LoadedClass*> recordClass(Symbol name, std::string_view importedBy);
    Result<void> linkClass(LoadedClass& owner);
    [[gnu::noinline]] Result<Symbol> chooseParent(const LoadedClass& owner);
    [[gnu::noinline]] Result<HintTarget> hintTarget(const LoadedClass& owner, const std::string& hint);
    Result<std::shared_ptr<const java::ParsedProgram>> programAt(const std::string& path,
                                                                 const std::shared_ptr<const std::string>& text);
    java::LowerOptions lowerOptions(const LoadedClass& owner);
    // Lowers with the class's options; a resource literal that fails fails the lowering.
    Result<ExecutableClass> lower(const LoadedClass& owner, std::set<std::string, std::less<>> methods);
    Result<void> lowerMethod(LoadedClass& owner, Symbol name);
    Result<void> preloadTypeHints(LoadedClass& owner, const std::set<std::string, std::less<>>& methods);
    Result<void> importClass(LoadedClass& owner, Symbol simple, Symbol full);
    void forget(Symbol name);
    void registerMethod(LoadedClass& owner, const ExecutableMethod& method);

    // Calls and objects (runtime_calls.cpp).
    Result<void> ensureInitialized(LoadedClass& owner);
    bool createStatics(LoadedClass& owner);
    const ExecutableMethod& fieldInitializer(LoadedClass& owner, bool isStatic);
    // Before an operation on a class's statics: nothing when they are ready
    // (synchronously initialized when needed); in an asynchronous invocation
    // otherwise the answer that initializes the first class of the lineage
    // that is not ready (or waits for the invocation doing it) and then
    // runs `retry`.
    std::optional<java::HostResult> prepareStatics(JavaContext& context, LoadedClass& owner, Attempt retry);
    bool staticsReady(const LoadedClass& owner, java::JavaThreadId thread) const;
    java::HostResult initializeAsync(JavaContext& context, LoadedClass& owner, Attempt retry);
    // `attempt` run later for a suspended invocation, resolving names as the
    // class that was active when it suspended.
    Attempt resumable(Attempt attempt);
    java::HostResult runConstructor(LoadedClass& owner, const JavaValue& object, std::vector<JavaValue> arguments);
    java::HostResult instanceFields(LoadedClass& owner, const JavaValue& object);
    java::HostResult callNow(JavaContext& context, const JavaValue& receiver, Symbol name,
                             std::span<const JavaValue> arguments, Symbol startClass, java::JavaCallSite* site);
    java::HostResult constructNow(JavaContext& context, Symbol typeName, std::span<const JavaValue> arguments);
    java::HostResult callSource(LoadedClass& owner, const ExecutableMethod& method, const JavaValue& receiver,
                                std::span<const JavaValue> arguments, java::JavaCallSite* site);
    java::HostResult callNative(JavaContext& context, Symbol className, const JavaValue& receiver, Symbol name,
                                std::span<const JavaValue> arguments, java::JavaCallSite* site, bool& found);
    // Retries a call whose failure waits for a class source, once it is read.
    java::HostResult afterSources(JavaContext& context, java::HostResult result, const JavaValue& receiver,
                                  Symbol name, std::span<const JavaValue> arguments, Symbol startClass);
    java::HostResult nativeConstructor(JavaContext& context, Symbol className, const JavaValue& receiver,
                                       std::span<const JavaValue> arguments, bool& found);
    LoadedClass* classOfValue(const JavaValue& value) const;
    LoadedClass* mutableClass(Symbol fullName) const;
    Result<std::vector<LoadedClass*>> lineageOf(LoadedClass* start) const;
    java::HostResult parentConstructor(JavaContext& context, LoadedClass& owner, const JavaValue& object,
                                       std::vector<JavaValue> arguments);
    java::HostResult chainTo(JavaContext& context, Symbol target, const JavaValue& object,
                             std::vector<JavaValue> arguments);
    Symbol resolveIn(const LoadedClass& owner, std::string_view name) const;
    Symbol ownerClass(Symbol simpleOwner) const;
    const java::ExecutableField* declaredField(const LoadedClass& owner, Symbol name, bool isStatic) const;
    const LoadedClass* activeClass() const;
    bool acceptsAll(const LoadedClass& owner, const LoadedClass::NativeMethod& method,
                    std::span<const JavaValue> arguments) const;

    // Declared first, destroyed last: once everything the runtime holds is
    // gone, the cycles it held are garbage.
    struct CollectWhenGone {
        ~CollectWhenGone();
    } collectWhenGone_;
    RuntimeOptions options_;
    java::JavaMachine machine_;
    NativeRegistry natives_;
    NativeEnvironment environment_;
    TimerQueue timers_;
    CallTimings timings_;
    NativeScorer nativeScorer_;

    std::unordered_map<Symbol, std::unique_ptr<LoadedClass>> classes_;
    std::unordered_set<Symbol> loading_;
    std::unordered_map<Symbol, Symbol> aliases_;  // simple name -> full name
    std::unordered_map<Symbol, ClassLocation> sourceLocations_;
    std::unordered_map<std::string, std::shared_ptr<const java::ParsedProgram>> programs_;  // by path
    // The class each lowered method (and field initializer run) belongs to:
    // the running frame's method tells which class is active.
    std::unordered_map<const ExecutableMethod*, LoadedClass*> methodOwners_;
    // Per object, the classes whose instance field initializers have run.
    // Kept while the object is being constructed.
    std::unordered_map<const JavaObject*, std::unordered_set<Symbol>> instanceInitialized_;
    std::optional<Error> literalError_;  // the first literal that failed during one lowering
    // Set while an operation of a suspended invocation runs again outside it.
    std::optional<const LoadedClass*> activeOverride_;
    std::uint64_t classGeneration_ = 0;  // grows when a class is recorded or forgotten, or an import is added
    bool disposed_ = false;
};

}  // namespace velk::script

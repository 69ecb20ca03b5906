// Calls, overloads, static initialization and the game's constructor order.
#include <algorithm>
#include <format>

#include "engine/script/java_runtime.h"

namespace velk::script {

using java::builtins;
using java::ChainKind;
using java::HostResult;
using java::intern;
using java::PayloadKind;
using java::TypeClass;

namespace {

// Counts the int, float and double type classes, plus the general primitive class, as primitive.
// parameterScore uses this to reject a null argument for such a parameter.
bool isPrimitive(Symbol type) {
    switch (type->typeClass) {
        case TypeClass::Int:
        case TypeClass::Float:
        case TypeClass::Double:
        case TypeClass::Primitive: return true;
        default: return false;
    }
}

// Interned once, on first use. Native constructors are looked up in the registry under this name.
Symbol initName() {
    static const Symbol name = intern("<init>");
    return name;
}

// Accepts either the builtin object symbol or the fully qualified name, because a type may be
// written either way.
bool isObjectType(Symbol type) {
    static const Symbol full = intern("java.lang.Object");
    return type == builtins().objectType || type == full;
}

bool isFloating(Symbol type) {
    return type->typeClass == TypeClass::Float || type->typeClass == TypeClass::Double;
}

// The first statement of a constructor when it is this(...) or super(...).
const java::Expr* explicitChain(const ExecutableMethod& constructor) {
    // Returns the call expression, or null in any of these cases: the body is missing or is not a
    // non-empty block; the first statement is not an expression call; or the callee is bound to a
    // local slot. A callee named this or super but held in a local slot is therefore not treated
    // as a chain call.
    const java::Stmt* body = constructor.body.get();
    if (!body || body->kind != java::StmtKind::Block || body->statements.empty()) return nullptr;
    const java::Stmt& first = *body->statements.front();
    if (first.kind != java::StmtKind::Expr || first.expr->kind != java::ExprKind::Call) return nullptr;
    const java::Expr& callee = *first.expr->left;
    if (callee.kind != java::ExprKind::Name || callee.slot >= 0) return nullptr;
    if (callee.text != builtins().thisName && callee.text != builtins().superName) return nullptr;
    return first.expr.get();
}

// Collects every name with no local slot in the tree, depth first over left, right, extra and then
// items, keeping duplicates. runConstructor uses it to find which fields the super(...) arguments
// mention.
void namesIn(const java::Expr& expr, std::vector<Symbol>& out) {
    if (expr.kind == java::ExprKind::Name && expr.slot < 0) out.push_back(expr.text);
    for (const auto* child : {expr.left.get(), expr.right.get(), expr.extra.get()}) {
        if (child) namesIn(*child, out);
    }
    for (const auto& item : expr.items) namesIn(*item, out);
}

}  // namespace

// ---------------------------------------------------------------- overloads

std::optional<int> JavaRuntime::parameterScore(Symbol declared, const JavaValue& argument,
                                               bool forSourceMethod) const {
    // A lower score is a closer fit, and nullopt means the argument cannot be passed at all. The
    // cases below are tried in order and the first match wins. For example, an int argument scores
    // 1 against a float parameter and 2 against a double one, so f(float) is preferred for f(3).
    // The cases guarded by forSourceMethod apply only to overloads declared in source.
    const Symbol type = argument.type();
    const auto sameClass = [this](Symbol a, Symbol b) {
        if (a == b) return true;
        // Primitive, text and array types are never class names to resolve.
        if (a->typeClass != TypeClass::Other || b->typeClass != TypeClass::Other) {
            return a->typeClass == TypeClass::String && b->typeClass == TypeClass::String;
        }
        if (isObjectType(a) && isObjectType(b)) return true;
        if (a->isArray || b->isArray) return false;
        // Resolving both names lets a simple and a qualified spelling of the same class match.
        return resolveName(a) == resolveName(b);
    };
    // The distance up the lineage of a loaded class to `target`, or to an
    // interface declared in the lineage (the declaring class's distance + 1).
    const auto lineageDistance = [this](Symbol className, Symbol target) -> std::optional<int> {
        // Returns nullopt when the class is not loaded or its lineage cannot be built.
        LoadedClass* owner = mutableClass(resolveName(className));
        if (!owner) return std::nullopt;
        auto chain = lineageOf(owner);
        if (!chain) return std::nullopt;
        const Symbol wanted = resolveName(target);
        int distance = 0;
        for (const LoadedClass* at : *chain) {
            if (at->name == wanted) return distance;
            ++distance;
        }
        // The target may be the parent of the last loaded class, which is itself not loaded. For a
        // chain [C, B] whose parent is A, C against A gives 2.
        if (chain->back()->parentName == wanted) return distance;
        // Interfaces score the declaring class's index plus 1. An interface declared on the class
        // itself therefore ties with its direct parent at 1.
        distance = 0;
        for (const LoadedClass* at : *chain) {
            for (const std::string& interface : at->parsed->interfaces) {
                if (resolveIn(*at, interface) == wanted) return distance + 1;
            }
            ++distance;
        }
        return std::nullopt;
    };

    // A null whose type is Object fits any reference parameter at 5. A typed null fits its own
    // class at 0, an Object parameter at 20, and otherwise by lineage distance.
    if (argument.isNull()) {
        if (isPrimitive(declared)) return std::nullopt;
        if (isObjectType(type)) return 5;
        if (sameClass(type, declared)) return 0;
        if (isObjectType(declared)) return 20;
        return lineageDistance(type, declared);
    }
    // A resource payload passed to an int parameter scores 1. This is checked before the
    // exact-class test.
    if (argument.kind() == PayloadKind::Resource && declared->typeClass == TypeClass::Int) return 1;
    if (sameClass(type, declared)) return 0;
    if (type->typeClass == TypeClass::Int && declared->typeClass == TypeClass::Float) return 1;
    if (argument.isText() && isObjectType(type) && declared->typeClass == TypeClass::String) return 1;
    if (type->typeClass == TypeClass::Int && declared->typeClass == TypeClass::Double) return 2;
    if (type->typeClass == TypeClass::Float && declared->typeClass == TypeClass::Double) return 1;
    // A float to int narrowing fits at 4 when the argument is a numeric literal, and at 6 only if
    // the narrowing option is on. Otherwise it falls through to the later cases.
    if (isFloating(type) && declared->typeClass == TypeClass::Int) {
        if (argument.numericLiteral()) return 4;
        if (options_.allowNumericNarrowing) return 6;
    }
    // The score is 1000 so that any other applicable overload outscores a number passed as text.
    if (forSourceMethod && options_.allowNumericStringArguments && argument.isNumber() &&
        declared->typeClass == TypeClass::String) {
        return 1000;
    }
    if (forSourceMethod && options_.allowResourceHandleArguments &&
        resolveName(type)->text == "java.util.resource.ResourceRef" &&
        resolveName(declared)->text == "java.util.resource.GameRef") {
        return 8;
    }
    // An Object parameter accepts any remaining argument at 20. Any lineage match closer than 20
    // steps beats it.
    if (isObjectType(declared)) return 20;
    // An object argument is scored by the lineage of its runtime class, not by its static type.
    if (argument.object()) {
        if (auto distance = lineageDistance(argument.object()->className, declared)) return distance;
    }
    // The host compatibility callback is the last resort before rejection.
    if (forSourceMethod && options_.isSourceReferenceCompatible &&
        options_.isSourceReferenceCompatible(resolveName(declared), argument)) {
        return 8;
    }
    return std::nullopt;
}

// Sums the parameter scores of each candidate with the exact argument count; there are no varargs.
// The lowest sum wins. For argument (int), f(float) sums 1 and f(double) sums 2, so f(float) is
// chosen. It returns nullptr rather than an error when no method has the name or none applies. An
// equal sum over identical parameter types keeps the later candidate. An equal sum over differing
// types is ambiguous, but only if no lower sum turns up afterwards.
Result<const ExecutableMethod*> JavaRuntime::selectMethod(const LoadedClass& owner, Symbol name,
                                                          std::span<const JavaValue> arguments) const {
    const ExecutableMethod* best = nullptr;
    // bestScore is only compared once best is set, so its starting value does not matter.
    int bestScore = 0;
    bool tied = false;
    bool tiedDiffer = false;
    const auto candidates = owner.methodsByName.find(name);
    if (candidates == owner.methodsByName.end()) return nullptr;
    for (const ExecutableMethod* method : candidates->second) {
        if (method->parameters.size() != arguments.size()) continue;
        int sum = 0;
        bool applicable = true;
        for (std::size_t i = 0; i < arguments.size() && applicable; ++i) {
            const auto score = parameterScore(method->parameters[i].type, arguments[i], true);
            if (!score) applicable = false;
            else sum += *score;
        }
        if (!applicable) continue;
        // A strictly lower sum clears both tie flags, so ambiguity is reported only for the final
        // best score.
        if (!best || sum < bestScore) {
            best = method;
            bestScore = sum;
            tied = false;
            tiedDiffer = false;
        } else if (sum == bestScore) {
            // Equal signatures: the last declared wins.
            bool same = true;
            for (std::size_t i = 0; i < arguments.size(); ++i) {
                same = same && method->parameters[i].type == best->parameters[i].type;
            }
            tied = true;
            tiedDiffer = tiedDiffer || !same;
            best = method;
        }
    }
    if (tied && tiedDiffer) {
        return fail(std::format("Ambiguous Java source overload: {}.{}", owner.name->text, name->text));
    }
    return best;
}

// ---------------------------------------------------------------- statics

// The static field map with every field's default value; whether any
// static field has an initializer to run.
bool JavaRuntime::createStatics(LoadedClass& owner) {
    // Replaces any previous statics object with a fresh one holding type defaults. The return
    // value tells callers whether an initializer run is needed at all.
    owner.statics = java::CellRef<JavaObject>(new JavaObject(owner.name));
    bool initializers = false;
    for (const java::ExecutableField& field : owner.parsed->fields) {
        if (!field.isStatic) continue;
        owner.statics->insert(field.name, java::defaultValue(field.type));
        initializers = initializers || field.expr;
    }
    return initializers;
}

// The machine's field initializer run of a class, known as the class's own
// method so names inside it resolve as the class.
const ExecutableMethod& JavaRuntime::fieldInitializer(LoadedClass& owner, bool isStatic) {
    // Registers the class under the initializer's address, so later lookups of that method's owner
    // find this class.
    const ExecutableMethod& initializer = machine_.fieldInitializer(*owner.parsed, isStatic);
    methodOwners_[&initializer] = &owner;
    return initializer;
}

// The object is not ready until statics exist. During initialization, the initializing thread sees
// partial values, and so does everyone when initThread is 0. The synchronous path never sets
// initThread, so its initialization is visible to all threads. Other threads are refused until an
// asynchronous initialization ends.
bool JavaRuntime::staticsReady(const LoadedClass& owner, java::JavaThreadId thread) const {
    if (!owner.statics) return false;
    // A use inside the class's own initialization sees the values set so far.
    return !owner.initializing || owner.initThread == 0 || owner.initThread == thread;
}

// nullopt means the caller may proceed. Otherwise the returned result (an error, a suspension or
// an initializer invocation) must be returned as is.
std::optional<HostResult> JavaRuntime::prepareStatics(JavaContext& context, LoadedClass& owner, Attempt retry) {
    // A synchronous context initializes the whole lineage at once, recursively.
    if (!context.asynchronous) {
        if (auto ready = ensureInitialized(owner); !ready) return HostResult::error(std::move(ready).error());
        return std::nullopt;
    }
    LoadedClass* first = nullptr;
    std::size_t steps = 0;
    // The walk is bounded by the class count so a parent cycle cannot loop. It keeps the last
    // unready class, which is the farthest ancestor. For C extends B extends A with none ready, A
    // runs first. The retry then re-enters here and finds B, then C.
    for (LoadedClass* at = &owner; at && steps <= classes_.size(); ++steps) {
        if (!staticsReady(*at, context.thread)) first = at;
        at = at->parentName ? mutableClass(at->parentName) : nullptr;
    }
    if (!first) return std::nullopt;
    return initializeAsync(context, *first, std::move(retry));
}

// Static initializers of an asynchronous invocation run as part of it (they
// may wait); a second invocation that needs the class meanwhile waits for
// them, and every waiter tries its operation again when they end.
HostResult JavaRuntime::initializeAsync(JavaContext& context, LoadedClass& owner, Attempt retry) {
    // Another invocation is already running this initializer. This one queues a waiter that
    // resumes its own thread with the retry's result, and suspends.
    const java::JavaThreadId thread = context.thread;
    if (owner.statics && owner.initializing) {
        owner.initWaiters.push_back([this, thread, later = resumable(std::move(retry))] {
            JavaContext resumed{machine_, thread, true};
            machine_.resume(thread, later(resumed));
        });
        return HostResult::suspend();
    }
    // With no initializer to run, the defaults are final and the retry runs at once in the same
    // context.
    const bool initializers = createStatics(owner);
    if (!initializers) return retry(context);
    owner.initializing = true;
    owner.initThread = thread;
    const ExecutableMethod& initializer = fieldInitializer(owner, true);
    LoadedClass* target = &owner;
    // The initializer runs as a nested invocation with the class value as receiver. Its
    // continuation then clears the flags, drops the statics on failure, wakes waiters and finally
    // runs this caller's retry.
    return HostResult::invoke(
        initializer, JavaValue::classValue(owner.name), {},
        [this, target, thread, later = resumable(std::move(retry))](Result<JavaValue> done) {
            target->initializing = false;
            target->initThread = 0;
            if (!done) target->statics = {};  // the next use tries again
            // The list is moved out and cleared before waking. A waiter that has to queue again
            // lands on a fresh list rather than the one being iterated.
            auto waiters = std::move(target->initWaiters);
            target->initWaiters.clear();
            // Waiters wake even on failure. Their retries find no statics and start initialization
            // again.
            for (auto& wake : waiters) wake();
            if (!done) return HostResult::error(std::move(done).error());
            JavaContext resumed{machine_, thread, true};
            return later(resumed);
        });
}

// Returns at once when statics exist or initialization is under way. A nested use during the run
// therefore proceeds with the values set so far.
Result<void> JavaRuntime::ensureInitialized(LoadedClass& owner) {
    if (owner.statics || owner.initializing) return {};
    TRY(lineageOf(&owner));  // parents first, so the chain must end
    // The parent is initialized before this class's statics are created. The self-parent check
    // prevents direct recursion on the same class.
    if (owner.parentName) {
        if (LoadedClass* parent = mutableClass(owner.parentName); parent && parent != &owner) {
            TRY(ensureInitialized(*parent));
        }
    }
    const bool initializers = createStatics(owner);
    if (!initializers) return {};
    // Static initializers run to their end at once, also under an
    // asynchronous caller: nested uses see the values set so far.
    owner.initializing = true;
    const ExecutableMethod& initializer = fieldInitializer(owner, true);
    // initThread stays 0, so staticsReady admits every thread during this run.
    auto done = machine_.invoke(initializer, JavaValue::classValue(owner.name), {});
    owner.initializing = false;
    if (!done) {
        owner.statics = {};  // the next use tries again
        return std::unexpected(std::move(done).error());
    }
    return {};
}

// ---------------------------------------------------------------- calls

HostResult JavaRuntime::callSource(LoadedClass& owner, const ExecutableMethod& method, const JavaValue& receiver,
                                   std::span<const JavaValue> arguments, java::JavaCallSite* site) {
    // Timing applies only when a wall clock is supplied and the method name is timed. Elapsed
    // milliseconds are recorded under "SimpleName.method". A timed call never fills the call site.
    if (options_.wallClockMs && CallTimings::isTimed(method.name->text)) {
        const double start = options_.wallClockMs();
        std::string key = std::format("{}.{}", owner.simpleName->text, method.name->text);
        return HostResult::invokeThen(method, receiver, [this, start, key](Result<JavaValue> result) {
            timings_.record(key, start, options_.wallClockMs() - start);
            return HostResult::from(std::move(result));
        });
    }
    // The call site may keep the method for receivers of the same class: a
    // method without parameters cannot lose an overload to another argument
    // list, any other holds for arguments of the same types.
    const Symbol receiverClass = receiver.object() ? receiver.object()->className : receiver.className();
    // The site is filled only when the receiver is an object or a class value of this very class.
    if (site && (receiverClass == owner.name || receiver.object())) {
        if (method.parameters.empty()) {
            site->forget();
            site->receiverClass = receiverClass;
            site->method = &method;
        } else if (!options_.isSourceReferenceCompatible && java::JavaCallSite::keyable(arguments)) {
            site->forget();
            site->receiverClass = receiverClass;
            site->method = &method;
            site->keyBy(arguments, namesGeneration());
        }
    }
    return HostResult::invoke(method, receiver);
}

// Calls the native of a class that fits the arguments (`found` false when
// none does); the call site may keep it for receivers of the same class and
// arguments of the same types.
HostResult JavaRuntime::callNative(JavaContext& context, Symbol className, const JavaValue& receiver, Symbol name,
                                   std::span<const JavaValue> arguments, java::JavaCallSite* site, bool& found) {
    // A lookup error is returned as is. When nothing matches, found is false and the void result
    // must be ignored by the caller.
    auto entry = natives_.find(className, name, arguments, &nativeScorer_);
    if (!entry) return HostResult::error(std::move(entry).error());
    found = *entry != nullptr;
    if (!found) return HostResult::value(JavaValue::voidValue());
    const Symbol receiverClass = receiver.object() ? receiver.object()->className : receiver.className();
    // Caching also requires a known receiver class.
    if (site && receiverClass && !options_.isSourceReferenceCompatible && java::JavaCallSite::keyable(arguments)) {
        site->forget();
        site->receiverClass = receiverClass;
        site->native = *entry;
        site->keyBy(arguments, namesGeneration());
    }
    return natives_.call(context, **entry, receiver, arguments);
}

// Scores with forSourceMethod false. The source-only conversions therefore never make a declared
// native look applicable: numbers as text, resource handles and the host callback.
bool JavaRuntime::acceptsAll(const LoadedClass& owner, const LoadedClass::NativeMethod& method,
                             std::span<const JavaValue> arguments) const {
    if (method.parameterTypes.size() != arguments.size()) return false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (!parameterScore(method.parameterTypes[i], arguments[i], false)) return false;
    }
    return true;
}

HostResult JavaRuntime::call(JavaContext& context, const JavaValue& receiver, Symbol name,
                             std::span<const JavaValue> arguments, Symbol startClass, java::JavaCallSite& site) {
    // The first attempt may fill the call site. Only a result that waits for a class file is
    // retried.
    HostResult result = callNow(context, receiver, name, arguments, startClass, &site);
    return afterSources(context, std::move(result), receiver, name, arguments, startClass);
}

HostResult JavaRuntime::callKept(JavaContext& context, const JavaValue& receiver, Symbol name,
                                 std::span<const JavaValue> arguments, java::JavaCallSite& site) {
    // site.native holds the registry entry stored by callNative.
    const auto* entry = static_cast<const NativeRegistry::Entry*>(site.native);
    HostResult result = natives_.call(context, *entry, receiver, arguments);
    return afterSources(context, std::move(result), receiver, name, arguments, nullptr);
}

HostResult JavaRuntime::afterSources(JavaContext& context, HostResult result, const JavaValue& receiver, Symbol name,
                                     std::span<const JavaValue> arguments, Symbol startClass) {
    if (!waitsForFile(result)) return result;
    // The call waits for a class source: try again once it is read.
    std::vector<JavaValue> copied(arguments.begin(), arguments.end());
    return withSources(context, [this, receiver, name, copied = std::move(copied), startClass](JavaContext& ctx) {
        return callNow(ctx, receiver, name, copied, startClass, nullptr);
    });
}

HostResult JavaRuntime::callNow(JavaContext& context, const JavaValue& receiver, Symbol name,
                                std::span<const JavaValue> arguments, Symbol startClass, java::JavaCallSite* site) {
    // Without an explicit start class, the start comes from the receiver, in this order: class
    // value, text as String, object class, a native class for its type, then a native class
    // registered under its name.
    Symbol start = startClass;
    if (!start) {
        if (const Symbol className = receiver.className()) start = className;
        else if (receiver.isText()) start = builtins().javaLangString;
        else if (const JavaObject* object = receiver.object()) start = object->className;
        else if (const Symbol native = resolveName(receiver.type()); natives_.hasClass(native)) start = native;
        else if (const Symbol named = natives_.classNamed(receiver.type())) start = named;
        else {
            return HostResult::error(
                Error(std::format("Java call target unavailable: {}.{}", receiver.type()->text, name->text)));
        }
    }
    // The ring of 16 catches a short cycle the second time a class appears. For A to B to A, A is
    // found among [A, B]. Longer cycles hit the step limit of the class count plus 1.
    Symbol visited[16];
    std::size_t visitedCount = 0;
    std::size_t steps = 0;
    bool nativeDeclared = false;
    for (Symbol at = start; at; ++steps) {
        // Lineages are short: the last few classes catch a cycle at once,
        // the step count any longer one.
        const std::size_t known = std::min(visitedCount, std::size(visited));
        if (steps > classes_.size() + 1 || std::find(visited, visited + known, at) != visited + known) {
            return HostResult::error(Error(std::format("Java inheritance cycle at {}", at->text)));
        }
        visited[visitedCount++ % std::size(visited)] = at;
        LoadedClass* owner = mutableClass(at);
        if (owner) {
            // Statics are prepared before any method of the class runs. When this returns nullopt,
            // initialization finished synchronously or needs nothing more.
            if (!staticsReady(*owner, context.thread)) {
                std::vector<JavaValue> copied(arguments.begin(), arguments.end());
                auto retry = [this, receiver, name, copied, startClass](JavaContext& c) {
                    return callNow(c, receiver, name, copied, startClass, nullptr);
                };
                auto pending = prepareStatics(context, *owner, std::move(retry));
                if (pending) return std::move(*pending);
            }
            // Methods are lowered lazily, by name, on the first call that reaches this class.
            if (owner->unlowered.contains(name)) {
                // Hints first: a hint that waits for a file leaves the method
                // unlowered, so the next try hints again.
                if (context.asynchronous) {
                    if (auto hinted = preloadTypeHints(*owner, {name->text}); !hinted) {
                        return HostResult::error(std::move(hinted).error());
                    }
                }
                if (auto lowered = lowerMethod(*owner, name); !lowered) {
                    return HostResult::error(std::move(lowered).error());
                }
            }
            auto selected = selectMethod(*owner, name, arguments);
            if (!selected) return HostResult::error(std::move(selected).error());
            // A fitting source method wins over natives of the same class. An explicit start class
            // disables caching.
            if (*selected) return callSource(*owner, **selected, receiver, arguments, startClass ? nullptr : site);
            // Only remembered for the error message, to tell a declared but unimplemented native
            // apart from a missing method.
            for (const LoadedClass::NativeMethod& declared : owner->nativeMethods) {
                if (declared.name == name && acceptsAll(*owner, declared, arguments)) nativeDeclared = true;
            }
        }
        // The native registry is consulted for each class on the walk, including classes that were
        // never loaded from source. An error ends the search; a miss continues upward.
        if (natives_.hasClass(at)) {
            bool found = false;
            HostResult answered = callNative(context, at, receiver, name, arguments, startClass ? nullptr : site, found);
            if (found || answered.kind() == HostResult::Kind::Error) return answered;
        }
        // A class not loaded from source ends the walk, since its parent is unknown.
        if (!owner) break;
        at = owner->parentName;
    }
    const char* what = nativeDeclared ? "Java native implementation missing" : "Java method/native missing";
    return HostResult::error(
        Error(std::format("{}: {}.{}({})", what, start->text, name->text, java::typeNames(arguments))));
}

// ---------------------------------------------------------------- objects

HostResult JavaRuntime::instanceFields(LoadedClass& owner, const JavaValue& object) {
    // Each object keeps the set of classes whose instance field initializers have run. A second
    // request for the same class returns void. This lets constructorCall, runConstructor and
    // chainTo all request them without running them twice. Values with no object skip this guard.
    const JavaObject* target = object.object();
    if (target && !instanceInitialized_[target].insert(owner.name).second) {
        return HostResult::value(JavaValue::voidValue());
    }
    const ExecutableMethod& initializer = fieldInitializer(owner, false);
    return HostResult::invoke(initializer, object, {});
}

HostResult JavaRuntime::construct(JavaContext& context, Symbol typeName, std::span<const JavaValue> arguments) {
    // The arguments are copied and the build is retried only when the first attempt waits for a
    // class file.
    HostResult result = constructNow(context, typeName, arguments);
    if (!waitsForFile(result)) return result;
    std::vector<JavaValue> copied(arguments.begin(), arguments.end());
    return withSources(context, [this, typeName, copied = std::move(copied)](JavaContext& ctx) {
        return constructNow(ctx, typeName, copied);
    });
}

HostResult JavaRuntime::constructNow(JavaContext& ctx, Symbol typeName, std::span<const JavaValue> copied) {
    const Symbol resolved = resolveName(typeName);
    LoadedClass* owner = mutableClass(resolved);
    // A class with a known source location is loaded on demand. Any other unknown class falls to a
    // native constructor, with the class value as receiver.
    if (!owner && sourceLocations_.contains(resolved)) {
        auto loaded = loadDependency(resolved, {});
        if (!loaded) return HostResult::error(std::move(loaded).error());
        owner = *loaded;
    }
    if (!owner) {
        auto answered =
            natives_.invoke(ctx, resolved, initName(), JavaValue::classValue(resolved), copied, &nativeScorer_);
        if (answered) return std::move(*answered);
        return HostResult::error(Error(
            std::format("Java constructor/native missing: {}({})", resolved->text, java::typeNames(copied))));
    }
    // Statics are ready before the object is allocated. A pending initialization retries the whole
    // construction.
    if (!staticsReady(*owner, ctx.thread)) {
        std::vector<JavaValue> arguments(copied.begin(), copied.end());
        auto pending = prepareStatics(ctx, *owner, [this, typeName, arguments](JavaContext& c) {
            return constructNow(c, typeName, arguments);
        });
        if (pending) return std::move(*pending);
    }
    auto chain = lineageOf(owner);
    if (!chain) return HostResult::error(std::move(chain).error());
    auto* object = new JavaObject(owner->name);
    const JavaValue value = JavaValue::object(object);
    // Instance fields from the root of the lineage down, default values.
    for (auto it = chain->rbegin(); it != chain->rend(); ++it) {
        for (const java::ExecutableField& field : (*it)->parsed->fields) {
            if (!field.isStatic && !object->find(field.name)) {
                object->insert(field.name, java::defaultValue(field.type));
            }
        }
    }
    HostResult constructed = runConstructor(*owner, value, {copied.begin(), copied.end()});
    // The initialized-classes guard for this object is erased on success or failure alike, so the
    // map holds only objects still being built.
    return java::whenDone(std::move(constructed), [this, value](Result<JavaValue> done) {
        instanceInitialized_.erase(value.object());
        if (!done) return HostResult::error(std::move(done).error());
        return HostResult::value(value);
    });
}

// Source constructors are methods named after the simple class name. The context here is
// synchronous, on thread 0.
HostResult JavaRuntime::runConstructor(LoadedClass& owner, const JavaValue& object, std::vector<JavaValue> arguments) {
    JavaContext context{machine_, 0, false};
    if (owner.unlowered.contains(owner.simpleName)) {
        if (auto lowered = lowerMethod(owner, owner.simpleName); !lowered) {
            return HostResult::error(std::move(lowered).error());
        }
    }
    auto selected = selectMethod(owner, owner.simpleName, arguments);
    if (!selected) return HostResult::error(std::move(selected).error());
    const ExecutableMethod* constructor = *selected;
    if (!constructor) {
        // With only a native constructor, the steps run in order: the parent's no-argument
        // constructor, then this class's field initializers, then the native call with the
        // arguments. A native that does not answer yields void.
        if (natives_.canInvoke(owner.name, initName(), arguments, &nativeScorer_)) {
            HostResult first = owner.parentName ? parentConstructor(context, owner, object, {})
                                                : HostResult::value(JavaValue::voidValue());
            return java::andThen(std::move(first), [this, &owner, object, arguments](JavaValue) mutable {
                return java::andThen(instanceFields(owner, object), [this, &owner, object, arguments](JavaValue) {
                    JavaContext native{machine_, 0, false};
                    auto answered =
                        natives_.invoke(native, owner.name, initName(), object, arguments, &nativeScorer_);
                    return answered ? std::move(*answered) : HostResult::value(JavaValue::voidValue());
                });
            });
        }
        // With no source constructor fitting, arguments are an error when the class declares
        // constructors or has no parent. Otherwise a missing no-argument constructor is the
        // default one, and arguments are forwarded to the parent below.
        const bool hasConstructors = owner.methodsByName.contains(owner.simpleName);
        if (!arguments.empty() && (hasConstructors || !owner.parentName)) {
            return HostResult::error(
                Error(std::format("Java constructor missing: {}({})", owner.name->text, arguments.size())));
        }
    }
    const java::Expr* chain = constructor ? explicitChain(*constructor) : nullptr;
    // Fields named in super(...) arguments get their literal initializers first. For example, with
    // int size = 4 and super(size), the parent sees 4. Only literal initializers are applied this
    // way; other fields keep their defaults.
    if (chain && chain->left->text == builtins().superName) {
        // Fields the super(...) arguments name get their literal initial
        // values first, so the parent's constructor sees them.
        std::vector<Symbol> names;
        for (const auto& item : chain->items) namesIn(*item, names);
        JavaObject* target = object.object();
        for (const java::ExecutableField& field : owner.parsed->fields) {
            if (field.isStatic || !field.expr || field.expr->kind != java::ExprKind::Literal || !target) continue;
            for (Symbol name : names) {
                if (name == field.name) {
                    target->insert(field.name, java::coerce(field.expr->value, field.type));
                    break;
                }
            }
        }
    }
    HostResult first = HostResult::value(JavaValue::voidValue());
    // With no explicit chain, an implicit parent call runs first: with no arguments under a source
    // constructor, or with the forwarded arguments otherwise. This class's field initializers
    // follow. With this(...) or super(...), the body's first statement reaches constructorCall,
    // which takes care of these steps.
    if (!chain) {
        std::vector<JavaValue> parentArguments = constructor ? std::vector<JavaValue>{} : arguments;
        first = owner.parentName ? parentConstructor(context, owner, object, std::move(parentArguments))
                                 : HostResult::value(JavaValue::voidValue());
        first = java::andThen(std::move(first), [this, &owner, object](JavaValue) {
            return instanceFields(owner, object);
        });
    }
    if (!constructor) return first;
    // The constructor body runs last, with the original arguments.
    return java::andThen(std::move(first), [constructor, object, arguments = std::move(arguments)](JavaValue) mutable {
        return HostResult::invoke(*constructor, object, std::move(arguments));
    });
}

HostResult JavaRuntime::parentConstructor(JavaContext& context, LoadedClass& owner, const JavaValue& object,
                                          std::vector<JavaValue> arguments) {
    return chainTo(context, owner.parentName, object, std::move(arguments));
}

// Runs the constructor of `target` (or of the nearest ancestor that takes
// the arguments) on an object under construction.
HostResult JavaRuntime::chainTo(JavaContext& context, Symbol target, const JavaValue& object,
                                std::vector<JavaValue> arguments) {
    // An unloaded target is treated as a native. Object with no arguments is a no-op.
    LoadedClass* owner = mutableClass(target);
    if (!owner) {
        if (arguments.empty() && isObjectType(target)) return HostResult::value(JavaValue::voidValue());
        auto answered = natives_.invoke(context, target, initName(), object, arguments, &nativeScorer_);
        if (answered) return std::move(*answered);
        return HostResult::error(
            Error(std::format("Native constructor missing: {}({})", target->text, java::typeNames(arguments))));
    }
    // With no arguments, runConstructor itself handles missing constructors and the parent call.
    if (arguments.empty()) return runConstructor(*owner, object, std::move(arguments));
    // Walk up to the first class whose constructors take the arguments; the
    // classes skipped on the way get their field initializers afterwards.
    std::vector<LoadedClass*> skipped;
    LoadedClass* fitting = nullptr;
    // Walks up to the first class with a fitting source or native constructor. Passing more
    // classes than are loaded means a cycle, and the walk stops.
    for (LoadedClass* at = owner; at; at = at->parentName ? mutableClass(at->parentName) : nullptr) {
        auto selected = selectMethod(*at, at->simpleName, arguments);
        if (!selected) return HostResult::error(std::move(selected).error());
        if (*selected || natives_.canInvoke(at->name, initName(), arguments, &nativeScorer_)) {
            fitting = at;
            break;
        }
        skipped.push_back(at);
        if (skipped.size() > classes_.size()) break;  // an inheritance cycle
    }
    // When nothing fits, runConstructor on the target reports the missing constructor or forwards
    // the arguments.
    if (!fitting) return runConstructor(*owner, object, std::move(arguments));
    HostResult result = runConstructor(*fitting, object, std::move(arguments));
    // Skipped classes get their field initializers after the fitting constructor, nearest to it
    // first. For target C whose parent B is skipped as well, with A fitting, the order is A's
    // constructor, B's fields, then C's fields.
    for (auto it = skipped.rbegin(); it != skipped.rend(); ++it) {
        LoadedClass* skippedClass = *it;
        result = java::andThen(std::move(result), [this, skippedClass, object](JavaValue) {
            return instanceFields(*skippedClass, object);
        });
    }
    return result;
}

HostResult JavaRuntime::constructorCall(JavaContext& context, const JavaValue& receiver, Symbol owner,
                                        ChainKind kind, std::span<const JavaValue> arguments) {
    const Symbol ownerName = ownerClass(owner);
    LoadedClass* ownerClass = mutableClass(ownerName);
    std::vector<JavaValue> copied(arguments.begin(), arguments.end());
    // this(...) reuses the same object. It runs no field initializers here, since the chosen
    // constructor's own path does that.
    if (kind == ChainKind::This) return chainTo(context, ownerName, receiver, std::move(copied));
    const std::optional<Symbol> parentName = parentOf(ownerName);
    if (!parentName) return HostResult::error(Error(std::format("Java parent constructor missing: {}", owner->text)));
    // super(...) runs the parent chain and then the owner's field initializers. The instanceFields
    // guard keeps them from running twice. An owner not loaded from source has no fields to run.
    HostResult result = chainTo(context, *parentName, receiver, std::move(copied));
    if (!ownerClass) return result;
    return java::andThen(std::move(result), [this, ownerClass, receiver](JavaValue) {
        return instanceFields(*ownerClass, receiver);
    });
}

}  // namespace velk::script

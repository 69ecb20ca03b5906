/*
 * Implements the host side of the Java script runtime: resolving simple names to loaded or native
 * classes, walking inheritance chains, type tests, field reads and writes, and the synchronous and
 * asynchronous entry points for loading. The machine calls back into these host methods with a
 * JavaContext. Operations that touch statics go through prepareStatics, which may return a
 * deferred answer that later reruns the whole operation. Operations that may need an unread class
 * source go through withSources, which fetches the file and retries, suspending an asynchronous
 * caller meanwhile. The active class for name resolution comes from the running method, or from
 * activeOverride_ while a resumed attempt runs.
 */
#include "engine/script/java_runtime.h"

#include <format>

#include "engine/script/java/java_collector.h"

namespace velk::script {

using java::builtins;
using java::HostResult;
using java::intern;
using java::PayloadKind;
using java::TypeClass;

RuntimeOptions gameRuntimeOptions(ClassSourceProvider* sources) {
    RuntimeOptions options;
    options.sources = sources;
    options.allowNumericNarrowing = true;
    options.allowNumericStringArguments = true;
    options.allowResourceHandleArguments = true;
    // Game classes are large and mostly event handlers; only their
    // constructors are needed at once, the rest is lowered when called.
    options.selectMethods = [](std::string_view className, std::string_view simpleName, std::string_view method) {
        // The constructor is the method whose name equals the simple name. For "java.game.Ship"
        // only "Ship" is selected; for a class outside "java.game." every method is selected.
        return !className.starts_with("java.game.") || method == simpleName;
    };
    return options;
}

// options_ is declared before machine_, so it is already moved in when machine_ reads
// options_.machine and receives this runtime as its host.
JavaRuntime::JavaRuntime(RuntimeOptions options) : options_(std::move(options)), machine_(*this, options_.machine) {
    environment_.timers = &timers_;
    // When invokeAsync cannot even start, `done` still receives the error, so a caller that passed
    // a completion always hears back.
    environment_.callAsync = [this](const JavaValue& receiver, std::string_view method,
                                    std::vector<JavaValue> arguments, java::JavaMachine::Completion done) {
        auto started = invokeAsync(receiver, method, std::move(arguments), done);
        if (!started && done) done(std::unexpected(std::move(started).error()));
    };
    // Only objects report a class; texts, arrays, class values and engine values yield null.
    environment_.classOf = [](const JavaValue& value) -> Symbol {
        if (const JavaObject* object = value.object()) return object->className;
        return nullptr;
    };
    // Native overloads are scored with the non-source rules (forSourceMethod false).
    nativeScorer_ = [this](Symbol declared, const JavaValue& argument) {
        return parameterScore(declared, argument, false);
    };
}

// After dispose, members are destroyed in reverse order, so collectWhenGone_ runs last and
// collects the cycles the statics and suspended scripts held.
JavaRuntime::~JavaRuntime() { dispose(); }

JavaRuntime::CollectWhenGone::~CollectWhenGone() { java::cellCollector().collectAll(); }

void JavaRuntime::dispose() {
    // The guard keeps the destructor from running disposers a second time after an explicit
    // dispose.
    if (disposed_) return;
    disposed_ = true;
    // Disposers run before timers are cleared and before the full collection, so the cells they
    // release are freed by that same collection.
    for (auto& disposer : environment_.disposers) disposer();
    environment_.disposers.clear();
    timers_.clear();
    java::cellCollector().collectAll();
}

std::size_t JavaRuntime::collectGarbage() {
    java::CellCollector& collector = java::cellCollector();
    // Returns 0 without collecting when the collector does not ask for a slice.
    return collector.wantsSlice() ? collector.collectSlice() : 0;
}

// ---------------------------------------------------------------- names

const JavaRuntime::LoadedClass* JavaRuntime::findClass(Symbol fullName) const { return mutableClass(fullName); }

// The method is const because only the map is const; the LoadedClass objects it owns through
// unique_ptr stay mutable.
JavaRuntime::LoadedClass* JavaRuntime::mutableClass(Symbol fullName) const {
    auto found = classes_.find(fullName);
    return found == classes_.end() ? nullptr : found->second.get();
}

bool JavaRuntime::isKnownClass(Symbol name) const { return classes_.contains(name) || natives_.hasClass(name); }

const JavaRuntime::LoadedClass* JavaRuntime::activeClass() const {
    // An override that holds a null class still wins, so a resumed attempt that started with no
    // active class resolves as if none were active.
    if (activeOverride_) return *activeOverride_;
    const ExecutableMethod* method = machine_.currentMethod();
    if (!method) return nullptr;
    auto found = methodOwners_.find(method);
    return found == methodOwners_.end() ? nullptr : found->second;
}

// The lookup order is a known full name as is, an import of the active class, a class of the
// active package that is loaded, native or located, then an alias. For example, "Ship" written in
// package "java.game" becomes "java.game.Ship" when that class is known or has a source location.
Symbol JavaRuntime::resolveName(Symbol name) const {
    if (isKnownClass(name)) return name;
    const LoadedClass* active = activeClass();
    if (active) {
        if (auto imported = active->imports.find(name); imported != active->imports.end()) {
            return imported->second;
        }
        if (!active->packageName.empty()) {
            const Symbol local = intern(active->packageName + "." + name->text);
            if (isKnownClass(local) || sourceLocations_.contains(local)) return local;
        }
    }
    if (auto alias = aliases_.find(name); alias != aliases_.end()) return alias->second;
    return name;
}

// A name as written inside a class: its import, a class of its package, the
// alias, else the name itself.
Symbol JavaRuntime::resolveIn(const LoadedClass& owner, std::string_view name) const {
    // Unlike resolveName, imports are checked before known classes, so an import shadows a known
    // class of the same text.
    const Symbol exact = intern(name);
    if (auto imported = owner.imports.find(exact); imported != owner.imports.end()) return imported->second;
    if (isKnownClass(exact)) return exact;
    if (!owner.packageName.empty()) {
        const Symbol local = intern(owner.packageName + "." + std::string(name));
        if (isKnownClass(local) || sourceLocations_.contains(local)) return local;
    }
    if (auto alias = aliases_.find(exact); alias != aliases_.end()) return alias->second;
    return exact;
}

// The full name of the class a running method names by its simple name.
Symbol JavaRuntime::ownerClass(Symbol simpleOwner) const {
    // A class naming itself by its simple name gets its own full name without a lookup.
    if (const LoadedClass* active = activeClass(); active && active->simpleName == simpleOwner) return active->name;
    return resolveName(simpleOwner);
}

std::optional<Symbol> JavaRuntime::parentOf(Symbol className) const {
    const LoadedClass* owner = findClass(className);
    if (!owner || !owner->parentName) return std::nullopt;
    return owner->parentName;
}

std::optional<Symbol> JavaRuntime::parent(Symbol className) { return parentOf(ownerClass(className)); }

// The first ancestor that is not loaded is still pushed before the walk stops. For A extends B
// with B not loaded, the result is [A, B].
Result<std::vector<Symbol>> JavaRuntime::lineage(Symbol className) const {
    std::vector<Symbol> names;
    Symbol at = className;
    while (at) {
        for (Symbol seen : names) {
            // The linear scan of names seen so far turns a cyclic parent chain into an error
            // instead of an endless loop.
            if (seen == at) return fail(std::format("Java inheritance cycle at {}", at->text));
        }
        names.push_back(at);
        const LoadedClass* owner = findClass(at);
        at = owner ? owner->parentName : nullptr;
    }
    return names;
}

Result<std::vector<JavaRuntime::LoadedClass*>> JavaRuntime::lineageOf(LoadedClass* start) const {
    std::vector<LoadedClass*> chain;
    // Unlike lineage, only loaded classes enter the chain, and a null start yields an empty chain.
    for (LoadedClass* at = start; at; at = at->parentName ? mutableClass(at->parentName) : nullptr) {
        for (LoadedClass* seen : chain) {
            if (seen == at) return fail(std::format("Java inheritance cycle at {}", at->name->text));
        }
        chain.push_back(at);
    }
    return chain;
}

JavaRuntime::LoadedClass* JavaRuntime::classOfValue(const JavaValue& value) const {
    if (const JavaObject* object = value.object()) return mutableClass(object->className);
    if (const Symbol name = value.className()) return mutableClass(name);
    return nullptr;
}

// Only fields of the methods and fields lowered so far (parsed) are searched, and static-ness must
// match.
const java::ExecutableField* JavaRuntime::declaredField(const LoadedClass& owner, Symbol name, bool isStatic) const {
    for (const java::ExecutableField& field : owner.parsed->fields) {
        if (field.name == name && field.isStatic == isStatic) return &field;
    }
    return nullptr;
}

bool JavaRuntime::isInstance(const JavaValue& value, Symbol typeName) {
    // Null and void are never instances, not even of Object.
    if (value.isNull() || value.kind() == PayloadKind::Void) return false;
    const Symbol type = resolveName(typeName);
    if (type->text == "Object" || type->text == "java.lang.Object") return true;
    if (value.isText()) return typeName->typeClass == TypeClass::String || type->text == "java.lang.String";
    const JavaObject* object = value.object();
    // An engine value is an instance of the class its type names.
    if (!object) return value.type() == typeName || resolveName(value.type()) == type;
    LoadedClass* owner = mutableClass(object->className);
    // An object whose class is not loaded matches only by its exact class name.
    if (!owner) return object->className == type || object->className == typeName;
    auto chain = lineageOf(owner);
    // An inheritance cycle makes the test false rather than an error.
    if (!chain) return false;
    for (const LoadedClass* at : *chain) {
        // Both the resolved name and the name as written count as a match, and each interface is
        // resolved in the class that declares it.
        if (at->name == type || at->name == typeName) return true;
        for (const std::string& interface : at->parsed->interfaces) {
            const Symbol declared = resolveIn(*at, interface);
            if (declared == type || declared == typeName) return true;
        }
    }
    // The last ancestor may be a class without source.
    return chain->back()->parentName == type;
}

// ---------------------------------------------------------------- fields

HostResult JavaRuntime::get(JavaContext& context, const JavaValue& target, Symbol name) {
    // Reads are tried in order: array length, a resource pair's typeID, an object's own field,
    // then statics up its lineage. For class values the order is native fields, then statics and
    // constants of each class.
    if (const java::JavaArray* array = target.array(); array && name == builtins().lengthName) {
        return HostResult::value(JavaValue::integer(std::int32_t(array->items.size())));
    }
    if (const java::ResourcePair* pair = target.resourcePair(); pair && name->text == "typeID") {
        return HostResult::value(JavaValue::integer(java::toInt32(pair->id)));
    }
    if (JavaObject* object = target.object()) {
        if (const JavaValue* field = object->find(name)) return HostResult::value(*field);
        // For an object of an unloaded class, owner is null and the chain is empty, so the read
        // falls through to the missing-field error.
        LoadedClass* owner = mutableClass(object->className);
        auto chain = lineageOf(owner);
        if (!chain) return HostResult::error(std::move(chain).error());
        for (LoadedClass* at : *chain) {
            // For objects, only classes that declare the static are initialized.
            if (!declaredField(*at, name, true)) continue;
            // The retry reruns the whole get, because a pending answer resumes after
            // initialization, when earlier checks may give a different result.
            if (auto pending = prepareStatics(context, *at, [this, target, name](JavaContext& c) {
                    return get(c, target, name);
                })) {
                return std::move(*pending);
            }
            if (const JavaValue* field = at->statics->find(name)) return HostResult::value(*field);
        }
        return HostResult::error(Error(std::format("Missing Java field {}.{}", object->className->text, name->text), ErrorKind::MissingField));
    }
    if (const Symbol className = target.className()) {
        if (const JavaValue* field = natives_.getField(className, name)) return HostResult::value(*field);
        auto chain = lineageOf(mutableClass(className));
        if (!chain) return HostResult::error(std::move(chain).error());
        for (LoadedClass* at : *chain) {
            // For class values, every class of the lineage is prepared before its statics are
            // searched, whether or not it declares the field.
            if (auto pending = prepareStatics(context, *at, [this, target, name](JavaContext& c) {
                    return get(c, target, name);
                })) {
                return std::move(*pending);
            }
            if (const JavaValue* field = at->statics->find(name)) return HostResult::value(*field);
            // Lowered constants are consulted only after the class's statics miss.
            for (const java::JavaConstant& constant : at->parsed->constants) {
                if (constant.name == name) return HostResult::value(constant.value);
            }
        }
    }
    const Symbol owner = target.className() ? target.className() : target.type();
    return HostResult::error(Error(std::format("Missing Java field {}.{}", owner->text, name->text), ErrorKind::MissingField));
}

Result<void> JavaRuntime::set(const JavaValue& target, Symbol name, JavaValue value) {
    if (const Symbol className = target.className()) {
        if (natives_.setField(className, name, value)) return {};
        // Natives take precedence, then the first class up the lineage that declares the static;
        // initialization here is synchronous because set has no context to suspend.
        for (LoadedClass* at : TRY(lineageOf(mutableClass(className)))) {
            const java::ExecutableField* field = declaredField(*at, name, true);
            if (!field) continue;
            TRY(ensureInitialized(*at));
            at->statics->insert(name, java::coerce(std::move(value), field->type));
            return {};
        }
        return fail(std::format("Undeclared Java static field {}.{}", className->text, name->text));
    }
    if (JavaObject* object = target.object()) {
        if (JavaValue* field = object->find(name)) {
            // An existing instance field keeps its current value's type; the new value is coerced
            // to it.
            const Symbol type = field->type();
            *field = java::coerce(std::move(value), type);
            return {};
        }
        const auto chain = TRY(lineageOf(mutableClass(object->className)));
        // Instance declarations across the whole lineage are checked before any static, so an
        // instance field shadows an ancestor's static of the same name.
        for (LoadedClass* at : chain) {
            if (const java::ExecutableField* field = declaredField(*at, name, false)) {
                object->insert(name, java::coerce(std::move(value), field->type));
                return {};
            }
        }
        for (LoadedClass* at : chain) {
            const java::ExecutableField* field = declaredField(*at, name, true);
            if (!field) continue;
            TRY(ensureInitialized(*at));
            at->statics->insert(name, java::coerce(std::move(value), field->type));
            return {};
        }
    }
    return fail(std::format("Undeclared Java field {}.{}", target.type()->text, name->text));
}

HostResult JavaRuntime::global(JavaContext& context, Symbol name) {
    const Symbol resolved = resolveName(name);
    if (LoadedClass* owner = mutableClass(resolved)) {
        // The retry reruns global with the unresolved name, so it is resolved again under the
        // resumed active class.
        if (auto pending = prepareStatics(context, *owner, [this, name](JavaContext& c) { return global(c, name); })) {
            return std::move(*pending);
        }
        return HostResult::value(JavaValue::classValue(resolved));
    }
    // A native-only class yields a class value without any static preparation.
    if (natives_.hasClass(resolved)) return HostResult::value(JavaValue::classValue(resolved));
    return HostResult::error(Error(std::format("Unknown Java name {}", name->text)));
}

// ---------------------------------------------------------------- entry points

HostResult JavaRuntime::withSources(JavaContext& context, Attempt attempt) {
    while (true) {
        HostResult result = attempt(context);
        if (!waitsForFile(result)) return result;
        const std::string path = result.failure().pendingPath();
        // The operation waits for a file. Read it; when it arrives at once
        // (command line) try again here, otherwise suspend the caller and
        // try again when it arrives.
        struct Wait {
            bool waiting = false;
            bool arrived = false;
        };
        // The flags are shared because the fetch callback can outlive this frame.
        auto wait = std::make_shared<Wait>();
        java::JavaMachine* machine = &context.machine;
        const java::JavaThreadId thread = context.thread;
        // `later` is wrapped by resumable, so a resumed retry resolves names as the class that was
        // active at suspension.
        options_.sources->fetch(path, [this, wait, machine, thread, later = resumable(attempt)] {
            // A callback that runs inside fetch, before waiting is set, only marks arrival; the
            // loop then retries at once.
            if (!wait->waiting) {
                wait->arrived = true;
                return;
            }
            // The resumed context is asynchronous, so a further missing file can suspend again.
            JavaContext context{*machine, thread, true};
            machine->resume(thread, withSources(context, later));
        });
        if (wait->arrived) continue;
        if (!context.asynchronous) {
            // A synchronous caller cannot suspend; if the file arrives later, the callback then
            // only sets arrived.
            return HostResult::error(Error(std::format("Java source not available yet: {}", path)));
        }
        // waiting is set only after fetch returns, so only a later arrival resumes the thread.
        wait->waiting = true;
        return HostResult::suspend();
    }
}

JavaRuntime::Attempt JavaRuntime::resumable(Attempt attempt) {
    // The active class is captured when the wrapper is made, not when it runs; the previous
    // override is restored afterwards so nesting works.
    return [this, active = activeClass(), attempt = std::move(attempt)](JavaContext& context) {
        const auto saved = activeOverride_;
        activeOverride_ = active;
        HostResult result = attempt(context);
        activeOverride_ = saved;
        return result;
    };
}

Result<const ExecutableClass*> JavaRuntime::loadSynchronously(Symbol name, std::string_view importedBy) {
    // Loading needs no script to run; an awaited file can only arrive at
    // once here, which withSources handles.
    const ExecutableClass* loaded = nullptr;
    // Thread 0 with asynchronous false, so withSources never suspends, and the lambda capturing
    // `loaded` by reference runs only while this frame is alive.
    JavaContext context{machine_, 0, false};
    const std::string importer(importedBy);
    HostResult result = withSources(context, [this, name, importer, &loaded](JavaContext&) {
        auto outcome = loadDependency(name, importer);
        if (!outcome) return HostResult::error(std::move(outcome).error());
        // A class known only to the natives loads as a null LoadedClass and is reported as null.
        loaded = *outcome ? (*outcome)->parsed.get() : nullptr;
        return HostResult::value(JavaValue::voidValue());
    });
    if (result.kind() == HostResult::Kind::Error) return std::unexpected(std::move(result.failure()));
    return loaded;
}

Result<const ExecutableClass*> JavaRuntime::loadClass(std::string_view name, std::string_view importedBy) {
    return loadSynchronously(intern(name), importedBy);
}

void JavaRuntime::loadClassAsync(std::string name, std::function<void(Result<const ExecutableClass*>)> done) {
    while (true) {
        auto loaded = loadDependency(intern(name), {});
        // The result is final unless it failed only by waiting for a file and a provider exists.
        if (loaded || !options_.sources || !loaded.error().isPending()) {
            if (!loaded) return done(std::unexpected(std::move(loaded).error()));
            return done(*loaded ? (*loaded)->parsed.get() : nullptr);
        }
        auto arrivedAtOnce = std::make_shared<bool>(false);
        auto later = std::make_shared<bool>(false);
        options_.sources->fetch(loaded.error().pendingPath(), [this, name, done, arrivedAtOnce, later] {
            // A late arrival restarts the whole load, and `done` is then called from the
            // provider's callback.
            if (*later) loadClassAsync(name, done);
            else *arrivedAtOnce = true;
        });
        if (!*arrivedAtOnce) {
            *later = true;
            return;
        }
    }
}

Result<JavaValue> JavaRuntime::global(std::string_view name) {
    // Synchronous wrappers use thread 0 and cannot suspend, so an error result becomes the
    // unexpected value.
    JavaContext context{machine_, 0, false};
    HostResult result = global(context, intern(name));
    if (result.kind() == HostResult::Kind::Error) return std::unexpected(std::move(result.failure()));
    return result.payload();
}

Result<JavaValue> JavaRuntime::get(const JavaValue& value, std::string_view field) {
    JavaContext context{machine_, 0, false};
    HostResult result = get(context, value, intern(field));
    if (result.kind() == HostResult::Kind::Error) return std::unexpected(std::move(result.failure()));
    return result.payload();
}

}  // namespace velk::script

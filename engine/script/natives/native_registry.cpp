/*
 * Keeps natives in buckets keyed by (class, method), each holding every registered signature along
 * with a text key used for messages and keys(). find matches the arguments' exact type names first
 * and falls back to summing overload scores; invoke and call wrap the chosen function with the
 * synchronous and asynchronous checks. Fields live in a separate map. addClass counts each class,
 * lets the first class seen claim a simple name, and raises version() on every accepted
 * registration.
 */
#include "engine/script/natives/native_registry.h"

#include "engine/script/java/java_collector.h"

#include <algorithm>
#include <format>

namespace velk::script {

namespace {

// Builds keys such as "java.lang.Math#pow(int,float)"; with no parameters the key ends in "()",
// and the reserve allows an estimated 16 characters per type name.
std::string methodKey(std::string_view className, std::string_view method, std::span<const Symbol> types) {
    std::string key;
    key.reserve(className.size() + method.size() + 16 * types.size() + 3);
    key += className;
    key += '#';
    key += method;
    key += '(';
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (i) key += ',';
        key += types[i]->text;
    }
    key += ')';
    return key;
}

// Symbols are interned, so comparing pointers element by element compares type names; spans of
// different length are unequal.
bool sameTypes(std::span<const Symbol> a, std::span<const Symbol> b) { return std::ranges::equal(a, b); }

// Only these type classes refuse a null argument in defaultScore.
bool isPrimitive(Symbol type) {
    switch (type->typeClass) {
        case java::TypeClass::Int:
        case java::TypeClass::Float:
        case java::TypeClass::Double:
        case java::TypeClass::Primitive: return true;
        default: return false;
    }
}

// Without the runtime's overload scores only two cases are known to fit: the
// exact type name, and null for a parameter that can hold it.
std::optional<int> defaultScore(Symbol parameter, const JavaValue& argument) {
    // Two reference-typed signatures that differ only where the argument is null both score 5
    // there, so their sums tie and find reports the call as ambiguous.
    if (argument.isNull() && !isPrimitive(parameter)) return 5;
    if (argument.type() == parameter) return 0;
    return std::nullopt;
}

}  // namespace

Result<void> NativeRegistry::registerNative(std::string_view className, std::string_view method,
                                            std::vector<std::string_view> parameterTypes, NativeFunction function) {
    return add(className, method, std::move(parameterTypes), std::move(function), false);
}

Result<void> NativeRegistry::registerAsync(std::string_view className, std::string_view method,
                                           std::vector<std::string_view> parameterTypes, NativeFunction function) {
    return add(className, method, std::move(parameterTypes), std::move(function), true);
}

Result<void> NativeRegistry::add(std::string_view className, std::string_view method,
                                 std::vector<std::string_view> parameterTypes, NativeFunction function,
                                 bool asynchronous) {
    // Rejects the signature before interning anything, so a bad one leaves every map and the
    // version unchanged.
    if (className.empty() || method.empty() || !function) return fail("Invalid native signature");
    if (std::ranges::any_of(parameterTypes, [](std::string_view type) { return type.empty(); })) {
        return fail("Invalid native signature");
    }
    Entry entry;
    entry.className = java::intern(className);
    entry.method = java::intern(method);
    for (std::string_view type : parameterTypes) entry.parameterTypes.push_back(java::intern(type));
    entry.key = methodKey(className, method, entry.parameterTypes);
    entry.function = std::move(function);
    entry.asynchronous = asynchronous;

    // operator[] creates an empty bucket on the first registration of this class and method.
    std::vector<Entry>& signatures = entries_[MethodKey{entry.className, entry.method}];
    // Only parameter types are compared, so a registerNative and a registerAsync of the same
    // signature also collide.
    for (const Entry& existing : signatures) {
        if (sameTypes(existing.parameterTypes, entry.parameterTypes)) {
            return fail(std::format("Native already registered: {}", entry.key));
        }
    }
    // Runs only after the duplicate check, so a refused entry does not count toward its class or
    // raise the version.
    addClass(entry.className);
    signatures.push_back(std::move(entry));
    return {};
}

Result<void> NativeRegistry::registerField(std::string_view className, std::string_view field, JavaValue value) {
    if (className.empty() || field.empty()) return fail("Invalid native signature");
    const MethodKey key{java::intern(className), java::intern(field)};
    // Fields have their own map, so a field may share a name with a method of the same class.
    if (fields_.contains(key)) return fail(std::format("Native field already registered: {}#{}", className, field));
    fields_.emplace(key, std::move(value));
    addClass(key.className);
    return {};
}

// The pointer refers into the map, which keeps element addresses across later inserts, but a later
// setField replaces the value it points to.
const JavaValue* NativeRegistry::getField(Symbol className, Symbol field) const {
    auto found = fields_.find(MethodKey{className, field});
    return found == fields_.end() ? nullptr : &found->second;
}

// Never adds a field and leaves version() unchanged.
bool NativeRegistry::setField(Symbol className, Symbol field, JavaValue value) {
    auto found = fields_.find(MethodKey{className, field});
    if (found == fields_.end()) return false;
    found->second = std::move(value);
    return true;
}

bool NativeRegistry::hasClass(Symbol className) const { return classes_.contains(className); }

// The version rises on every call, but only a class's first registration records its simple name;
// emplace keeps an existing mapping, so the first class registered keeps a shared simple name, and
// a name without a dot gets none.
void NativeRegistry::addClass(Symbol className) {
    ++version_;
    if (classes_[className]++ > 0) return;
    const std::size_t dot = className->text.rfind('.');
    if (dot != std::string::npos) simpleNames_.emplace(java::intern(className->text.substr(dot + 1)), className);
}

Symbol NativeRegistry::classNamed(Symbol simpleName) const {
    const auto found = simpleNames_.find(simpleName);
    return found == simpleNames_.end() ? nullptr : found->second;
}

// Exact types only, with no scoring; a different arity fails inside sameTypes.
bool NativeRegistry::has(Symbol className, Symbol method, std::span<const Symbol> parameterTypes) const {
    auto found = entries_.find(MethodKey{className, method});
    if (found == entries_.end()) return false;
    return std::ranges::any_of(found->second,
                               [&](const Entry& entry) { return sameTypes(entry.parameterTypes, parameterTypes); });
}

Result<const NativeRegistry::Entry*> NativeRegistry::find(Symbol className, Symbol method,
                                                          std::span<const JavaValue> arguments,
                                                          const NativeScorer* scorer) const {
    auto found = entries_.find(MethodKey{className, method});
    // A missing bucket gives a null entry rather than an error, so canInvoke is false and invoke
    // returns nothing.
    if (found == entries_.end()) return nullptr;
    const std::vector<Entry>& signatures = found->second;

    // 1. The exact key of the arguments' type names.
    for (const Entry& entry : signatures) {
        // Duplicate signatures are refused at registration, so at most one entry can match
        // exactly.
        if (entry.parameterTypes.size() != arguments.size()) continue;
        bool exact = true;
        for (std::size_t i = 0; i < arguments.size() && exact; ++i) {
            exact = entry.parameterTypes[i] == arguments[i].type();
        }
        if (exact) return &entry;
    }
    // 2. Without a scorer only a null argument can make another signature fit.
    const bool anyNull = std::ranges::any_of(arguments, [](const JavaValue& a) { return a.isNull(); });
    // Without a scorer, defaultScore accepts only exact types or nulls, so a call with no null
    // argument that failed step 1 cannot fit here.
    if (!scorer && !anyNull) return nullptr;

    // 3. The applicable signature of the same arity with the lowest score sum.
    const Entry* best = nullptr;
    // bestScore counts only once best is set, and a strictly lower sum clears tied; sums 5, 5, 0
    // pick the 0 entry, while 0, 5, 0 are ambiguous.
    int bestScore = 0;
    bool tied = false;
    for (const Entry& entry : signatures) {
        if (entry.parameterTypes.size() != arguments.size()) continue;
        int sum = 0;
        bool applicable = true;
        for (std::size_t i = 0; i < arguments.size() && applicable; ++i) {
            const std::optional<int> score = scorer ? (*scorer)(entry.parameterTypes[i], arguments[i])
                                                    : defaultScore(entry.parameterTypes[i], arguments[i]);
            if (score) {
                sum += *score;
            } else {
                // Scoring this signature stops at the first argument it cannot take.
                applicable = false;
            }
        }
        if (!applicable) continue;
        if (!best || sum < bestScore) {
            best = &entry;
            bestScore = sum;
            tied = false;
        } else if (sum == bestScore) {
            tied = true;
        }
    }
    if (tied) return fail(std::format("Ambiguous Java native overload: {}.{}", className->text, method->text));
    // When nothing applies, best stays null, which callers read as no match rather than as an
    // error.
    return best;
}

bool NativeRegistry::canInvoke(Symbol className, Symbol method, std::span<const JavaValue> arguments,
                               const NativeScorer* scorer) const {
    // An ambiguity error counts as not invocable, the same as no match.
    const Result<const Entry*> found = find(className, method, arguments, scorer);
    return found && *found;
}

std::optional<HostResult> NativeRegistry::invoke(JavaContext& context, Symbol className, Symbol method,
                                                 const JavaValue& receiver, std::span<const JavaValue> arguments,
                                                 const NativeScorer* scorer) const {
    Result<const Entry*> found = find(className, method, arguments, scorer);
    // An ambiguity becomes an error result while no match is nullopt, so the caller can tell the
    // two apart.
    if (!found) return HostResult::error(std::move(found).error());
    const Entry* entry = *found;
    if (!entry) return std::nullopt;
    return call(context, *entry, receiver, arguments);
}

HostResult NativeRegistry::call(JavaContext& context, const Entry& entry, const JavaValue& receiver,
                                std::span<const JavaValue> arguments) const {
    // Checked before the function runs, so an asynchronous native never starts in a synchronous
    // context.
    if (entry.asynchronous && !context.asynchronous) {
        return HostResult::error(Error(
            std::format("Async Java native requires invokeAsync: {}.{}", entry.className->text, entry.method->text)));
    }
    NativeCall call{context, receiver, arguments, entry.className, entry.method};
    // A native may hold raw cell pointers while it runs scripts of its own.
    const java::CollectionGuard guard;
    HostResult result = entry.function(call);
    // Checked after the function has run, so whatever a synchronous native did before answering
    // suspend stays done; the caller sees only the error.
    if (result.kind() == HostResult::Kind::Suspend && !entry.asynchronous) {
        return HostResult::error(
            Error(std::format("Synchronous Java native cannot wait: {}.{}", entry.className->text, entry.method->text)));
    }
    return result;
}

// The unordered map iterates in no fixed order, so the keys are sorted to make the output stable.
std::vector<std::string> NativeRegistry::keys() const {
    std::vector<std::string> out;
    for (const auto& [method, signatures] : entries_) {
        for (const Entry& entry : signatures) out.push_back(entry.key);
    }
    std::ranges::sort(out);
    return out;
}

}  // namespace velk::script

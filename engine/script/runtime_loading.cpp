// Loading classes: sources, imports, type hints, parents, lazy methods.
#include <format>

#include "engine/script/java/java_parser.h"
#include "engine/script/java_runtime.h"
#include "engine/script/type_hints.h"

namespace velk::script {

using java::intern;

namespace {

// Keeps the text after the last dot, so "java.lang.Thread" gives "Thread". A name without a dot
// comes back whole.
std::string_view simplePart(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

}  // namespace

// The program is parsed, or taken from the cache for this path, and every class in it is loaded at
// once. The first class that fails stops the call with its error.
Result<void> JavaRuntime::addSource(std::string path, std::string text) {
    auto shared = std::make_shared<const std::string>(std::move(text));
    const auto program = TRY(programAt(path, shared));
    for (const java::SyntaxClass& syntax : program->classes) {
        TRY(loadClass(syntax.fullName));
    }
    return {};
}

// Parses and records where each class is, without loading any of them, and returns the full names
// of all classes in the file.
Result<std::vector<std::string>> JavaRuntime::defineSource(std::string path, std::string text) {
    auto shared = std::make_shared<const std::string>(std::move(text));
    const auto program = TRY(programAt(path, shared));
    std::vector<std::string> names;
    for (const java::SyntaxClass& syntax : program->classes) names.push_back(syntax.fullName);
    ++classGeneration_;
    return names;
}

// Programs are cached by path. A second call with the same path returns the first parse, and its
// text is not parsed again. Each class's location keeps the text, so recordClass later needs no
// read.
Result<std::shared_ptr<const java::ParsedProgram>> JavaRuntime::programAt(
    const std::string& path, const std::shared_ptr<const std::string>& text) {
    if (auto cached = programs_.find(path); cached != programs_.end()) return cached->second;
    auto program = std::make_shared<const java::ParsedProgram>(TRY(java::parseJava(*text)));
    for (const java::SyntaxClass& syntax : program->classes) {
        sourceLocations_[intern(syntax.fullName)] = ClassLocation{path, text};
    }
    programs_.emplace(path, program);
    return program;
}

java::LowerOptions JavaRuntime::lowerOptions(const LoadedClass& owner) {
    java::LowerOptions options;
    options.className = owner.name->text;
    options.floatMode = options_.floatMode;
    if (options_.sources) {
        // A failed lookup gives nullopt to the lowering and keeps only the first error, which
        // lower() then returns.
        options.resolveResource = [this, path = owner.path](std::string_view pack, double id) -> std::optional<double> {
            auto handle = options_.sources->resolveResourceId(pack, id, path);
            if (handle) return *handle;
            if (!literalError_) literalError_ = std::move(handle).error();
            return std::nullopt;
        };
    }
    return options;
}

// literalError_ is cleared before lowering. If any resource lookup failed, that error is returned
// in place of the lowered class.
Result<ExecutableClass> JavaRuntime::lower(const LoadedClass& owner, std::set<std::string, std::less<>> methods) {
    java::LowerOptions options = lowerOptions(owner);
    options.methods = std::move(methods);
    literalError_.reset();
    auto lowered = java::lowerClass(*owner.program, options);
    if (literalError_) {
        Error error = std::move(*literalError_);
        literalError_.reset();
        return std::unexpected(std::move(error));
    }
    return lowered;
}

// methodOwners_ maps a method back to its class. methodsByName keeps overloads of one name in the
// order they were registered.
void JavaRuntime::registerMethod(LoadedClass& owner, const ExecutableMethod& method) {
    methodOwners_[&method] = &owner;
    owner.methodsByName[method.name].push_back(&method);
}

// Lowers on demand every overload of one name that was left out when the class loaded. Afterwards
// the name moves from unlowered to loweredMethods.
Result<void> JavaRuntime::lowerMethod(LoadedClass& owner, Symbol name) {
    java::ExecutableClass lowered = TRY(lower(owner, {name->text}));
    for (auto& method : lowered.methods) {
        registerMethod(owner, *method);
        owner.parsed->methods.push_back(std::move(method));
    }
    owner.loweredMethods.insert(name->text);
    owner.unlowered.erase(name);
    return {};
}

// The simple-name alias is removed only when it still points at this class, so another class with
// the same simple name keeps its alias.
void JavaRuntime::forget(Symbol name) {
    auto found = classes_.find(name);
    if (found == classes_.end()) return;
    for (const auto& method : found->second->parsed->methods) methodOwners_.erase(method.get());
    auto alias = aliases_.find(intern(simplePart(name->text)));
    if (alias != aliases_.end() && alias->second == name) aliases_.erase(alias);
    classes_.erase(found);
    ++classGeneration_;
}

// Importing the same simple name to another full name fails. Repeating the same pair adds nothing
// and leaves the generation as it is.
Result<void> JavaRuntime::importClass(LoadedClass& owner, Symbol simple, Symbol full) {
    if (auto known = owner.imports.find(simple); known != owner.imports.end() && known->second != full) {
        return fail(std::format("Ambiguous Java import {}", simple->text));
    }
    const bool added = owner.imports.emplace(simple, full).second;
    if (added) ++classGeneration_;
    auto loaded = loadDependency(full, owner.name->text);
    if (!loaded) {
        // A hint that failed (or waits for a file) is tried again next time.
        if (added) owner.imports.erase(simple);
        return std::unexpected(std::move(loaded).error());
    }
    return {};
}

// Loading recurses through imports, hints and parents as deep as the
// classes chain, so the recursive path (loadDependency, linkClass,
// importClass, preloadTypeHints) keeps small frames: everything with large
// locals (reading, parsing, lowering, choosing names) happens in functions
// that return before the next level starts.

Result<JavaRuntime::LoadedClass*> JavaRuntime::loadDependency(Symbol name, std::string_view importedBy) {
    // A class that is already loaded is returned without relinking.
    if (LoadedClass* loaded = mutableClass(name)) return loaded;
    LoadedClass* record = TRY(recordClass(name, importedBy));
    if (!record) return nullptr;  // a class only the natives know
    // The name stays in loading_ only while this class links.
    loading_.insert(name);
    auto linked = linkClass(*record);
    loading_.erase(name);
    if (!linked) {
        // A failed link removes the record, so a later load starts again from the source.
        forget(name);
        return std::unexpected(std::move(linked).error());
    }
    return record;
}

// The location comes first from sources already seen, then from the resolver. With neither, a
// class the natives know only gets an alias, and null is returned.
Result<JavaRuntime::LoadedClass*> JavaRuntime::recordClass(Symbol name, std::string_view importedBy) {
    std::optional<ClassLocation> location;
    if (auto known = sourceLocations_.find(name); known != sourceLocations_.end()) {
        location = known->second;
    } else if (options_.sources) {
        location = TRY(options_.sources->resolveImport(name->text, importedBy));
    }
    if (!location) {
        if (natives_.hasClass(name)) {
            aliases_[intern(simplePart(name->text))] = name;
            ++classGeneration_;
            return nullptr;
        }
        if (importedBy.empty()) return fail(std::format("Java import unresolved: {}", name->text));
        return fail(std::format("Java import unresolved: {} from {}", name->text, importedBy));
    }
    if (location->path.empty()) return fail(std::format("Java import has no path: {}", name->text));
    std::shared_ptr<const std::string> text = location->text;
    // A location found by the resolver may carry no text; the file is then read here.
    if (!text) {
        if (!options_.sources) return fail(std::format("No source reader for {}", location->path));
        text = TRY(options_.sources->readSource(location->path));
    }
    const auto program = TRY(programAt(location->path, text));
    const java::SyntaxClass* syntax = nullptr;
    // If several classes in the file have this name, the last one is used.
    for (const java::SyntaxClass& candidate : program->classes) {
        if (candidate.fullName == name->text) syntax = &candidate;
    }
    if (!syntax) return fail(std::format("Java class missing in {}: {}", location->path, name->text));

    auto record = std::make_unique<LoadedClass>();
    LoadedClass& owner = *record;
    owner.name = name;
    owner.simpleName = intern(syntax->name);
    owner.packageName = program->packageName;
    owner.path = location->path;
    owner.source = text;
    owner.program = program;
    owner.syntax = syntax;
    // Methods with a body are source methods. Bodyless native methods are recorded with their
    // parameter type names. Other bodyless methods are skipped.
    for (const java::SyntaxMember& member : syntax->members) {
        if (member.kind != java::SyntaxMember::Kind::Method) continue;
        if (member.body) {
            owner.sourceMethods.insert(member.name);
        } else if (member.flags & java::kNative) {
            LoadedClass::NativeMethod declared{intern(member.name), {}};
            for (const java::SyntaxParameter& parameter : member.params) {
                declared.parameterTypes.push_back(intern(parameter.type));
            }
            owner.nativeMethods.push_back(std::move(declared));
        }
    }
    // With no selectMethods every source method is lowered now. Methods it rejects are left in
    // unlowered for lowerMethod.
    std::set<std::string, std::less<>> selected;
    for (const std::string& method : owner.sourceMethods) {
        if (!options_.selectMethods || options_.selectMethods(name->text, syntax->name, method)) {
            selected.insert(method);
        }
    }
    owner.parsed = std::make_shared<ExecutableClass>(TRY(lower(owner, selected)));
    owner.loweredMethods = selected;
    for (const std::string& method : owner.sourceMethods) {
        if (!selected.contains(method)) owner.unlowered.insert(intern(method));
    }
    for (const auto& method : owner.parsed->methods) registerMethod(owner, *method);
    for (const std::string& import : program->imports) {
        // "java.lang.*" is stored as "java.lang", which hintTarget uses as a candidate package.
        if (import.ends_with(".*")) owner.wildcardPackages.push_back(import.substr(0, import.size() - 2));
    }
    // The class is stored and aliased before linkClass runs its imports, hints and parent.
    classes_[name] = std::move(record);
    aliases_[owner.simpleName] = name;
    ++classGeneration_;
    return &owner;
}

// Explicit imports come first, then the type hints of the lowered methods, then the parent. A
// class without a written parent gets java.lang.Object, except java.lang.Object itself.
Result<void> JavaRuntime::linkClass(LoadedClass& owner) {
    for (const std::string& import : owner.program->imports) {
        if (import.ends_with(".*")) continue;
        TRY(importClass(owner, intern(simplePart(import)), intern(import)));
    }
    TRY(preloadTypeHints(owner, owner.loweredMethods));
    if (!owner.syntax->parent) {
        if (owner.name->text != "java.lang.Object") owner.parentName = intern("java.lang.Object");
        return {};
    }
    owner.parentName = TRY(chooseParent(owner));
    if (!isKnownClass(owner.parentName)) TRY(loadDependency(owner.parentName, owner.name->text));
    return {};
}

// The parent as written: its import, else a class of the package, else the
// name itself.
Result<Symbol> JavaRuntime::chooseParent(const LoadedClass& owner) {
    const std::string& written = *owner.syntax->parent;
    if (auto imported = owner.imports.find(intern(written)); imported != owner.imports.end()) return imported->second;
    const Symbol bare = intern(written);
    // Example: in package "t", "Lock" becomes "t.Lock" when that class is known or located. A
    // dotted name such as "java.lang.Object" skips this and is used as written.
    if (!owner.packageName.empty() && written.find('.') == std::string::npos) {
        const Symbol local = intern(owner.packageName + "." + written);
        if (isKnownClass(local) || sourceLocations_.contains(local)) return local;
        // The resolver is asked only if the bare name is not already known either, so a known bare
        // class wins over a package class that is merely resolvable.
        if (!isKnownClass(bare) && !sourceLocations_.contains(bare) && options_.sources &&
            TRY(options_.sources->resolveImport(local->text, owner.name->text))) {
            return local;
        }
    }
    return bare;
}

Result<void> JavaRuntime::preloadTypeHints(LoadedClass& owner, const std::set<std::string, std::less<>>& methods) {
    // The methods are marked as hinted before their hints load, including methods whose hints then
    // fail.
    for (const std::string& method : methods) owner.hintedMethods.insert(method);
    for (const std::string& hint : collectTypeHints(*owner.syntax, methods)) {
        const HintTarget target = TRY(hintTarget(owner, hint));
        if (!target.name) continue;
        if (target.import) TRY(importClass(owner, intern(hint), target.name));
        else TRY(loadDependency(target.name, owner.name->text));
    }
    return {};
}

// What a type hint asks to load: another class of the same file, a class
// named in full, or the first of "{own package}.{name}", "java.lang.{name}"
// and "{wildcard package}.{name}" that resolves or the natives know (which
// becomes an import). Nothing for names already at hand.
Result<JavaRuntime::HintTarget> JavaRuntime::hintTarget(const LoadedClass& owner, const std::string& hint) {
    for (const java::SyntaxClass& candidate : owner.program->classes) {
        if (candidate.name == hint && &candidate != owner.syntax) return HintTarget{intern(candidate.fullName), false};
    }
    // The class's own name, String, Object and names already imported need nothing loaded.
    if (hint == owner.syntax->name || hint == "String" || hint == "Object" || owner.imports.contains(intern(hint))) {
        return HintTarget{};
    }
    if (hint.find('.') != std::string::npos) {
        const Symbol full = intern(hint);
        // A dotted hint is loaded only if it is not known and the resolver finds it; otherwise
        // nothing happens.
        if (!isKnownClass(full) && options_.sources && TRY(options_.sources->resolveImport(hint, owner.name->text))) {
            return HintTarget{full, false};
        }
        return HintTarget{};
    }
    std::vector<std::string> candidates;
    // Example: for hint "Pair" in package "t" with "java.util.*" imported, the order is "t.Pair",
    // "java.lang.Pair", "java.util.Pair".
    if (!owner.packageName.empty()) candidates.push_back(owner.packageName + "." + hint);
    candidates.push_back("java.lang." + hint);
    for (const std::string& package : owner.wildcardPackages) candidates.push_back(package + "." + hint);
    for (const std::string& candidate : candidates) {
        const Symbol full = intern(candidate);
        bool found = isKnownClass(full) || sourceLocations_.contains(full);
        if (!found && options_.sources) {
            found = TRY(options_.sources->resolveImport(candidate, owner.name->text)).has_value();
        }
        if (found) return HintTarget{full, true};
    }
    return HintTarget{};
}

}  // namespace velk::script

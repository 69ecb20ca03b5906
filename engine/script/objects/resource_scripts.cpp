#include "engine/script/objects/resource_scripts.h"

#include <cctype>
#include <format>

#include "engine/data/game_path.h"
#include "engine/script/game_class_sources.h"
#include "engine/script/java/java_parser.h"
#include "engine/script/java_runtime.h"
#include "engine/script/natives/native_support.h"
#include "engine/script/objects/object_node.h"

namespace velk::script {

namespace {

// Letters, digits, '_' and '$' count as identifier characters. The cast to unsigned char keeps
// std::isalnum defined for bytes above 127.
bool identifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// Takes the name after the last '/' or '\\' and drops its last extension, so
// "cars/c/part/Part.class" gives "Part". A name without a dot is returned whole.
std::string fileStem(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string_view name = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
    const std::size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

// Returns everything before the last separator, so "cars/c/part/Part.class" gives "cars/c/part". A
// path with no separator gives an empty folder.
std::string folderOf(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// Compares the last six characters case-insensitively, so "Part.CLASS" also counts as a compiled
// class.
bool endsWithClass(std::string_view path) {
    return path.size() >= 6 && lowerCaseText(path.substr(path.size() - 6)) == ".class";
}

}  // namespace

// The text is first converted to UTF-16 code units, so a character outside the basic plane feeds
// two units. Each unit is XORed in and then multiplied, wrapping modulo 2^32 through unsigned
// arithmetic. Empty text returns the starting value unchanged.
std::uint32_t fnv1aUtf16(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (char16_t unit : toCodeUnits(text)) {
        hash ^= static_cast<std::uint32_t>(unit);
        hash *= 16777619u;
    }
    return hash;
}

namespace {

// Every `name` directly followed by "(" (and not the end of a longer name) becomes `renamed`.
std::string renameCalls(std::string_view text, std::string_view name, std::string_view renamed) {
    std::string out;
    out.reserve(text.size());
    // On a match the index jumps past the whole name, so the inserted replacement is never scanned
    // again.
    for (std::size_t i = 0; i < text.size();) {
        // A match needs the name at i, no identifier character before it (so "MyPart(" is left
        // alone) and "(" immediately after it. "Part (" with a space, and "Part make()", are not
        // rewritten.
        const bool call = text.compare(i, name.size(), name) == 0 && (i == 0 || !identifierChar(text[i - 1])) &&
                          i + name.size() < text.size() && text[i + name.size()] == '(';
        if (call) {
            out.append(renamed);
            i += name.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

}  // namespace

// Finds the first whole-word "class Name" with exactly one space. It then splits the source around
// that spot: the declaration is replaced directly, and renameCalls runs separately on the text
// before and after it.
std::optional<std::string> renameSourceClass(std::string_view source, std::string_view simpleName,
                                             std::string_view newSimpleName) {
    // The declaration: "class" and the name as whole words.
    const std::string declaration = "class " + std::string(simpleName);
    std::size_t at = 0;
    std::optional<std::size_t> declared;
    // A hit such as "class Partner" fails the word-after check, and the search resumes past it.
    while ((at = source.find(declaration, at)) != std::string_view::npos) {
        const std::size_t end = at + declaration.size();
        const bool wordBefore = at == 0 || !identifierChar(source[at - 1]);
        const bool wordAfter = end == source.size() || !identifierChar(source[end]);
        if (wordBefore && wordAfter) {
            declared = at;
            break;
        }
        at = end;
    }
    // Returns nothing when no such declaration exists, for example when the type is declared as an
    // interface; loadFound reports this as a missing class.
    if (!declared) return std::nullopt;
    // Constructors and constructions anywhere in the file, and the declaration.
    return renameCalls(source.substr(0, *declared), simpleName, newSimpleName) + "class " +
           std::string(newSimpleName) +
           renameCalls(source.substr(*declared + declaration.size()), simpleName, newSimpleName);
}

// The whole source is parsed. A parse failure and a source without a package both give nothing.
std::optional<std::string> declaredPackage(std::string_view source) {
    auto program = java::parseJava(source);
    if (!program || program->packageName.empty()) return std::nullopt;
    return program->packageName;
}

// Only constructors of classes named simpleName count, and only those with exactly one parameter
// whose type text is "int". Unparsable source gives false.
bool declaresIntConstructor(std::string_view source, std::string_view simpleName) {
    auto program = java::parseJava(source);
    if (!program) return false;
    for (const java::SyntaxClass& syntax : program->classes) {
        if (syntax.name != simpleName) continue;
        for (const java::SyntaxMember& member : syntax.members) {
            if (member.kind == java::SyntaxMember::Kind::Method && member.constructor && member.params.size() == 1 &&
                member.params[0].type == "int") {
                return true;
            }
        }
    }
    return false;
}

// ---------------------------------------------------------------- the loader

GameResourceScripts::GameResourceScripts(GameClassSources& sources, JavaRuntime& runtime, FileFetcher)
    : sources_(sources), runtime_(runtime) {}

Result<GameResourceScripts::Found> GameResourceScripts::findSource(std::string_view scriptName) {
    ClassSources& files = sources_.sources();
    // The simple name is what simpleClassName takes from the dotted name.
    if (scriptName.starts_with("java.")) {
        auto source = TRY(files.resolve(scriptName));
        if (!source) return fail(std::format("Resource Java source missing: {}", scriptName));
        return Found{source->path, *source->text, simpleClassName(scriptName)};
    }
    // Paths are kept as the game folder spells them.
    auto spelled = [&files](std::string_view path) -> const CatalogueRecord* {
        // The path is looked up normalised, and as given when normalizeGamePath yields nothing.
        return files.catalogue().get(normalizeGamePath(path).value_or(std::string(path)));
    };
    const CatalogueRecord* named = spelled(scriptName);
    if (endsWithClass(scriptName)) {
        // A compiled class with its source beside it: the source is read instead.
        const std::string stem = fileStem(named ? std::string_view(named->path) : scriptName);
        const std::string folder = folderOf(named ? std::string_view(named->path) : scriptName);
        if (const CatalogueRecord* besides = spelled(folder + "/src/" + stem + ".java")) {
            auto text = TRY(files.read(besides->path));
            return Found{besides->path, *text, stem};
        }
        if (!named) return fail(std::format("Resource Java source missing: {}", scriptName));
        for (ClassSources::DecompiledSource& source : TRY(files.decompileFile(named->path))) {
            if (simpleClassName(source.className) == stem) return Found{named->path, *source.text, stem};
        }
        return fail(std::format("Resource TUFA class missing: {}", named->path));
    }
    if (!named) return fail(std::format("Resource Java source missing: {}", scriptName));
    auto text = TRY(files.read(named->path));
    // For a plain source the simple name is the file stem, so Part.java must declare class Part.
    return Found{named->path, *text, fileStem(named->path)};
}

void GameResourceScripts::load(std::string pack, std::string scriptName,
                               std::function<void(Result<ResourceScriptClass>)> done) {
    // The pack is normalised where possible, but the script name is kept as given, so two
    // spellings of one script get separate cache entries.
    const std::string key = normalizePackPath(pack).value_or(pack) + "|" + scriptName;
    // Only successes are cached (see finishLoad), so a failed load is attempted again on a later
    // call.
    if (auto loaded = loaded_.find(key); loaded != loaded_.end()) return done(loaded->second);
    Result<Found> found = findSource(scriptName);
    // The pending path is fetched, then load runs again with the same arguments from the cache
    // check onward. Only that later attempt calls done.
    if (!found && found.error().isPending()) {
        // Read the file it waits for, then look again.
        sources_.fetch(found.error().pendingPath(), [this, pack, scriptName, done]() mutable {
            load(std::move(pack), std::move(scriptName), std::move(done));
        });
        return;
    }
    // Other failures go straight to done and are not cached.
    if (!found) return done(std::unexpected(found.error()));
    loadFound(key, std::move(pack), std::move(*found), std::move(done));
}

void GameResourceScripts::loadFound(std::string key, std::string pack, Found found,
                                    std::function<void(Result<ResourceScriptClass>)> done) {
    // A package is required because the full class name is the package plus the simple name.
    const std::optional<std::string> package = declaredPackage(found.text);
    if (!package) return done(fail(std::format("Resource Java package missing: {}", found.path)));
    std::string simple = found.simpleName;
    std::string fullName = *package + "." + simple;
    std::string text = found.text;
    // A class another file already supplied keeps its name; this one takes a
    // name of its own, made from its path.
    auto supplier = classPaths_.find(fullName);
    const JavaRuntime::LoadedClass* known = runtime_.findClass(java::intern(fullName));
    // The name counts as taken when classPaths_ records it from a different path. With no record
    // here, it also counts when the runtime already holds a class of that name from another path.
    // The same path loaded through another pack keeps its name.
    const bool taken = (supplier != classPaths_.end() && supplier->second != found.path) ||
                       (supplier == classPaths_.end() && known && known->path != found.path);
    if (taken) {
        const std::string normalised = normalizeGamePath(found.path).value_or(found.path);
        // The new name is the simple name, "_", and the lower-case hex hash of the normalised path
        // with no zero padding, for example "Part_39564c37".
        const std::string renamed = std::format("{}_{:x}", simple, fnv1aUtf16(normalised));
        auto rewritten = renameSourceClass(text, simple, renamed);
        // Renaming fails when the source has no "class {simple}" declaration.
        if (!rewritten) return done(fail(std::format("Resource Java class missing: {}", found.path)));
        text = std::move(*rewritten);
        simple = renamed;
        fullName = *package + "." + simple;
    }
    // emplace never overwrites an entry, so the first path to supply a full name keeps it.
    classPaths_.emplace(fullName, found.path);
    // Resource literals of the source resolve against its pack.
    sources_.literals().registerContextPack(found.path, pack);
    // The int-constructor check runs on the rewritten text with the new name; renaming rewrites
    // the constructor too, so it is still found.
    ResourceScriptClass made{fullName, found.path, declaresIntConstructor(text, simple)};
    // Caches the class only when loading succeeded, then hands the same value to done.
    auto finishLoad = [this, key, made, done](Result<const java::ExecutableClass*> loaded) {
        if (!loaded) return done(std::unexpected(loaded.error()));
        loaded_.emplace(key, made);
        done(made);
    };
    // A class the runtime already has is reused without defining it again; the null pointer passed
    // is never read.
    if (runtime_.findClass(java::intern(fullName))) return finishLoad(nullptr);
    auto defined = runtime_.defineSource(found.path, std::move(text));
    if (!defined) return done(std::unexpected(defined.error()));
    // The order is: define the source, prepare its literals, then load the class asynchronously. A
    // failure at any step reaches done without caching.
    prepareLiterals(found.path, [this, fullName, finishLoad](Result<void> prepared) {
        if (!prepared) return finishLoad(std::unexpected(prepared.error()));
        runtime_.loadClassAsync(fullName, finishLoad);
    });
}

// The context pack must be read before the source is lowered, so that its
// literals resolve.
void GameResourceScripts::prepareLiterals(std::string path, std::function<void(Result<void>)> done) {
    // A pending result fetches the file and retries; any other result, success or failure, goes to
    // done.
    Result<void> prepared = sources_.literals().prepare(path);
    if (prepared || !prepared.error().isPending()) return done(prepared);
    sources_.fetch(prepared.error().pendingPath(),
                   [this, path, done]() mutable { prepareLiterals(std::move(path), std::move(done)); });
}

}  // namespace velk::script

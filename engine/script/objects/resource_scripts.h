// A resource's own script class: the catalogue names a script for a
// resource, and the store instantiates that class for game objects of the
// resource. The loader finds the class's source for a (pack, script name),
// gives a class that collides with one already loaded from another file a
// name of its own, remembers the pack as the source's context pack for
// resource literals, and loads the class; each (pack, name) is loaded once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/result.h"
#include "engine/script/natives/native_environment.h"

namespace velk::script {

class JavaRuntime;
class GameClassSources;

// A loaded resource script class.
struct ResourceScriptClass {
    std::string className;    // full name to construct (the hashed name when it was renamed)
    std::string path;         // the source file
    bool intConstructor = false;  // the source declares a constructor taking exactly one int
};

class ResourceScriptLoader {
public:
    virtual ~ResourceScriptLoader() = default;
    // `done` receives the class (at once, or once the files it reads are in).
    virtual void load(std::string pack, std::string scriptName,
                      std::function<void(Result<ResourceScriptClass>)> done) = 0;
};

// The loader over the game's class sources and the class runtime.
class GameResourceScripts final : public ResourceScriptLoader {
public:
    // The sources and runtime outlive the loader. Files are read through the
    // sources' own fetching; `fetch` is not needed beyond that.
    GameResourceScripts(GameClassSources& sources, JavaRuntime& runtime, FileFetcher fetch = {});
    void load(std::string pack, std::string scriptName,
              std::function<void(Result<ResourceScriptClass>)> done) override;

private:
    struct Found {
        std::string path;
        std::string text;
        std::string simpleName;  // the resource's class in that source
    };
    // The source of a script name: pending while a file is not read yet.
    Result<Found> findSource(std::string_view scriptName);
    void loadFound(std::string key, std::string pack, Found found,
                   std::function<void(Result<ResourceScriptClass>)> done);
    void prepareLiterals(std::string path, std::function<void(Result<void>)> done);

    GameClassSources& sources_;
    JavaRuntime& runtime_;
    std::map<std::string, ResourceScriptClass, std::less<>> loaded_;  // "{pack}|{name}"
    std::map<std::string, std::string, std::less<>> classPaths_;     // full class name -> the path that supplied it
};

// The 32-bit FNV-1a hash (offset basis 2166136261, prime 16777619) over the
// UTF-16 code units of a text.
std::uint32_t fnv1aUtf16(std::string_view text);

// A source whose class `simpleName` must take the name `newSimpleName`: the
// first "class {simpleName}" and every "{simpleName}" directly followed by
// "(" are rewritten. Nothing when the class declaration is not found.
std::optional<std::string> renameSourceClass(std::string_view source, std::string_view simpleName,
                                             std::string_view newSimpleName);

// The package a source declares, or nothing.
std::optional<std::string> declaredPackage(std::string_view source);
// Whether the source declares a constructor of `simpleName` taking exactly one int.
bool declaresIntConstructor(std::string_view source, std::string_view simpleName);

}  // namespace velk::script

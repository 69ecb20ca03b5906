// A start-up failure told with the script source that caused it: the line
// the failing method was at, and for a native the engine does not implement,
// the game's own declaration of it. The scanning is pure; where the source
// texts come from is the caller's (see ScriptSourceFinder).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velk::game {

struct ScriptSource {
    std::string path;  // as the game folder spells it
    std::shared_ptr<const std::string> text;
};

class ScriptSourceFinder {
public:
    virtual ~ScriptSourceFinder() = default;
    // The source a loaded class came from, by full class name.
    virtual std::optional<ScriptSource> classSource(std::string_view fullName) = 0;
    // The source of a class named by its simple name as failures name it:
    // the game's own script "sl/scripts/game/src/{Simple}.java" first, else
    // the source of the loaded class of that simple name.
    virtual std::optional<ScriptSource> sourceOfSimpleName(std::string_view simpleName) = 0;
    // The parent of a loaded class (full names); nothing at the top.
    virtual std::optional<std::string> parentOf(std::string_view fullName) { return std::nullopt; }
};

// The message, then "{path}:{n}" and "> {line}" for the last
// "{Class}.{method} (source line {n})" it names, then "Native declaration:
// {path}:{line}" and "> {line}" when it says a native is missing (declared by
// the class named, or else by the nearest ancestor that declares it: the
// handle classes declare the natives their subclasses call). What has no
// source found is left out.
std::string withSourceContext(std::string_view message, ScriptSourceFinder& finder);

// Line `number` (from 1) of a text without its line end, or nothing.
std::optional<std::string_view> lineOf(std::string_view text, std::size_t number);

}  // namespace velk::game

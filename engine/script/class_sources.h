// Where the class runtime finds a class's source in the game folder: a
// ".java" file, a car script, or a compiled ".class" file decompiled on
// demand. Sources and file texts are cached by class name and by path.
//
// The sources never read files themselves. A lookup that needs a file not
// read yet fails with awaitedFile() set to its catalogue path; the driver
// reads it (see FileFetcher), hands the bytes to provideFile (or the failure
// to failFile) and asks again. Each lookup is a pure function of the files
// it reads, so asking again from the start is exact.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/result.h"
#include "engine/data/game_catalogue.h"

namespace velk::script {

struct ClassSource {
    std::string path;                         // catalogue path of the file
    std::shared_ptr<const std::string> text;  // the whole source text (decompiled for a ".class")
};

class ClassSources {
public:
    // Indexes the game folder's files: ".java" and ".class" files by lower-case
    // file name, and car scripts "cars/{...}/scripts/src/{Name}.java" under
    // "java.game.cars.{Name}".
    explicit ClassSources(const GameCatalogue& catalogue);

    // The source that defines a class: nothing when no file gives one. Fails
    // "Cannot decompile {path}: {message}" and "TUFA decompilation failed for
    // {path} ({class}): {diagnostics}".
    Result<std::optional<ClassSource>> resolve(std::string_view className);
    // The text of a file by catalogue path (UTF-8; the fixed edits applied to
    // the game's decompiled String class).
    Result<std::shared_ptr<const std::string>> read(std::string_view path);

    const std::optional<std::string>& awaitedFile() const { return awaited_; }
    void provideFile(std::string_view path, std::vector<std::uint8_t> bytes);
    void failFile(std::string_view path, std::string message);

private:
    std::optional<std::string> awaited_;
    // implementation state: the index, the caches, the files provided
};

}  // namespace velk::script

// Where the class runtime finds a class's source in the game folder: a
// ".java" file, a car script, or a compiled ".class" file decompiled on
// demand. Sources and file texts are cached by class name and by path.
//
// The sources never read files themselves. A lookup that needs a file not
// read yet fails with a pending error naming its catalogue path; the driver
// reads it (see FileFetcher), hands the bytes to provideFile (or the failure
// to failFile) and asks again. Each lookup is a pure function of the files
// it reads, so asking again from the start is exact.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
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
    // "java.game.cars.{Name}". The catalogue must outlive the sources.
    explicit ClassSources(const GameCatalogue& catalogue);

    // The source that defines a class: nothing when no file gives one. Fails
    // "Cannot decompile {path}: {message}" and "TUFA decompilation failed for
    // {path} ({class}): {diagnostics}".
    Result<std::optional<ClassSource>> resolve(std::string_view className);
    // The text of a file by catalogue path (UTF-8; the fixed edits applied to
    // the game's decompiled String class). "Asset missing: {path}" for a file
    // the catalogue does not list.
    Result<std::shared_ptr<const std::string>> read(std::string_view path);

    const GameCatalogue& catalogue() const { return *catalogue_; }

    // Every class of a ".class" file as decompiled source, in file order (a
    // resource's script may name its compiled file by path). Fails as
    // resolve does for a file that cannot be rebuilt.
    struct DecompiledSource {
        std::string className;
        std::shared_ptr<const std::string> text;
    };
    Result<std::vector<DecompiledSource>> decompileFile(std::string_view path);

    // Hands over the bytes of a file; `path` as a pending error named it (any
    // spelling of the same game path will do).
    void provideFile(std::string_view path, std::vector<std::uint8_t> bytes);
    // Records that reading a file failed; every lookup that needs it fails so.
    void failFile(std::string_view path, std::string message);
    // Hands over a read's outcome: its bytes as provideFile, its failure as failFile.
    void settleFile(std::string_view path, Result<std::vector<std::uint8_t>> bytes) {
        if (bytes) provideFile(path, std::move(*bytes));
        else failFile(path, bytes.error().message());
    }

private:
    struct FileSlot {
        std::optional<std::vector<std::uint8_t>> bytes;  // until decoded into `text` (sources)
        std::shared_ptr<const std::string> text;
        std::optional<std::string> error;
    };

    // The record of a game path, or null (by normalised path).
    const CatalogueRecord* record(std::string_view normalisedPath) const;
    // The bytes of a file; a pending error when not read yet.
    Result<const std::vector<std::uint8_t>*> bytesOf(const std::string& normalisedPath);
    Result<std::shared_ptr<const std::string>> textOf(const std::string& normalisedPath);
    Result<ClassSource> sourceOf(const std::string& normalisedPath);
    // Decompiles a ".class" candidate: nothing when it does not hold the class.
    Result<std::optional<ClassSource>> fromCompiled(const std::string& normalisedPath, std::string_view className);

    const GameCatalogue* catalogue_;
    // Lower-case file name -> normalised paths, in catalogue order.
    std::unordered_map<std::string, std::vector<std::string>> javaFiles_;
    std::unordered_map<std::string, std::vector<std::string>> classFiles_;
    // Lower-case "java.game.cars.{name}" -> normalised path.
    std::unordered_map<std::string, std::string> carScripts_;
    std::unordered_map<std::string, ClassSource> classes_;  // by class name
    std::unordered_map<std::string, FileSlot> files_;       // by normalised path
};

// Source text as the game's scripts are read: UTF-8, a malformed sequence
// becoming U+FFFD, a leading byte order mark dropped.
std::string decodeSourceText(std::span<const std::uint8_t> bytes);

// The fixed edits that make the game's decompiled String class run: locals
// the decompiler leaves without a value get one, and the time formatter
// writes its seconds with three decimals.
std::string editDecompiledString(std::string text);

// Runs a lookup to completion, reading every file it awaits with `read`
// (given the catalogue record's path; returns the bytes or the read's
// failure). For the command line and tests, where reading is synchronous.
template <typename T>
Result<T> completeSourceLookup(ClassSources& sources,
                               const std::function<Result<std::vector<std::uint8_t>>(const std::string&)>& read,
                               const std::function<Result<T>()>& lookup) {
    while (true) {
        Result<T> result = lookup();
        if (result || !result.error().isPending()) return result;
        const std::string path = result.error().pendingPath();
        sources.settleFile(path, read(path));
    }
}

}  // namespace velk::script

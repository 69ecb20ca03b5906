// The files part assembly reads besides packs: CFG texts, by normalised game
// path. Like the resource store, the room never reads a file itself: asking
// for one that is not here yet fails with a pending error naming it, whoever
// drives the assembly reads it and hands it over, and asks again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/byte_reader.h"
#include "engine/base/result.h"
#include "engine/data/game_catalogue.h"
#include "engine/data/resource_store.h"

namespace velk::vehicle {

class PartFiles {
public:
    // The catalogue outlives the files.
    explicit PartFiles(const GameCatalogue& catalogue) : catalogue_(&catalogue) {}

    // The bytes of a file (normalised game path): pending until handed over,
    // "Asset missing: {path}" when the game folder has no such file.
    Result<Bytes> bytes(std::string_view normalisedPath);
    // Hands over a read's outcome; a failure is kept and given to every later request.
    void settleFile(std::string_view normalisedPath, Result<std::vector<std::uint8_t>> bytes);

    const GameCatalogue& catalogue() const { return *catalogue_; }

private:
    const GameCatalogue* catalogue_;
    std::map<std::string, Result<std::vector<std::uint8_t>>, std::less<>> files_;
};

// What a synchronous driver reads: the catalogue record's path to its bytes.
using PartFileReader = std::function<Result<std::vector<std::uint8_t>>(const std::string&)>;

// Hands every file a pending error waits for to the store (packs) or the
// part files (everything else), reading it with `read`. Returns false when
// the error names nothing to read (it is then final).
bool settlePendingParts(ResourceStore& store, PartFiles& files, const Error& error, const PartFileReader& read);

// Runs a lookup to completion, reading what it waits for: for the command
// line, the tests and the benchmarks, where reading is synchronous.
template <typename T>
Result<T> completePartLookup(ResourceStore& store, PartFiles& files, const PartFileReader& read,
                             const std::function<Result<T>()>& lookup) {
    while (true) {
        Result<T> result = lookup();
        if (result || !result.error().isPending()) return result;
        if (!settlePendingParts(store, files, result.error(), read)) return result;
    }
}

}  // namespace velk::vehicle

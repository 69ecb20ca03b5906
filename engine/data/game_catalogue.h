// The core's half of the game file source: the catalogue of the game
// folder's files and the index of them by normalised game path. Reading the
// bytes is the shell's (the host's file route, or a folder picked in the
// page); the core names which record to read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/byte_reader.h"

namespace velk {

struct CatalogueRecord {
    std::string path;        // as the source knows it: on-disk letter case, "/" separators
    std::uint64_t size = 0;  // 0 for files the host will not serve
};

class GameCatalogue {
public:
    GameCatalogue() = default;
    // Records keep their order; when two normalise to the same path the later
    // one is indexed. Records whose path is not a valid game path stay listed
    // but are not indexed.
    explicit GameCatalogue(std::vector<CatalogueRecord> files);

    const std::vector<CatalogueRecord>& files() const { return files_; }

    // By normalised game path.
    bool has(std::string_view normalisedPath) const;
    const CatalogueRecord* get(std::string_view normalisedPath) const;

    // The record to read for a path as a consumer gives it: "Invalid relative
    // asset path" for a path that is not a game path, "Asset missing: {path}"
    // (the path as given) when the catalogue has no such file.
    Result<const CatalogueRecord*> resolve(std::string_view path) const;

private:
    std::vector<CatalogueRecord> files_;
    std::unordered_map<std::string, std::size_t> byPath_;
};

// The catalogue as the shell hands it over: u32 record count, then per
// record u32 path length, the UTF-8 path, and the size as a little-endian u64.
Result<std::vector<CatalogueRecord>> decodeCatalogue(Bytes bytes);
std::vector<std::uint8_t> encodeCatalogue(const std::vector<CatalogueRecord>& files);

}  // namespace velk

// The catalogue of the game folder: every plain file below the root (links
// are not followed, nor listed), as compact JSON sorted by path byte by byte:
//   [{"path":"cars/a.rpk","size":1024},{"path":"data/intro.avi","size":0}]
// Files the engine may not read are listed with size 0.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/result.h"

namespace velk::host {

struct CatalogueEntry {
    std::string path;  // below the root, "/"-separated, valid UTF-8
    std::uint64_t size = 0;
};

// Walks the root as given. Any error while listing a directory fails the
// whole walk with the system's error text.
Result<std::vector<CatalogueEntry>> listGameFiles(const std::filesystem::path& root);

// The JSON bytes of a listing, sorted by path (the entries are sorted in place).
std::string catalogueJson(std::vector<CatalogueEntry>& entries);

}  // namespace velk::host

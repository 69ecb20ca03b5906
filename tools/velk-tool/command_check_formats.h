// The file formats `velk-tool check` reads, each with the engine reader
// that reads it. A check hands back nothing on success and the reader's
// message on failure.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.h"
#include "engine/data/game_catalogue.h"

namespace velk::tool {

// What a check may need beyond the file's bytes: the installation's root and
// listing (a map loads the files it names from there).
struct CheckContext {
    std::filesystem::path root;
    const std::vector<CatalogueRecord>* records = nullptr;
};

struct CheckedFormat {
    std::string_view name;
    Result<void> (*check)(const CheckContext& context, const std::string& path);
};

// Every format, in the order the report lists them.
std::span<const CheckedFormat> checkedFormats();

// The format a file of the installation is read as, or nullptr for a file no
// reader reads: by its extension in any letter case, packs directly in maps/
// as maps, and as saved data a saved vehicle or any file below save/ that
// begins as saved data does (the game reads the others there as plain bytes).
const CheckedFormat* formatOf(const CheckContext& context, const std::string& path);

}  // namespace velk::tool

// The search behind the scripts' java.io.FindFile: the entries of one folder
// of the virtual file system whose names match a wildcard.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/game_catalogue.h"
#include "engine/data/virtual_file_system.h"

namespace velk {

enum class FindFilter : std::int32_t { FilesAndFolders = 0, Files = 1, Folders = 2 };

// `*` matches any run of characters, `?` one character, everything else
// itself, ignoring letter case.
bool matchesWildcard(std::string_view pattern, std::string_view name);

// `pattern` is a game path whose last component is the wildcard ("*.*"
// means "*"); `flags` 0, 1 or 2 (any other value finds nothing). Candidates
// come from the written files, then the mounted originals, then the
// catalogue; files the overlay deleted are skipped. Each entry is reported
// once per kind and name, written as its first candidate wrote it.
std::vector<std::string> findFiles(const VirtualFileSystem& fs, const GameCatalogue& catalogue,
                                   std::string_view pattern, std::int32_t flags);

}  // namespace velk

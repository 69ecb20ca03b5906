// Where a path from the web view leads inside the game folder, and which of
// the game's files the engine may read.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/base/result.h"

namespace velk::host {

struct ResolvedGamePath {
    std::filesystem::path canonicalRoot;
    std::filesystem::path file;  // canonical, inside canonicalRoot
};

// Joins `relative` (backslashes read as "/") to the canonical root and
// canonicalizes it. Fails with the file system's text when that fails and
// with "Path outside game root" when the result, links resolved, is not
// inside the root.
Result<ResolvedGamePath> resolveGamePath(const std::filesystem::path& root, std::string_view relative);

// The lower-cased extension of the path's last component ("" for none, for a
// leading-dot name or for a name that is not UTF-8).
std::string lowerExtension(const std::filesystem::path& path);
std::string lowerExtensionOfName(std::string_view name);

// The file's path below the root with "/" separators, empty when the file is
// not below the root.
std::string relativeGamePath(const std::filesystem::path& root, const std::filesystem::path& file);

enum class GameFileKind { NotAllowed, Whole, Audio };

// The kind of a game file by its extension and its path below the root:
// the listed formats, anything in the save folder and the game's executable.
GameFileKind gameFileKind(std::string_view lowerExtension, std::string_view relativePath);

// The content type a file of that kind and extension is served with.
std::string_view gameFileContentType(std::string_view lowerExtension);

}  // namespace velk::host

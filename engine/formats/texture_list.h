// A model's texture list and how its materials' texture indices map into it.
// An SCX file opened on its own names its textures in a text file beside it
// with the extension ".tex": one path per line, windows-1252.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/byte_reader.h"

namespace velk {

// The lines of a ".tex" file, trimmed, without empty lines.
std::vector<std::string> parseTextureList(Bytes bytes);

// The same name with ".tex" in place of the extension ("a/b.scx" -> "a/b.tex").
std::string textureListPathFor(std::string_view scxPath);

// A line that is a known game path stays as it is; any other line is taken
// relative to the folder of the SCX file.
std::vector<std::string> resolveTextureList(const std::vector<std::string>& lines, std::string_view scxPath,
                                            const std::function<bool(std::string_view)>& isKnownPath);

// The list position a material's texture index stands for, or none. 65535
// and 0xFFFFFFFF mean no texture; an index past the end of a list of exactly
// one texture still means that texture.
std::optional<std::size_t> textureListIndex(std::uint32_t index, std::size_t listSize);

}  // namespace velk

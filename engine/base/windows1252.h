// Text in the game's files is windows-1252; inside the engine text is UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/utf8.h"

namespace velk {

// Decodes windows-1252 bytes as the web platform does: the five bytes that
// the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1
// control characters of the same value, so every byte decodes.
std::string decodeWindows1252(std::span<const std::uint8_t> bytes);

// Encodes UTF-8 text as windows-1252. Characters the code page cannot
// represent, and bytes that are not valid UTF-8, become "?".
std::vector<std::uint8_t> encodeWindows1252(std::string_view utf8);

}  // namespace velk

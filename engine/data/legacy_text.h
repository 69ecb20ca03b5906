// Strings as the game's scripts store them in saved files ("legacy
// strings"): u32 byte length including a terminating NUL (0 for a null
// string), then windows-1252 bytes ending in NUL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/byte_reader.h"

namespace velk {

// Strict windows-1252 encoding: a NUL fails with "Embedded NUL is not
// supported by legacy strings", a character outside the code page with
// "Character not representable in legacy encoding: {character}".
Result<std::vector<std::uint8_t>> encodeLegacyText(std::string_view utf8);

// Appends a legacy string (a null string is a single u32 0).
Result<void> appendLegacyString(std::vector<std::uint8_t>& out, const std::optional<std::string>& text);

// Reads a legacy string at the reader's cursor; `missingNul` is the message
// for a string whose last byte is not NUL.
Result<std::optional<std::string>> readLegacyString(ByteReader& reader, std::string_view missingNul);

void appendU32(std::vector<std::uint8_t>& out, std::uint32_t value);

}  // namespace velk

// RPAK, the game's resource packs: a table of contents of typed entries, each
// with an id, a short alias and a payload somewhere in the same file, plus a
// list of other packs that the pack's ids may point into.
//
// Layout (little-endian u32 unless noted; offsets from the start of the file):
//   0   "RPAK"            4   version (0x200)
//   8   first dependency count, 12 second dependency count (D = their sum)
//   16  D dependency records of 64 bytes: u32 id, 56 bytes path (cut at NUL), u32 trailer
//   then u32 TOC size S, u32 entry count E, 8 reserved bytes, and S bytes of TOC:
//   E entry records of at least 23 bytes, back to back (see RpakEntry).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/byte_reader.h"

namespace velk {

struct RpakDependency {
    std::uint32_t id = 0;  // the high 16 bits are the dependency's slot
    std::string path;      // the other pack as the game wrote it (dots or backslashes)
    std::uint32_t trailer = 0;
};

struct RpakEntry {
    static constexpr std::uint8_t kHasTransform = 0x01;

    std::uint32_t superId = 0;
    std::uint32_t typeId = 0;
    std::uint8_t type = 0;
    std::uint8_t flags = 0;
    float compatibility = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::string alias;
    std::array<float, 12> transform{};  // only meaningful with kHasTransform
    Bytes data;                         // a view of the payload inside the pack's bytes
};

// A parsed pack. Entry payloads are views into the bytes given to parseRpak,
// which must outlive the result.
struct RpakFile {
    static constexpr std::uint32_t kVersion = 0x200;

    std::uint32_t version = kVersion;
    std::vector<RpakDependency> dependencies;
    std::vector<RpakEntry> entries;
    std::vector<std::string> warnings;
};

// Entry kinds the engine interprets; other kinds are only looked up by id.
enum class RpakEntryType : std::uint8_t { Ground = 1, Texture = 7, ObjectType = 8, Light = 13, Render = 14 };

// Fails the whole pack on any structural error; a payload overlapping the
// header or TOC is only a warning.
Result<RpakFile> parseRpak(Bytes bytes);

}  // namespace velk

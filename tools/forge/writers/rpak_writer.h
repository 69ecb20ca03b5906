// Writes RPAK resource packs: header, dependency table, table of contents,
// then the payloads in entry order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velk::forge {

struct RpakDependency {
    std::uint32_t id = 0;  // high 16 bits: the slot that resource ids use to point into this pack
    std::string path;      // as the game writes it: dotted or with separators
    std::uint32_t trailer = 0;
};

struct RpakEntry {
    std::uint32_t superId = 0;
    std::uint32_t typeId = 0;
    std::uint8_t type = 0;
    float compatibility = 1.0f;
    std::string alias;
    std::vector<std::uint8_t> payload;
    std::optional<std::array<float, 12>> transform;
};

struct RpakPack {
    std::vector<RpakDependency> dependencies;
    std::vector<RpakEntry> entries;
};

std::vector<std::uint8_t> writeRpak(const RpakPack& pack);

// Entry property text: one "key value" line per property.
std::vector<std::uint8_t> propertyText(const std::vector<std::pair<std::string, std::string>>& properties);

}  // namespace velk::forge

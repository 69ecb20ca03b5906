// Writes RPAK packs: the demo game's forge, the benchmarks and the tests
// build their packs with it. Payloads follow the TOC in entry order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "engine/data/rpak_reader.h"

namespace velk {

struct RpakDraftEntry {
    std::uint32_t superId = 0;
    std::uint32_t typeId = 0;
    std::uint8_t type = 0;
    float compatibility = 0;
    std::string alias;  // at most 255 bytes, written as windows-1252
    std::optional<std::array<float, 12>> transform;
    std::vector<std::uint8_t> payload;
};

struct RpakDraft {
    std::vector<RpakDependency> dependencies;  // all counted as the first kind
    std::vector<RpakDraftEntry> entries;
};

std::vector<std::uint8_t> writeRpak(const RpakDraft& draft);

// A payload of entry property text.
std::vector<std::uint8_t> propertyPayload(std::string_view text);

}  // namespace velk

// Writes the map-side payloads and texts the loader reads: object type
// payloads (ICFG), ground entries with their RSD chunk, and placement files.
// The demo maps and the tests build their maps with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/world/map_placement.h"

namespace velk::world {

// "ICFG", four zero bytes, the subtype, a zero byte, then the CFG text.
std::vector<std::uint8_t> icfgPayload(std::string_view subtype, std::string_view cfgText);
// A ground entry: `prefix` bytes, then the RSD chunk with this text.
std::vector<std::uint8_t> groundPayload(std::string_view rsdText, std::vector<std::uint8_t> prefix = {});
// The `.res` and `.rsd` blocks of one placement (CRLF lines).
void appendPlacementBlocks(std::string& out, const MapPlacement& placement);

}  // namespace velk::world

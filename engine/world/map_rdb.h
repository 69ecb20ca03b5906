// Where a map's objects stand. Two texts say it: the `RSD` chunk at the end
// of a ground entry (which render is the ground and its pose), and the
// placement file beside a map pack, a list of FILE blocks in which each
// placed object is a `<hex>.res` block with its `<hex>.rsd` partner.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/base/byte_reader.h"
#include "engine/base/result.h"
#include "engine/world/map_placement.h"

namespace velk::world {

// The ground a map pack names: its game type, the render that draws it, and
// the pose it is placed with.
struct GroundRecord {
    std::uint32_t gameType = 0;
    std::uint32_t renderId = 0;
    Pose pose;

    friend bool operator==(const GroundRecord&, const GroundRecord&) = default;
};

// Finds the last `RSD` chunk of a ground entry's payload that fits in it and
// reads its record. No record when there is no usable chunk; fails with
// "Ground RSD has a non-finite pose" when the pose numbers are not finite.
Result<std::optional<GroundRecord>> parseGroundRsd(Bytes payload);

// The placements of a placement file, in the order of their `.res` blocks.
// Blocks that break any rule are skipped without a word, and so are
// placements whose type lies in a dependency slot that `knownSlots` does not
// list (slot 0, the pack itself, is always known).
std::vector<MapPlacement> parsePlacementFile(Bytes bytes, std::span<const std::uint16_t> knownSlots);

// "0x" and one or more hex digits, fitting 32 bits.
std::optional<std::uint32_t> parseHexId(std::string_view text);
// Comma-separated numbers; nothing when any item is not a number.
std::optional<std::vector<double>> parseNumberList(std::string_view text);

}  // namespace velk::world

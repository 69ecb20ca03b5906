// Ground geometry some map packs keep inside the pack file itself instead of
// in SCX files: a tree of nodes, each a byte range of the pack, carrying
// drawable meshes (POLY), a collision mesh (PHYS) and, in marked nodes, one
// placed object (RSD). Decoding yields a model in the same centimetre form an
// SCX file gives, so the rest of map loading treats both alike.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/byte_reader.h"
#include "engine/base/result.h"
#include "engine/formats/scx_reader.h"
#include "engine/world/map_placement.h"

namespace velk::world {

struct PackedGround {
    ScxModel model;                     // meshes "ground_<node offset>_<index>"
    std::vector<ScxModel> collision;    // one single-mesh model per node, "collision_<node offset>"
    std::vector<MapPlacement> placements;
};

inline constexpr std::uint32_t kMaxGroundTreeDepth = 64;

// Walks the tree from the node at (offset, size) of the pack's bytes. POLY
// meshes take the material fields of `materials` at their material index
// (defaults when the index is outside). Fails with "Ground tree depth
// exceeded", "Ground tree contains repeated offsets", "Non-finite ground
// position", "Ground index outside vertex array", "Ground collision index
// outside vertex array", or a bounds message of the reader.
Result<PackedGround> decodePackedGround(Bytes pack, std::uint32_t offset, std::uint32_t size,
                                        const std::vector<ScxMesh>& materials);

}  // namespace velk::world

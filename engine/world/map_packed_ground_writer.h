// Writes packed ground trees (see map_packed_ground.h): the test fixtures
// and the demo maps build their nodes with it, so that the reader is checked
// against an independent layout of the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velk::world {

struct PackedVertex {
    std::array<float, 3> position{};  // metres
    std::array<float, 3> normal{0, 1, 0};
    std::uint32_t color = 0xFFFFFF;   // 0x00RRGGBB
    std::array<float, 6> uv{};        // channels 1, 2, 3
};

struct PackedMesh {
    std::uint32_t material = 0;
    std::vector<PackedVertex> vertices;
    std::vector<std::uint32_t> indices;
};

struct PackedChunk {
    std::string tag;  // four characters ("RSD" gets its zero byte)
    std::vector<std::uint8_t> payload;
};

std::vector<std::uint8_t> polyChunkPayload(const std::vector<PackedMesh>& meshes);
std::vector<std::uint8_t> physChunkPayload(const std::vector<std::array<float, 3>>& positions,
                                           const std::vector<std::uint32_t>& indices);

struct PackedChild {
    std::size_t node = 0;     // index into the node list (may point anywhere, even back up)
    std::uint8_t flags = 0;   // 32: the child may carry a placement; 1: a transform follows
    std::uint8_t kind = 1;    // 1: a node to visit
};

struct PackedNode {
    std::vector<PackedChild> children;
    std::vector<PackedChunk> chunks;
};

// The nodes laid out one after another from `base` (the offset the bytes will
// have in the pack); node 0 is the root. Its offsets and sizes are returned
// alongside.
struct PackedTree {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint32_t> sizes;
};
PackedTree writePackedTree(const std::vector<PackedNode>& nodes, std::uint32_t base);

}  // namespace velk::world

// Writes INVO meshes (SCX) in both versions the game uses, the twin of
// scx_reader: the demo game's forge, the benchmarks and the tests build their
// meshes with it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velk {

struct ScxDraftVertex {
    std::array<float, 3> position;
    std::array<float, 3> normal;
    std::array<float, 2> uv;
    std::uint32_t color = 0xFFFFFF;  // 0x00RRGGBB
    std::array<float, 2> uv2{};      // written only for groups with a lightmap (version 4)
};

struct ScxDraftGroup {
    std::string name;  // at most 31 characters
    std::vector<ScxDraftVertex> vertices;
    std::vector<std::uint32_t> indices;  // below 65536 vertices for version 4
    std::array<float, 4> diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
    std::uint16_t textureIndex = 0xFFFF;
    std::uint32_t materialFlags = 0;
    float reflection = 0.0f;
    // Version 4: a baked lightmap texture, mapped through each vertex's uv2.
    std::optional<std::uint16_t> lightmapIndex;
};

// Version 3: one 136-byte material record per group (with its name), 64-byte vertices.
std::vector<std::uint8_t> writeScxV3(std::span<const ScxDraftGroup> groups);
// Version 4: a directory of material, vertex and index chunks per group.
std::vector<std::uint8_t> writeScxV4(std::span<const ScxDraftGroup> groups);

}  // namespace velk

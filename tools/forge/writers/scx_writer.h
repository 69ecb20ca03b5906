// Writes INVO meshes (SCX) in both versions the game uses.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velk::forge {

struct MeshVertex {
    std::array<float, 3> position;
    std::array<float, 3> normal;
    std::array<float, 2> uv;
    std::uint32_t color = 0xFFFFFF;  // 0x00RRGGBB
};

struct MeshGroup {
    std::string name;  // at most 31 characters
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;  // below 65536 vertices for version 4
    std::array<float, 4> diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
    std::uint16_t textureIndex = 0xFFFF;
    std::uint32_t materialFlags = 0;
    float reflection = 0.0f;
};

// Version 3: one 136-byte material record per group (with its name), 64-byte vertices.
std::vector<std::uint8_t> writeScxV3(const std::vector<MeshGroup>& groups);
// Version 4: a directory of material, vertex and index chunks per group.
std::vector<std::uint8_t> writeScxV4(const std::vector<MeshGroup>& groups);

}  // namespace velk::forge

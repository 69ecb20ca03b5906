// SCX meshes ("INVO" files, versions 3 and 4): every visible model of the
// game and most collision meshes. parseScx turns the bytes into one mesh
// record per material group; a structural fault fails the whole file, while
// findings that do not stop the model come back as warning lines.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/byte_reader.h"
#include "engine/base/result.h"

namespace velk {

// How a texture slot of a version-4 material maps its texture.
struct ScxTextureSlot {
    std::uint32_t index = 0;
    std::uint32_t channel = 0;
    std::uint32_t tiling = 0;
    float scaleU = 1.0f;
    float scaleV = 1.0f;
    float offsetU = 0.0f;
    float offsetV = 0.0f;
};

// Texture indices refer to the model's texture list; this one means "none".
inline constexpr std::uint32_t kScxNoTexture = 65535;

struct ScxMesh {
    std::string name;

    // Per vertex: 3 floats of position and normal, 2 of each uv set, 3 bytes
    // RGB, 4 bone indices (into bonePalette) and 4 weights.
    std::vector<float> positions;
    std::vector<float> normals;  // zeros when the file has none
    std::vector<float> uv;       // zeros when the file has none
    std::optional<std::vector<float>> uv2;
    std::optional<std::vector<float>> uv3;
    std::optional<std::vector<std::uint8_t>> colors;
    std::vector<std::uint32_t> indices;

    std::array<float, 4> diffuse = {0.6f, 0.65f, 0.7f, 1.0f};
    std::uint32_t textureIndex = kScxNoTexture;
    std::optional<ScxTextureSlot> textureMap;
    bool paintMask = false;
    std::uint32_t materialFlags = 0;
    std::optional<std::uint32_t> materialType;    // version 4
    std::optional<std::uint32_t> alphaReference;  // version 4, 0…255

    std::optional<std::uint32_t> reflectionIndex;
    float reflectionStrength = 0.0f;
    std::optional<ScxTextureSlot> reflectionMap;
    std::optional<std::uint32_t> selfIllumIndex;
    std::optional<ScxTextureSlot> selfIllumMap;
    std::optional<std::uint32_t> illuminationIndex;
    std::optional<ScxTextureSlot> illuminationMap;
    std::optional<std::uint32_t> lightmapIndex;
    std::optional<ScxTextureSlot> lightmapMap;
    std::optional<std::uint32_t> mixIndex;
    std::optional<ScxTextureSlot> mixMap;

    // Version 3 only.
    std::optional<std::uint32_t> layer2Index;
    std::optional<std::uint32_t> textureChannel;
    std::optional<std::uint32_t> layer2Channel;

    std::vector<std::uint32_t> bonePalette;
    std::vector<std::uint8_t> boneIndices;  // empty unless the vertices are skinned
    std::vector<float> boneWeights;

    // As the file counts them, whether the arrays were decoded or not.
    std::size_t vertexTotal = 0;
    std::size_t indexTotal = 0;

    std::size_t vertexCount() const { return vertexTotal; }
    std::size_t triangleCount() const { return indexTotal / 3; }
};

struct ScxModel {
    std::uint32_t version = 0;
    std::vector<ScxMesh> meshes;
    std::vector<std::string> warnings;
};

// What parseScx does with the geometry. Either way every check runs on the
// file's bytes, so the same file fails the same way.
enum class ScxGeometry {
    Decoded,  // the per-vertex arrays and indices are filled
    Checked,  // only counted and checked: the arrays stay empty (materials and counts, at read speed)
};

Result<ScxModel> parseScx(Bytes bytes, ScxGeometry geometry = ScxGeometry::Decoded);

// How the renderer treats a mesh's material.
// Texture alpha counts for version 4 and for version-3 materials with flag bit 0.
bool scxTextureAlphaUsable(std::uint32_t version, const ScxMesh& mesh);
// The alpha-test threshold in 0…1.
float scxAlphaTestThreshold(std::uint32_t version, const ScxMesh& mesh);
// The paint mark of the record, plus version-3 materials with flag bit 8 whose
// texture alpha does not count.
bool scxPaintMasked(std::uint32_t version, const ScxMesh& mesh);

}  // namespace velk

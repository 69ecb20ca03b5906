// The writer against the reader: what the forge, the benchmarks and the tests
// write is what the engine reads back, in both versions.
#include "engine/formats/scx_writer.h"

#include <gtest/gtest.h>

#include "engine/formats/scx_reader.h"

namespace velk {
namespace {

// "paint" has a texture, a reflection and per-vertex colours; "glass" keeps the 0xFFFF texture
// slot and default white colour but sets material flags, so both material cases are covered.
std::vector<ScxDraftGroup> twoGroups() {
    ScxDraftGroup quad{.name = "paint", .diffuse = {1.0f, 0.6f, 0.2f, 1.0f}, .textureIndex = 3, .reflection = 0.4f};
    quad.vertices = {{{0, 0, 0}, {0, 0, 1}, {0, 0}, 0x112233},
                     {{100, 0, 0}, {0, 0, 1}, {1, 0}, 0x445566},
                     {{100, 100, 0}, {0, 1, 0}, {1, 1}, 0x778899},
                     {{0, 100, -5.5f}, {1, 0, 0}, {0, 1}, 0xAABBCC}};
    quad.indices = {0, 1, 2, 0, 2, 3};
    ScxDraftGroup plain{.name = "glass", .diffuse = {0.2f, 0.4f, 0.6f, 0.8f}, .materialFlags = 0x10};
    plain.vertices = {{{1, 2, 3}, {0, 1, 0}, {0.5f, 0.25f}}, {{4, 5, 6}, {0, 1, 0}, {0, 0}}, {{7, 8, 9}, {0, 1, 0}, {1, 1}}};
    plain.indices = {2, 1, 0};
    return {quad, plain};
}

// Meshes must come back in the order the groups were written, with every field matching, for each
// version.
TEST(ScxWriter, BothVersionsReadBackGroupByGroup) {
    const std::vector<ScxDraftGroup> groups = twoGroups();
    for (const std::uint32_t version : {3u, 4u}) {
        SCOPED_TRACE(version);
        const auto model = parseScx(version == 3 ? writeScxV3(groups) : writeScxV4(groups));
        ASSERT_TRUE(model.has_value()) << model.error().message();
        EXPECT_EQ(model->version, version);
        EXPECT_TRUE(model->warnings.empty());
        ASSERT_EQ(model->meshes.size(), groups.size());
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const ScxDraftGroup& group = groups[g];
            const ScxMesh& mesh = model->meshes[g];
            EXPECT_EQ(mesh.name, group.name);
            // A written 0xFFFF reads back as the reader's no-texture constant rather than as a
            // number.
            EXPECT_EQ(mesh.textureIndex, group.textureIndex == 0xFFFF ? kScxNoTexture : group.textureIndex);
            EXPECT_EQ(mesh.materialFlags, group.materialFlags);
            EXPECT_NEAR(mesh.reflectionStrength, group.reflection, 1e-6);
            // Version 3 writes the floats themselves, so the match there must be exact; for
            // version 4 half a byte step, 0.5/255, is allowed.
            for (std::size_t i = 0; i < 4; ++i) {
                // Version 4 stores the diffuse colour as bytes.
                EXPECT_NEAR(mesh.diffuse[i], group.diffuse[i], version == 4 ? 0.5 / 255 : 0) << i;
            }
            ASSERT_EQ(mesh.vertexCount(), group.vertices.size());
            // Both layouts write a colour word for every vertex, so the colour array must be
            // present.
            ASSERT_TRUE(mesh.colors.has_value());
            for (std::size_t v = 0; v < group.vertices.size(); ++v) {
                const ScxDraftVertex& vertex = group.vertices[v];
                for (std::size_t k = 0; k < 3; ++k) {
                    EXPECT_EQ(mesh.positions[v * 3 + k], vertex.position[k]) << v;
                    EXPECT_EQ(mesh.normals[v * 3 + k], vertex.normal[k]) << v;
                    // Colours read back as three values per vertex in red, green, blue order;
                    // shifting by 16, 8 and 0 picks them from 0x00RRGGBB, so 0x112233 gives 0x11,
                    // 0x22, 0x33.
                    EXPECT_EQ((*mesh.colors)[v * 3 + k], (vertex.color >> (16 - 8 * k)) & 0xFF) << v;
                }
                EXPECT_EQ(mesh.uv[v * 2], vertex.uv[0]) << v;
                EXPECT_EQ(mesh.uv[v * 2 + 1], vertex.uv[1]) << v;
            }
            // Both groups hold whole triangles, so version 3's triangle count covers every index,
            // and the indices are small enough to survive version 4's 16 bits.
            EXPECT_EQ(mesh.indices, group.indices);
        }
    }
}

// A Checked parse must agree with a full parse on materials and counts while leaving every
// geometry array empty and colours absent.
TEST(ScxWriter, ACheckedParseKeepsMaterialsAndCountsWithoutArrays) {
    const std::vector<ScxDraftGroup> groups = twoGroups();
    for (const auto& bytes : {writeScxV3(groups), writeScxV4(groups)}) {
        const auto decoded = parseScx(bytes);
        const auto checked = parseScx(bytes, ScxGeometry::Checked);
        ASSERT_TRUE(decoded.has_value() && checked.has_value());
        ASSERT_EQ(checked->meshes.size(), decoded->meshes.size());
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const ScxMesh& mesh = checked->meshes[g];
            EXPECT_EQ(mesh.name, decoded->meshes[g].name);
            EXPECT_EQ(mesh.diffuse, decoded->meshes[g].diffuse);
            EXPECT_EQ(mesh.vertexCount(), groups[g].vertices.size());
            // Six indices in "paint" give 2 triangles; three in "glass" give 1.
            EXPECT_EQ(mesh.triangleCount(), groups[g].indices.size() / 3);
            EXPECT_TRUE(mesh.positions.empty() && mesh.normals.empty() && mesh.uv.empty() && mesh.indices.empty());
            EXPECT_FALSE(mesh.colors.has_value());
        }
    }
}

// With no groups both writers still produce a readable file, which the reader reports with exactly
// one placeholder warning.
TEST(ScxWriter, AnEmptyModelIsAPlaceholder) {
    for (const auto& bytes : {writeScxV3({}), writeScxV4({})}) {
        const auto model = parseScx(bytes);
        ASSERT_TRUE(model.has_value()) << model.error().message();
        EXPECT_TRUE(model->meshes.empty());
        EXPECT_EQ(model->warnings, (std::vector<std::string>{"Empty SCX placeholder: no geometry"}));
    }
}

TEST(ScxWriter, ALightmapSlotAndSecondUvSetReadBack) {
    // textureIndex 0 makes the group textured, so the material carries both texture slots and the
    // vertex format includes uv2.
    ScxDraftGroup lit{.name = "lit", .textureIndex = 0, .lightmapIndex = 2};
    lit.vertices = {{{0, 0, 0}, {0, 1, 0}, {0, 0}, 0xFF0000, {0.25f, 0.5f}},
                    {{100, 0, 0}, {0, 1, 0}, {1, 0}, 0x00FF00, {0.75f, 0.5f}},
                    {{0, 0, 100}, {0, 1, 0}, {0, 1}, 0x0000FF, {0.25f, 1.0f}}};
    lit.indices = {0, 1, 2};
    // std::span(&lit, 1) hands the single group over without building a vector.
    const auto model = parseScx(writeScxV4(std::span(&lit, 1)));
    ASSERT_TRUE(model) << model.error().message();
    const ScxMesh& mesh = model->meshes.at(0);
    EXPECT_EQ(mesh.lightmapIndex, 2u);
    ASSERT_TRUE(mesh.lightmapMap && mesh.uv2);
    // Channel 1 is the UV channel the writer puts in the lightmap property.
    EXPECT_EQ(mesh.lightmapMap->channel, 1u);
    EXPECT_EQ(*mesh.uv2, (std::vector<float>{0.25f, 0.5f, 0.75f, 0.5f, 0.25f, 1.0f}));
    // The first UV set reads back separately from uv2.
    EXPECT_EQ(mesh.uv, (std::vector<float>{0, 0, 1, 0, 0, 1}));
    // Without a lightmap nothing of it is written.
    lit.lightmapIndex.reset();
    const auto plain = parseScx(writeScxV4(std::span(&lit, 1)));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->meshes.at(0).lightmapIndex);
    EXPECT_FALSE(plain->meshes.at(0).uv2);
}

}  // namespace
}  // namespace velk

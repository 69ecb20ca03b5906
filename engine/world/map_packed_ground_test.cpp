/*
 * Builds ground trees with the writer, places them after filler bytes, decodes them, and checks
 * the meshes, collision, placements, each error message, the depth limit and truncated input.
 */
#include "engine/world/map_packed_ground.h"

#include <gtest/gtest.h>

#include <cmath>
#include <format>
#include <limits>
#include <string>

#include "engine/world/map_packed_ground_writer.h"

namespace velk::world {
namespace {

// Four vertices with x in {0, 1} and z in {0, 2}. Vertex 3 is (1, 0.5, 2), which scales to 100 and
// 200, and channel 3's UV pair is (0.75, 1.0).
PackedMesh quad(std::uint32_t material) {
    PackedMesh mesh;
    mesh.material = material;
    for (float x : {0.0f, 1.0f}) {
        for (float z : {0.0f, 2.0f}) {
            PackedVertex v;
            v.position = {x, 0.5f, z};
            v.color = 0x102030;
            v.uv = {x, z, 0.25f, 0.5f, 0.75f, 1.0f};
            mesh.vertices.push_back(v);
        }
    }
    mesh.indices = {0, 1, 2, 2, 1, 3};
    return mesh;
}

std::vector<std::uint8_t> rsdPayload(std::string_view text) { return {text.begin(), text.end()}; }

// With no materials given, every mesh takes the default material fields.
Result<PackedGround> decode(const std::vector<PackedNode>& nodes, const std::vector<ScxMesh>& materials = {}) {
    // A few bytes before the tree stand for the rest of the pack.
    const std::uint32_t base = 12;
    // A nonzero base checks that node offsets are read as absolute positions in the pack.
    const PackedTree tree = writePackedTree(nodes, base);
    std::vector<std::uint8_t> pack(base, 0xEE);
    pack.insert(pack.end(), tree.bytes.begin(), tree.bytes.end());
    return decodePackedGround(pack, tree.offsets[0], tree.sizes[0], materials);
}

TEST(PackedGround, MeshesCollisionAndPlacementsOfATree) {
    ScxMesh asphalt;
    asphalt.textureIndex = 3;
    asphalt.lightmapIndex = 4;
    std::vector<PackedNode> nodes(3);
    // Node 1 has flags 0, so it cannot place. Node 2 has flags 33, so it may place and carries a
    // transform the reader must skip.
    nodes[0].children = {{1, 0}, {2, 32 | 1}};
    nodes[0].chunks = {{"POLY", polyChunkPayload({quad(0), PackedMesh{}})}};
    nodes[1].chunks = {{"PHYS", physChunkPayload({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2})},
                       {"RSD", rsdPayload("gametype 0x99\r\nparams 1,2,3,0,0,0")}};  // not marked: ignored
    // Covers a mixed-case key, a tab before the value, a trailing semicolon after the hex, and a
    // seventh number used as the seed.
    nodes[2].chunks = {{"RSD", rsdPayload("GameType\t0x4A;\r\nparams 5, 6, 7, 0.5, 0, 0, 3\r\n")},
                       {std::string("\0\0\0\0", 4), {}},
                       {"POLY", polyChunkPayload({quad(9)})}};  // after the end mark: not read
    const auto ground = decode(nodes, {asphalt});
    ASSERT_TRUE(ground) << ground.error().message();

    // The writer is deterministic, so writing again with the same base gives the offsets the
    // decoder saw.
    const PackedTree tree = writePackedTree(nodes, 12);
    ASSERT_EQ(ground->model.meshes.size(), 1u);  // the empty mesh is dropped
    const ScxMesh& mesh = ground->model.meshes[0];
    EXPECT_EQ(mesh.name, std::format("ground_{}_0", tree.offsets[0]));
    EXPECT_EQ(mesh.textureIndex, 3u);
    EXPECT_EQ(mesh.lightmapIndex, 4u);
    EXPECT_EQ(mesh.vertexCount(), 4u);
    EXPECT_EQ(mesh.triangleCount(), 2u);
    EXPECT_FLOAT_EQ(mesh.positions[3 * 3 + 0], 100.0f);  // metres to centimetres
    EXPECT_FLOAT_EQ(mesh.positions[3 * 3 + 2], 200.0f);
    ASSERT_TRUE(mesh.colors && mesh.uv2 && mesh.uv3);
    // The red byte comes first and the blue byte third.
    EXPECT_EQ((*mesh.colors)[0], 0x10);
    EXPECT_EQ((*mesh.colors)[2], 0x30);
    EXPECT_FLOAT_EQ((*mesh.uv3)[1], 1.0f);

    ASSERT_EQ(ground->collision.size(), 1u);
    EXPECT_EQ(ground->collision[0].meshes[0].name, std::format("collision_{}", tree.offsets[1]));
    EXPECT_EQ(ground->collision[0].meshes[0].indices, (std::vector<std::uint32_t>{0, 1, 2}));

    ASSERT_EQ(ground->placements.size(), 1u);
    const MapPlacement& placement = ground->placements[0];
    // The id is node 2's offset because the placement came from node 2.
    EXPECT_EQ(placement.id, tree.offsets[2]);
    EXPECT_EQ(placement.typeId, 0x4Au);
    EXPECT_EQ(placement.seed, 3);
    EXPECT_EQ(placement.pose.position, (Vec3{5, 6, 7}));
}

TEST(PackedGround, BrokenTreesFailWithTheirMessage) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<PackedNode> nodes;
        std::string message;
    };
    std::vector<Case> cases;
    {
        std::vector<PackedNode> loop(2);
        loop[0].children = {{1}};
        loop[1].children = {{0}};  // back to the root
        cases.push_back({"child points to an ancestor", loop, "Ground tree contains repeated offsets"});
    }
    {
        // In a chain of 70, node 65 is at depth 65, one past the limit.
        std::vector<PackedNode> deep(70);
        for (std::size_t i = 0; i + 1 < deep.size(); ++i) deep[i].children = {{i + 1}};
        cases.push_back({"65 levels", deep, "Ground tree depth exceeded"});
    }
    {
        PackedMesh mesh = quad(0);
        mesh.vertices[1].position[1] = nan;
        cases.push_back({"NaN vertex", {PackedNode{{}, {{"POLY", polyChunkPayload({mesh})}}}},
                         "Non-finite ground position"});
    }
    {
        PackedMesh mesh = quad(0);
        // The quad has only 4 vertices, so index 4 is out of range.
        mesh.indices[4] = 4;
        cases.push_back({"index past the vertices", {PackedNode{{}, {{"POLY", polyChunkPayload({mesh})}}}},
                         "Ground index outside vertex array"});
    }
    // Only two positions exist, so corner index 2 is out of range.
    cases.push_back({"collision index past the vertices",
                     {PackedNode{{}, {{"PHYS", physChunkPayload({{0, 0, 0}, {1, 0, 0}}, {0, 1, 2})}}}},
                     "Ground collision index outside vertex array"});
    for (const Case& c : cases) {
        const auto ground = decode(c.nodes);
        ASSERT_FALSE(ground) << c.name;
        EXPECT_EQ(ground.error().message(), c.message) << c.name;
    }
}

// The last node sits at depth 64, exactly the limit, and its mesh must still be read.
TEST(PackedGround, SixtyFourLevelsAreAllowed) {
    std::vector<PackedNode> nodes(65);
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].children = {{i + 1}};
    nodes.back().chunks = {{"POLY", polyChunkPayload({quad(0)})}};
    const auto ground = decode(nodes);
    ASSERT_TRUE(ground) << ground.error().message();
    EXPECT_EQ(ground->model.meshes.size(), 1u);
}

TEST(PackedGround, EveryTruncationFailsCleanly) {
    std::vector<PackedNode> nodes(2);
    // Flag 32 lets the child place; the transform bit is clear, so no 48 bytes follow.
    nodes[0].children = {{1, 32}};
    nodes[0].chunks = {{"POLY", polyChunkPayload({quad(0)})}};
    nodes[1].chunks = {{"PHYS", physChunkPayload({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2})}};
    const PackedTree tree = writePackedTree(nodes, 0);
    for (std::size_t length = 0; length < tree.bytes.size(); ++length) {
        const std::vector<std::uint8_t> cut(tree.bytes.begin(), tree.bytes.begin() + static_cast<std::ptrdiff_t>(length));
        // The root's declared range overruns what is left.
        EXPECT_FALSE(decodePackedGround(cut, tree.offsets[0], static_cast<std::uint32_t>(tree.bytes.size()), {}))
            << length;
    }
}

}  // namespace
}  // namespace velk::world

/*
 * Tests meshExtent on hand-built SCX models, and OsdMeshExtents against a test world whose files
 * hold one pack with three mesh entries (one good, one that is not a mesh, one whose file is
 * absent) and a texture. The fixture feeds the osd's mesh-size lookup from OsdMeshExtents,
 * re-places decals whenever a load settles and records each failure message.
 */
#include "engine/ui/osd_mesh_extents.h"

#include <gtest/gtest.h>

#include "engine/data/rpak_writer.h"
#include "engine/formats/scx_writer.h"
#include "engine/ui/osd_test_world.h"

namespace velk::ui {
namespace {

using java::JavaValue;
using script::testing::describe;

// A flat quad from (x0, y0) to (x1, y1) at depth z.
ScxDraftGroup quad(float x0, float y0, float x1, float y1, float z = 0) {
    // The four corners go counter-clockwise with normal +z, and the indices split them into two
    // triangles.
    ScxDraftGroup group;
    group.name = "decal";
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
        group.vertices.push_back(ScxDraftVertex{{x, y, z}, {0, 0, 1}, {0, 0}});
    }
    group.indices = {0, 1, 2, 0, 2, 3};
    return group;
}

std::vector<std::uint8_t> scx(std::vector<ScxDraftGroup> groups) { return writeScxV4(groups); }

TEST(MeshExtent, SpansEveryMeshOfTheModel) {
    struct Case {
        const char* name;
        std::vector<ScxDraftGroup> groups;
        std::optional<std::array<double, 2>> extent;
    };
    // The two-mesh case spans x from -10 to 40 and y from -5 to 25, giving 50 by 30; the second
    // quad's z of 9 plays no part.
    const Case cases[] = {
        {"one quad", {quad(-10, -5, 30, 15)}, std::array<double, 2>{40, 20}},
        {"two meshes side by side", {quad(-10, -5, 0, 5), quad(20, 0, 40, 25, 9)}, std::array<double, 2>{50, 30}},
        {"no vertices", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<ScxModel> model = parseScx(scx(c.groups));
        ASSERT_TRUE(model) << model.error().message();
        const auto extent = meshExtent(*model);
        ASSERT_EQ(extent.has_value(), c.extent.has_value());
        if (!extent) continue;
        EXPECT_NEAR((*extent)[0], (*c.extent)[0], 1e-4);
        EXPECT_NEAR((*extent)[1], (*c.extent)[1], 1e-4);
    }
}

script::testing::TestFiles meshFiles() {
    RpakDraft draft;
    draft.entries = {{0, 0x40, 14, 0, "star", std::nullopt, propertyPayload("sourcefile decals/star.scx\n")},
                     {0, 0x41, 14, 0, "broken", std::nullopt, propertyPayload("sourcefile decals/broken.scx\n")},
                     {0, 0x42, 14, 0, "lost", std::nullopt, propertyPayload("sourcefile decals/lost.scx\n")},
                     {0, 0x22, 7, 0, "texture", std::nullopt, propertyPayload("sourcefile decals/star.png\n")}};
    // The star quad runs from -73.45 to 73.45 by -18.3625 to 18.3625, so its extent is 146.9 by
    // 36.725. broken.scx holds bytes that do not parse as SCX, and lost.scx has no file at all.
    return {{"decals.rpk", writeRpak(draft)},
            {"decals/star.scx", scx({quad(-73.45f, -18.3625f, 73.45f, 18.3625f)})},
            {"decals/broken.scx", {'n', 'o', 't', ' ', 'a', ' ', 'm', 'e', 's', 'h'}},
            {"decals/star.png", {0x89, 'P', 'N', 'G'}}};
}

struct OsdMeshes : testing::OsdWorld {
    OsdMeshes() : OsdWorld(meshFiles()), meshes(runtime.environment()) {
        meshes.onSettled([this](std::optional<std::string> failure) {
            if (failure) failures.push_back(*failure);
            osd.replaceDecals();
        });
        osd.setMeshExtent([this](const std::string& pack, std::uint32_t id) { return meshes.extentFor(pack, id); });
    }
    OsdMeshExtents meshes;
    std::vector<std::string> failures;
};

TEST_F(OsdMeshes, ReadsEachMeshOnceAndReportsTheOnesThatDoNotLoad) {
    // The first ask already returns the extent, so the test world's file reads finish within the
    // call.
    const auto star = meshes.extentFor("decals.rpk", 0x40);
    ASSERT_TRUE(star);
    EXPECT_NEAR((*star)[0], 146.9, 1e-3);
    EXPECT_NEAR((*star)[1], 36.725, 1e-3);
    EXPECT_FALSE(meshes.extentFor("decals.rpk", 0x41));
    EXPECT_FALSE(meshes.extentFor("decals.rpk", 0x42));
    // 0x99 names no entry in the pack, so it fails as well, making three failures: 0x41, 0x42 and
    // 0x99.
    EXPECT_FALSE(meshes.extentFor("decals.rpk", 0x99));
    ASSERT_EQ(failures.size(), 3u);
    // rfind from position 0 returning 0 checks that each message starts with the prefix that
    // follow builds.
    for (const std::string& failure : failures) EXPECT_EQ(failure.rfind("mesh decals.rpk:", 0), 0u) << failure;
    // Asked again: no second load.
    EXPECT_TRUE(meshes.extentFor("decals.rpk", 0x40));
    EXPECT_FALSE(meshes.extentFor("decals.rpk", 0x41));
    EXPECT_EQ(failures.size(), 3u);
}

TEST_F(OsdMeshes, ADecalButtonIsAsLargeAsItsMesh) {
    const JavaValue screen = makeOsd();
    const JavaValue group = make("java.render.Group", {screen});
    MUST(store.ensureNode(group));
    const JavaValue decal = make("java.util.resource.GameRef");
    ASSERT_TRUE(store.createGameObject(decal, group, 0, std::string("0 0 0"), std::string("decal")));
    const JavaValue type = make("java.util.resource.RenderRef");
    script::ObjectNode* typeNode = MUST(store.ensureNode(type));
    typeNode->resourcePack = "decals.rpk";
    typeNode->resourceId = 0x40;
    typeNode->typeId = 0x40;
    // The type swaps resource 0x02 for the texture entry 0x22 of the same pack.
    typeNode->replacements.replacements = {{0x02, 0x22}};
    typeNode->replacements.replacementPacks[0x02] = "decals.rpk";
    const JavaValue instance = make("java.util.resource.RenderRef");
    ASSERT_EQ(describe(call(instance, "create", {decal, type, text("decal button")})), "void");
    // The decal's element is sized from the 0x40 star mesh, so the expected percents follow from
    // its 146.9 by 36.725 extent.
    const auto id = osd.decalElement(store.nodeOf(instance)->id);
    ASSERT_TRUE(id);
    // 146.9 cm by 36.725 cm: one viewport half-width (50 %) by a quarter half-height (12.5 %).
    EXPECT_NEAR(element(*id).width, 50, 1e-3);
    EXPECT_NEAR(element(*id).height, 12.5, 1e-3);
    EXPECT_TRUE(failures.empty()) << failures.front();
}

}  // namespace
}  // namespace velk::ui

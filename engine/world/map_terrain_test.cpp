/*
 * Tests the terrain index against its rules: which slopes become ground or walls, which triangles
 * are refused, how normals, ties, limits and texture names decide a sample, that the tree walk
 * agrees with a brute-force scan, lazy building, copies and moves, box tops under a limit,
 * mayReach, and rebuilding from a snapshot. Each test builds its own MapTerrain from triangles
 * made by the shared test-mesh helpers.
 */
#include "engine/world/map_terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "engine/world/map_terrain_test_meshes.h"

namespace velk::world {
namespace {

using testing::flatSquare;
using testing::MeshGroup;
using testing::MeshTriangle;
using testing::modelOf;

// No texture names, so every mesh falls back to road.
const std::vector<std::string> kNoTextures;

// A triangle through the origin rising along +z at the given angle (degrees).
std::vector<MeshTriangle> slope(double degrees) {
    double radians = degrees * std::numbers::pi / 180;
    // Rise and run are the legs of a 4 unit edge at the given angle: 40° rises about 2.57 over
    // about 3.06 along z.
    float rise = static_cast<float>(4 * std::sin(radians));
    float run = static_cast<float>(4 * std::cos(radians));
    return {{{1, 0, 1}, {5, 0, 1}, {3, rise, 1 + run}}};
}

// Ground takes faces with a normal y of at least 0.45, so 50° and 60° are kept as ground while the
// collision index also counts them as walls.
TEST(MapTerrain, SlopesSplitBetweenGroundAndWalls) {
    struct Case {
        double degrees;
        bool ground;
        bool wall;
    };
    // Normal y: 1, 0.77, 0.64 (both), 0.5 (both), 0.34, 0.
    for (const Case& c : {Case{0, true, false}, Case{40, true, false}, Case{50, true, true}, Case{60, true, true},
                          Case{70, false, true}, Case{90, false, true}}) {
        SCOPED_TRACE(c.degrees);
        MapTerrain terrain;
        MapCollision collision;
        ScxModel model = modelOf(slope(c.degrees));
        terrain.add(model, kNoTextures);
        collision.add(model);
        EXPECT_EQ(terrain.faceCount(), c.ground ? 1u : 0u);
        EXPECT_EQ(collision.wallCount(), c.wall ? 1u : 0u);
        // (3, 1.5) lies within the triangle's x/z shadow for every ground case: at 60° the run is
        // 2, so z reaches 3.
        EXPECT_EQ(terrain.sample(3, 1.5).has_value(), c.ground);
    }
}

TEST(MapTerrain, LeavesOutWhatCannotBeGround) {
    struct Case {
        const char* name;
        std::vector<MeshTriangle> triangles;
    };
    // Each case must leave no face and no cell, and height must report kNoGround.
    const Case cases[] = {
        {"all corners in one point", {{{2, 0, 2}, {2, 0, 2}, {2, 0, 2}}}},
        {"corners on a line", {{{0, 0, 0}, {2, 0, 2}, {4, 0, 4}}}},
        {"two corners the same", {{{0, 0, 0}, {0, 0, 0}, {4, 0, 4}}}},
        {"corner above 50 m", {{{0, 49, 0}, {4, 49, 0}, {0, 50.5f, 4}}}},
        {"wider than 4096 cells", {{{-1100, 0, -1100}, {1100, 0, -1100}, {0, 0, 1100}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapTerrain terrain;
        terrain.add(modelOf(c.triangles), kNoTextures);
        EXPECT_EQ(terrain.faceCount(), 0u);
        EXPECT_EQ(terrain.cellCount(), 0u);
        EXPECT_FALSE(terrain.sample(1, 1).has_value());
        EXPECT_EQ(terrain.height(1, 1), MapTerrain::kNoGround);
    }
    // Just inside the rule: 1000 m across covers 63 × 63 cells.
    MapTerrain terrain;
    terrain.add(modelOf(std::vector<MeshTriangle>{{{0, 0, 0}, {1000, 0, 0}, {0, 0, 1000}}}), kNoTextures);
    EXPECT_EQ(terrain.faceCount(), 1u);
    EXPECT_EQ(terrain.cellCount(), 63u * 63u);
}

TEST(MapTerrain, NormalPointsUpWhateverTheWinding) {
    for (bool clockwise : {false, true}) {
        MapTerrain terrain;
        // Corner b lifted 2 at x = 8 puts the face on y = x / 4, so the height at (2, 2) is 0.5.
        MeshTriangle tilted{{0, 0, 0}, {8, 2, 0}, {0, 0, 8}};
        if (clockwise) std::swap(tilted.b, tilted.c);
        terrain.add(modelOf({tilted}), kNoTextures);
        Vec3 normal = terrain.normal(2, 2);
        EXPECT_GT(normal[1], 0.9);
        EXPECT_LT(normal[0], -0.2);  // rises towards +x, so leans back towards −x
        EXPECT_NEAR(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2], 1, 1e-12);
        EXPECT_NEAR(terrain.height(2, 2), 0.5, 1e-6);
    }
}

TEST(MapTerrain, AFlatFaceWoundDownwardsGetsAPlainUpNormal) {
    MapTerrain terrain;
    // The cross product of this winding is (0, −64, 0), so the flip also multiplies the zero x and
    // z by −1, which the added 0.0 turns back into +0.
    terrain.add(modelOf(std::vector<MeshTriangle>{{{0, 0, 0}, {8, 0, 0}, {0, 0, 8}}}), kNoTextures);
    Vec3 normal = terrain.normal(1, 1);
    EXPECT_EQ(normal, (Vec3{0, 1, 0}));
    EXPECT_FALSE(std::signbit(normal[0]));  // no −0 for the text forms
    EXPECT_FALSE(std::signbit(normal[2]));
}

// Both squares share one plane, so every sample is a tie decided by add order; the texture names
// make the first grass and the second dirt.
TEST(MapTerrain, CoplanarFacesTheFirstAddedWins) {
    const std::vector<std::string> textures = {"maps/tex/Grass_01.dds", "maps/tex/dirt_road.dds"};
    for (bool grassFirst : {true, false}) {
        MeshGroup grass{flatSquare(0, 0, 10, 10, 1), 0};
        MeshGroup dirt{flatSquare(0, 0, 10, 10, 1), 1};
        MapTerrain terrain;
        terrain.add(modelOf(grassFirst ? std::vector{grass, dirt} : std::vector{dirt, grass}), textures);
        std::optional<GroundSample> hit = terrain.sample(3, 7);
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->surface, grassFirst ? SurfaceKind::Grass : SurfaceKind::Dirt);
    }
}

TEST(MapTerrain, BridgeDeckOrTheRoadUnderItByLimit) {
    const std::vector<std::string> textures = {"road.dds", "deck_gravel.dds"};
    MapTerrain terrain;
    terrain.add(modelOf({MeshGroup{flatSquare(-20, -20, 20, 20, 0), 0}, MeshGroup{flatSquare(-4, -20, 4, 20, 5), 1}}),
                textures);
    struct Case {
        std::optional<double> limit;
        double height;
        SurfaceKind surface;
    };
    // The deck is dirt because its name mentions gravel. Limit 4 gives a ceiling of 4.5, under the
    // deck, so the road at 0 answers; 4.6 gives 5.1 and the deck returns; 0.2 still reaches the
    // road.
    for (const Case& c : {Case{std::nullopt, 5, SurfaceKind::Dirt}, Case{4.0, 0, SurfaceKind::Road},
                          Case{4.6, 5, SurfaceKind::Dirt}, Case{0.2, 0, SurfaceKind::Road}}) {
        SCOPED_TRACE(c.limit.value_or(-1));
        std::optional<GroundSample> hit = terrain.sample(1, 3, c.limit);
        ASSERT_TRUE(hit.has_value());
        EXPECT_DOUBLE_EQ(hit->height, c.height);
        EXPECT_EQ(hit->surface, c.surface);
    }
    // Below everything, with a limit, nothing is found.
    EXPECT_FALSE(terrain.sample(1, 3, -1.0).has_value());
    // Beside the deck the limit makes no difference.
    EXPECT_DOUBLE_EQ(terrain.height(10, 3), 0);
}

TEST(MapTerrain, SurfaceKindFromTheTextureName) {
    struct Case {
        const char* path;
        SurfaceKind kind;
    };
    // gravel_grass is dirt because the dirt words are checked first; a folder named grass is
    // ignored as only the last path component counts; fu.tga is road as only fu.dds is on the
    // grass list.
    for (const Case& c : {Case{"textures/SAND_dune.dds", SurfaceKind::Dirt}, Case{"a\\b\\Murva2.tga", SurfaceKind::Dirt},
                          Case{"homokos.dds", SurfaceKind::Dirt}, Case{"gravel_grass.dds", SurfaceKind::Dirt},
                          Case{"maps/LAWN.dds", SurfaceKind::Grass}, Case{"trava1.dds", SurfaceKind::Grass},
                          Case{"kozfu.dds", SurfaceKind::Grass}, Case{"gyepes.dds", SurfaceKind::Grass},
                          Case{"asphalt.dds", SurfaceKind::Road}, Case{"grass/asphalt.dds", SurfaceKind::Road},
                          Case{"fu.tga", SurfaceKind::Road}, Case{"", SurfaceKind::Road}}) {
        EXPECT_EQ(mapSurfaceKind(c.path), c.kind) << c.path;
    }
}

TEST(MapTerrain, TextureIndexOutsideTheListIsRoad) {
    MapTerrain terrain;
    const std::vector<std::string> textures = {"grass.dds"};
    // Index 7 with one texture lies outside the list.
    terrain.add(modelOf({MeshGroup{flatSquare(0, 0, 4, 4, 0), 7}}), textures);
    ASSERT_TRUE(terrain.sample(1, 2).has_value());
    EXPECT_EQ(terrain.sample(1, 2)->surface, SurfaceKind::Road);
}

// The brute-force answer to a sample: every face, the same rules.
std::optional<double> scanAll(const MapTerrain& terrain, double x, double z, std::optional<double> limit) {
    std::optional<double> best;
    std::uint32_t bestOrder = 0;
    terrain.forEachFace([&](const MapTerrainFace& f) {
        if (std::fabs(f.denominator) < 1e-10) return;
        double u = ((f.bz - f.cz) * (x - f.cx) + (f.cx - f.bx) * (z - f.cz)) / f.denominator;
        double v = ((f.cz - f.az) * (x - f.cx) + (f.ax - f.cx) * (z - f.cz)) / f.denominator;
        if (u < -1e-5 || v < -1e-5 || u + v > 1.00001) return;
        double h = u * f.ay + v * f.by + (1 - u - v) * f.cy;
        if (limit && h > *limit + 0.5) return;
        if (!best || h > *best || (h == *best && f.order < bestOrder)) {
            best = h;
            bestOrder = f.order;
        }
    });
    return best;
}

// Two bumpy layers of a few thousand triangles over several cells.
std::vector<MeshTriangle> bumpyLayers(std::mt19937& random) {
    // Bumps of at most 0.4 keep the layers at 0 and 3 apart: the lower never rises above 0.4, the
    // upper never sinks below 2.6.
    std::uniform_real_distribution<float> bump(-0.4f, 0.4f);
    std::vector<MeshTriangle> triangles;
    for (float layer : {0.0f, 3.0f}) {
        for (int i = 0; i < 30; ++i) {
            for (int j = 0; j < 30; ++j) {
                // 30 × 30 quads of 2 m from −30 to 30, two triangles each, on two layers: 3600
                // faces.
                float x = -30 + i * 2.0f, z = -30 + j * 2.0f;
                float h00 = layer + bump(random), h10 = layer + bump(random), h11 = layer + bump(random),
                      h01 = layer + bump(random);
                triangles.push_back({{x, h00, z}, {x + 2, h10, z}, {x + 2, h11, z + 2}});
                triangles.push_back({{x, h00, z}, {x + 2, h11, z + 2}, {x, h01, z + 2}});
            }
        }
    }
    return triangles;
}

TEST(MapTerrain, TreeWalkAgreesWithAScanOfEveryFace) {
    std::mt19937 random(17);
    MapTerrain terrain;
    terrain.add(modelOf(bumpyLayers(random)), kNoTextures);
    ASSERT_EQ(terrain.faceCount(), 3600u);
    std::uniform_real_distribution<double> coordinate(-32, 32);
    int found = 0;
    for (int i = 0; i < 2000; ++i) {
        double x = coordinate(random), z = coordinate(random);
        // Limit 1.5 gives a ceiling of 2, between the layers, so the lower layer must answer.
        for (std::optional<double> limit : {std::optional<double>{}, std::optional<double>{1.5}}) {
            std::optional<double> expected = scanAll(terrain, x, z, limit);
            std::optional<GroundSample> hit = terrain.sample(x, z, limit);
            ASSERT_EQ(hit.has_value(), expected.has_value()) << x << "," << z;
            if (hit) {
                // Exact equality is expected: both paths do the same arithmetic on the same face.
                EXPECT_EQ(hit->height, *expected) << x << "," << z;
                ++found;
            }
        }
    }
    // Points are drawn from −32 to 32 while the layers cover −30 to 30, so about 88% of the 4000
    // queries should hit.
    EXPECT_GT(found, 2500);  // most points lie over the layers
}

TEST(MapTerrain, TreesAreBuiltOnFirstQueryOrByPrepare) {
    MapTerrain terrain;
    terrain.add(modelOf(flatSquare(0, 0, 40, 40, 0)), kNoTextures);
    ASSERT_EQ(terrain.cellCount(), 9u);  // 0…40 m touches cells 0, 1 and 2 each way
    MapQueryProfile profile;
    terrain.setProfile(&profile);
    EXPECT_EQ(terrain.builtTreeCount(), 0u);
    EXPECT_DOUBLE_EQ(terrain.height(3, 3), 0);
    EXPECT_DOUBLE_EQ(terrain.height(4, 4), 0);
    // Both points lie in cell (0, 0), so only its tree is built, once.
    EXPECT_EQ(terrain.builtTreeCount(), 1u);
    EXPECT_EQ(profile.value("map_lazy_builds_count"), 1);
    EXPECT_EQ(profile.value("map_samples_count"), 2);
    EXPECT_GE(profile.value("map_triangle_tests_count"), 2);
    // x = −5 falls in cell −1, which holds no faces.
    EXPECT_EQ(terrain.height(-5, 3), MapTerrain::kNoGround);
    EXPECT_EQ(profile.value("map_empty_cells_count"), 1);
    terrain.prepare();
    EXPECT_EQ(terrain.builtTreeCount(), 9u);
    // A face added later invalidates the trees of its cells only.
    terrain.add(modelOf(flatSquare(1, 1, 2, 2, 3)), kNoTextures);
    // The square from 1 to 2 lies in cell (0, 0) alone, so one of the nine built trees becomes
    // unbuilt.
    EXPECT_EQ(terrain.builtTreeCount(), 8u);
    EXPECT_DOUBLE_EQ(terrain.height(1.5, 1.7), 3);
}

TEST(MapTerrain, CopiesAnswerFromTheirOwnCells) {
    MapTerrain original;
    original.add(modelOf(flatSquare(0, 0, 10, 10, 1)), kNoTextures);
    EXPECT_DOUBLE_EQ(original.height(2, 2), 1);  // the cell is now the last one found
    // The copy's cached cell starts empty, so it answers from its own cells, not the original's.
    MapTerrain copy = original;
    original.add(modelOf(flatSquare(0, 0, 10, 10, 3)), kNoTextures);
    EXPECT_DOUBLE_EQ(original.height(2, 2), 3);
    EXPECT_DOUBLE_EQ(copy.height(2, 2), 1);
    MapTerrain moved = std::move(copy);
    // A moved-to index also starts without a cached cell.
    EXPECT_DOUBLE_EQ(moved.height(2, 3), 1);
    // Assignment clears the cached cell too, so the copy then answers 3 from its new cells.
    copy = original;
    EXPECT_DOUBLE_EQ(copy.height(2, 2), 3);
}

TEST(MapTerrain, BoxTopsCountOnlyWithALimit) {
    MapCollision objects;
    objects.addBox(vehicle::translationMatrix({5, 1, 5}), {1, 1, 1});
    MapTerrain terrain;
    terrain.setObjects(&objects);
    terrain.add(modelOf(flatSquare(0, 0, 10, 10, 0)), {std::vector<std::string>{"grass.dds"}});
    EXPECT_DOUBLE_EQ(terrain.height(5, 5), 0);  // without a limit, the terrain only
    std::optional<GroundSample> onBox = terrain.sample(5, 5, 2.0);
    ASSERT_TRUE(onBox.has_value());
    EXPECT_DOUBLE_EQ(onBox->height, 2);
    EXPECT_EQ(onBox->surface, SurfaceKind::Road);
    EXPECT_DOUBLE_EQ(terrain.placementHeight(5, 5, 2.0), 0);
    // Limit 1.5 plus the 0.5 slack reaches the box top at 2 exactly.
    EXPECT_DOUBLE_EQ(terrain.height(5, 5, 1.5), 2);  // the top is half a metre above the limit
    EXPECT_DOUBLE_EQ(terrain.height(5, 5, 1.0), 0);  // the top is out of reach
    EXPECT_DOUBLE_EQ(terrain.height(7, 5, 2.0), 0);    // beside the box
}

TEST(MapTerrain, MayReachTable) {
    MapCollision objects;
    objects.addBox(vehicle::translationMatrix({50, 10, 50}), {1, 1, 1});
    MapTerrain terrain;
    terrain.setObjects(&objects);
    terrain.add(modelOf(flatSquare(0, 0, 20, 20, 2)), kNoTextures);
    struct Case {
        const char* name;
        MapAabb box;
        bool reach;
    };
    // Ground at 2 with a 0.025 allowance under a box and 0.5 above it: a bottom at 2.02 reaches,
    // 2.1 does not; a top at 1.6 reaches, 1.4 does not.
    const Case cases[] = {
        {"sitting on the ground", {{4, 2.01, 4}, {6, 3, 6}}, true},
        {"hovering just above", {{4, 2.02, 4}, {6, 3, 6}}, true},
        {"well above", {{4, 2.1, 4}, {6, 3, 6}}, false},
        {"under the ground by less than half a metre", {{4, 0, 4}, {6, 1.6, 6}}, true},
        {"deep under the ground", {{4, -3, 4}, {6, 1.4, 6}}, false},
        {"beside the ground", {{30, 1, 30}, {32, 3, 32}}, false},
        {"reaching the no-ground depth", {{30, -1000, 30}, {32, 3, 32}}, true},
        {"near a box", {{49, 10, 49}, {51, 12, 51}}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(terrain.mayReach(c.box), c.reach) << c.name;
}

TEST(MapTerrain, SnapshotRebuildsTheSameAnswers) {
    std::mt19937 random(5);
    MapTerrain terrain;
    terrain.add(modelOf(bumpyLayers(random)), kNoTextures);
    std::vector<MapTerrainFace> faces = terrain.physicsSnapshot();
    // No objects, so both indexes answer from the terrain alone; every face is kept, so the orders
    // and ties match.
    MapTerrain copy = MapTerrain::fromPhysicsSnapshot(faces, nullptr);
    EXPECT_EQ(copy.faceCount(), terrain.faceCount());
    // fromPhysicsSnapshot has already built every cell's tree.
    EXPECT_EQ(copy.builtTreeCount(), copy.cellCount());
    std::uniform_real_distribution<double> coordinate(-32, 32);
    for (int i = 0; i < 500; ++i) {
        double x = coordinate(random), z = coordinate(random);
        std::optional<GroundSample> original = terrain.sample(x, z, 1.0), rebuilt = copy.sample(x, z, 1.0);
        ASSERT_EQ(original.has_value(), rebuilt.has_value());
        if (original) {
            EXPECT_EQ(original->height, rebuilt->height);
            EXPECT_EQ(original->normal, rebuilt->normal);
        }
    }
}

}  // namespace
}  // namespace velk::world

/*
 * Tests MapCollision, the obstacle index of walls and boxes. The tests cover point contacts, the
 * walls and boxes refused when added, removal through MapBoxRemover, support rays cast from above,
 * contacts with oriented bodies, interactive boxes that take their hit through a callback, and
 * worker copies rebuilt from physics snapshots. Each test builds its own index from a few
 * triangles or poses, so every expected depth, normal and height can be traced by hand from the
 * case's numbers.
 */
#include "engine/world/map_collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "engine/world/map_terrain.h"
#include "engine/world/map_terrain_test_meshes.h"

namespace velk::world {
namespace {

using testing::MeshTriangle;
using testing::modelOf;

// Used to build infinite box sizes and query points for the cases that must be refused or find
// nothing.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The first rotation component turns about the vertical axis: the box test turns a box a quarter
// with {π/2, 0, 0} and expects its axes swapped in x and z.
Matrix4 posed(Vec3 position, Vec3 rotation = {0, 0, 0}) { return vehicle::poseMatrix({position, rotation}); }

// Checks each axis on its own and names the failing axis, so a wrong normal shows which component
// is off.
void expectVec(const Vec3& actual, const Vec3& expected, double tolerance = 1e-9) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "axis " << i;
}

// A vertical wall in the plane z = 0 from x 0 to 4, y 0 to 3, facing +z.
MapCollision wallAtZeroZ() {
    // Both triangles are vertical, so both must be kept as walls; the check inside the helper
    // catches a fixture that no longer builds.
    MapCollision collision;
    collision.add(modelOf(std::vector<MeshTriangle>{{{0, 0, 0}, {4, 0, 0}, {4, 3, 0}}, {{0, 0, 0}, {4, 3, 0}, {0, 3, 0}}}));
    EXPECT_EQ(collision.wallCount(), 2u);
    return collision;
}

TEST(MapCollision, PointAgainstAWall) {
    MapCollision collision = wallAtZeroZ();
    // An empty verticalRadius leaves the query at its default; an empty depth means the case
    // expects no contact at all.
    struct Case {
        const char* name;
        Vec3 point;
        double radius;
        std::optional<double> verticalRadius;
        std::optional<double> depth;
        Vec3 normal;
    };
    // The depth is the radius minus the distance to the nearest wall point. "in front": 0.2 − 0.15
    // = 0.05 along +z. "behind" is pushed out through the back, 0.2 − 0.05 = 0.15 along −z. "round
    // corner": the nearest point is the top edge (2, 3, 0), the offset is (0, 0.1, 0.1), and the
    // depth is 0.2 − √0.02 ≈ 0.059 along that offset. A point exactly on the plane takes the +z
    // side.
    const Case cases[] = {
        {"in front", {2, 1, 0.15}, 0.2, {}, 0.05, {0, 0, 1}},
        {"behind", {2, 1, -0.05}, 0.2, {}, 0.15, {0, 0, -1}},
        {"out of reach", {2, 1, 0.25}, 0.2, {}, {}, {}},
        {"on the plane", {2, 1, 0}, 0.2, {}, 0.2, {0, 0, 1}},
        {"past the top edge, round corner", {2, 3.1, 0.1}, 0.2, {}, 0.2 - std::sqrt(0.02), {0, std::sqrt(0.5), std::sqrt(0.5)}},
        // The cross-section at the top edge is the edge itself.
        {"past the top, flattened, within the vertical reach", {2, 3.05, 0.1}, 0.2, 0.1, 0.2 - std::sqrt(0.0125), {0, 0.447213595499958, 0.894427190999916}},
        {"past the top, flattened, beyond the vertical reach", {2, 3.15, 0.1}, 0.2, 0.1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fourth argument is true, so boxes are included, although this index holds only the
        // wall.
        std::optional<MapContact> hit = collision.contact(c.point, c.radius, true, c.verticalRadius);
        // On a mismatch the ASSERT ends the whole test, so the later lines never read a missing
        // hit.
        ASSERT_EQ(hit.has_value(), c.depth.has_value());
        if (!hit) continue;
        EXPECT_NEAR(hit->depth, *c.depth, 1e-6);
        expectVec(hit->normal, c.normal, 1e-6);
    }
}

// Each triangle alone must leave no wall and no grid cell behind. It is refused for being flat,
// having no area, lying wholly below −20 m or above 50 m, or being too wide. The diagonal one
// spans x and z from −300.3 to 300.3 with its margin, that is cells −38 to 37 on each axis: 76 ×
// 76 = 5776 cells, more than 4096.
TEST(MapCollision, WallsThatAreLeftOut) {
    struct Case {
        const char* name;
        MeshTriangle triangle;
    };
    const Case cases[] = {
        {"flat", {{0, 0, 0}, {4, 0, 0}, {0, 0, 4}}},
        {"degenerate", {{0, 0, 0}, {2, 1, 0}, {4, 2, 0}}},
        {"all below -20 m", {{0, -30, 0}, {4, -30, 0}, {0, -21, 0}}},
        {"all above 50 m", {{0, 51, 0}, {4, 51, 0}, {0, 60, 0}}},
        {"wider than 4096 cells", {{-300, 0, -300}, {300, 0, 300}, {-300, 10, -300}}},
    };
    for (const Case& c : cases) {
        MapCollision collision;
        collision.add(modelOf(std::vector<MeshTriangle>{c.triangle}));
        // Checking the cell count as well shows that a refused wall leaves no empty cells behind
        // in the grid.
        EXPECT_EQ(collision.wallCount(), 0u) << c.name;
        EXPECT_EQ(collision.wallCellCount(), 0u) << c.name;
    }
    // 500 m of wall covers 64 × 1 cells of 8 m (with the 0.3 m margin): kept.
    MapCollision kept;
    // Traced: x from −0.3 to 500.3 falls in cells −1 through 62, which is 64 cells, and z from 3.7
    // to 4.3 stays in cell 0. That is 64 cells in all, well under the limit.
    kept.add(modelOf(std::vector<MeshTriangle>{{{0, 0, 4}, {500, 0, 4}, {0, 10, 4}}}));
    EXPECT_EQ(kept.wallCount(), 1u);
}

TEST(MapCollision, PointInsideABoxLeavesThroughTheNearestFace) {
    MapCollision collision;
    // The world extent is x 9.5–10.5, y 0–2 and z 8–12: the box's 0.5 half-size now lies along
    // world x and its 2 along world z.
    Matrix4 pose = posed({10, 1, 10}, {std::numbers::pi / 2, 0, 0});  // turned a quarter about y
    collision.addBox(pose, {2, 1, 0.5});
    // In the box frame x runs along world −z and z along world +x.
    struct Case {
        const char* name;
        Vec3 point;
        double depth;
        Vec3 normal;
        Vec3 contactPoint;
    };
    // A point inside the box leaves through the nearest face, with depth = distance to that face +
    // radius. Near the +x face this is 0.1 + 0.2. At the centre it is 0.5 + 0.2, and the tie
    // between the two x faces goes to +x. The contact point is the point projected onto that face.
    // Outside, the depth is radius − distance: 0.2 − 0.1 beyond the z = 8 end.
    const Case cases[] = {
        {"near the +x face", {10.4, 1.2, 10}, 0.2 + 0.1, {1, 0, 0}, {10.5, 1.2, 10}},
        {"near the top", {10, 1.9, 9}, 0.2 + 0.1, {0, 1, 0}, {10, 2, 9}},
        {"at the centre", {10, 1, 10}, 0.2 + 0.5, {1, 0, 0}, {10.5, 1, 10}},
        {"outside, beside the end", {10, 1, 7.9}, 0.1, {0, 0, -1}, {10, 1, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<MapContact> hit = collision.contact(c.point, 0.2);
        ASSERT_TRUE(hit.has_value());
        EXPECT_NEAR(hit->depth, c.depth, 1e-9);
        expectVec(hit->normal, c.normal);
        expectVec(hit->point, c.contactPoint);
    }
    // The same point that hit a moment ago finds nothing once includeBoxes is false.
    EXPECT_FALSE(collision.contact({10, 1, 7.9}, 0.2, false).has_value());  // boxes left out
    // 0.3 m beyond the end face is farther out than the 0.2 m radius.
    EXPECT_FALSE(collision.contact({10, 1, 7.7}, 0.2).has_value());
}

TEST(MapCollision, BoxesThatAreNotAdded) {
    struct Case {
        const char* name;
        Matrix4 matrix;
        Vec3 half;
    };
    // A NaN is put into one entry of an otherwise valid pose, to check that the pose matrix itself
    // is validated, not only the half-sizes.
    Matrix4 broken = posed({0, 0, 0});
    broken[0][3] = std::nan("");
    const Case cases[] = {
        {"zero half", posed({0, 0, 0}), {1, 0, 1}},
        {"negative half", posed({0, 0, 0}), {1, 1, -1}},
        {"infinite half", posed({0, 0, 0}), {kInfinity, 1, 1}},
        {"NaN half", posed({0, 0, 0}), {1, std::nan(""), 1}},
        {"NaN in the pose", broken, {1, 1, 1}},
        {"covering more than 4096 cells", posed({0, 0, 0}), {300, 1, 300}},
    };
    // A refused box must not move the revision or take a grid cell. Calling its remover must be
    // harmless.
    for (const Case& c : cases) {
        MapCollision collision;
        MapBoxRemover remover = collision.addBox(c.matrix, c.half);
        EXPECT_FALSE(remover.added()) << c.name;
        EXPECT_EQ(collision.boxCount(), 0u) << c.name;
        EXPECT_EQ(collision.revision(), 0u) << c.name;
        remover();  // does nothing
    }
}

// Ids start at 1 and count up. Every add and every real removal raises the revision by one.
TEST(MapCollision, RemoversTakeBoxesOutOnce) {
    MapCollision collision;
    MapBoxRemover first = collision.addBox(posed({4, 0, 4}), {1, 1, 1});
    MapBoxRemover second = collision.addBox(posed({20, 0, 4}), {1, 1, 1});
    EXPECT_EQ(first.id(), 1u);
    EXPECT_EQ(second.id(), 2u);
    EXPECT_EQ(collision.revision(), 2u);
    std::size_t cells = collision.boxCellCount();
    first();
    // The second call finds the box already gone, so the revision stays at 3 instead of 4.
    first();
    EXPECT_EQ(collision.boxCount(), 1u);
    EXPECT_EQ(collision.revision(), 3u);
    EXPECT_LT(collision.boxCellCount(), cells);  // its empty cells are dropped
    // The default radius still touches a box whose centre is the query point, so only the removal
    // can explain finding nothing here.
    EXPECT_FALSE(collision.contact({4, 0, 4}).has_value());
    EXPECT_TRUE(collision.contact({20, 0, 4}).has_value());
    // After ids 1 and 2 the next add gets 3, even though id 1 is free again.
    EXPECT_EQ(collision.addBox(posed({4, 0, 4}), {1, 1, 1}).id(), 3u);  // ids are not reused
}

TEST(MapCollision, SupportFromAbove) {
    MapCollision collision;
    // The post is turned π/6 about z and, with its half-height of 3, reaches above the slab near x
    // = 0. The third box has a hit callback, which makes it interactive.
    collision.addBox(posed({0, 1, 0}), {2, 1, 2});                                  // top at 2
    collision.addBox(posed({0, 0.5, 0}, {0, 0, std::numbers::pi / 6}), {1, 3, 1});  // leaning post
    collision.addBox(posed({6, 1, 0}), {1, 1, 1}, [](MapBody&, const MapContact&) {});  // interactive
    struct Case {
        const char* name;
        double x, z, from;
        std::optional<double> height;
    };
    // A support ray goes down from `from`. Starting at 1.5, inside the slab below its top at 2, it
    // finds no top. Interactive boxes never carry anything.
    const Case cases[] = {
        {"on the slab", 1.5, 1.5, 10, 2},
        {"beside everything", 3, 3, 10, {}},
        {"from inside the slab", 1.5, 1.5, 1.5, {}},
        {"interactive boxes do not carry", 6, 0, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<MapSupport> top = collision.support(c.x, c.z, c.from);
        ASSERT_EQ(top.has_value(), c.height.has_value());
        if (top) EXPECT_NEAR(top->height, *c.height, 1e-9);
    }
    // Over its centre the post, leaning 30° towards −x, rises above the slab;
    // the ray comes in through its upper side face (normal y = sin 30°).
    MapQueryProfile profile;
    // The face's outward normal is (cos 30°, sin 30°, 0), and the face lies 1 m from the centre
    // (0, 0.5, 0). At x = 0 this gives (y − 0.5) · 0.5 = 1, so y = 2.5. The profile shows the
    // query counted once, all three boxes found as candidates, and only two of them ray-tested.
    std::optional<MapSupport> post = collision.support(0, 0, 10, &profile);
    ASSERT_TRUE(post.has_value());
    EXPECT_NEAR(post->height, 2.5, 1e-9);
    expectVec(post->normal, {std::cos(std::numbers::pi / 6), 0.5, 0});
    EXPECT_EQ(profile.value("object_support_queries_count"), 1);
    EXPECT_EQ(profile.value("object_box_candidates_count"), 3);
    EXPECT_EQ(profile.value("object_box_ray_tests_count"), 2);
}

TEST(MapCollision, BodyContactSeparatingAxes) {
    MapCollision collision;
    // The block spans x and z from −2 to 2 and y from 0 to 1.
    collision.addBox(posed({0, 0.5, 0}), {2, 0.5, 2});  // a kerb block, top at 1
    struct Case {
        const char* name;
        vehicle::OrientedBox body;
        std::optional<double> depth;
        Vec3 normal;
    };
    // The depth is the smallest overlap along the separating axes. A bottom at 1.4 − 0.5 = 0.9 is
    // 0.1 into the top face at 1. A near face at 2.9 − 1 = 1.9 is 0.1 into the side at 2. In the
    // turned case the body's centre lies (√2 − 0.2) · √2 ≈ 1.72 from the block's corner along the
    // diagonal, more than its half-size of 1 on its own face axis, so that axis separates the two.
    const Case cases[] = {
        {"resting 0.1 m into the top", {posed({0, 1.4, 0}), {1, 0.5, 1}}, 0.1, {0, 1, 0}},
        {"against the side", {posed({2.9, 0.5, 0}), {1, 0.5, 1}}, 0.1, {1, 0, 0}},
        // Its bounds overlap the block's, the box itself does not.
        {"turned 45° off the corner", {posed({2 + std::sqrt(2.0) - 0.2, 0.5, 2 + std::sqrt(2.0) - 0.2}, {std::numbers::pi / 4, 0, 0}), {1, 0.5, 1}},
         {}, {}},
        {"clear above", {posed({0, 1.6, 0}), {1, 0.5, 1}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapBody body{c.body};
        // MapBody is built from the box alone, so no dynamics are attached.
        std::optional<MapContact> hit = collision.bodyContact(body);
        ASSERT_EQ(hit.has_value(), c.depth.has_value());
        if (!hit) continue;
        EXPECT_NEAR(hit->depth, *c.depth, 1e-9);
        expectVec(hit->normal, c.normal);
    }
    // Resting on the top: the contact point is the middle of the bottom face.
    MapBody resting{{posed({0.5, 1.4, -0.5}), {1, 0.5, 1}}};
    std::optional<MapContact> hit = collision.bodyContact(resting);
    ASSERT_TRUE(hit.has_value());
    expectVec(hit->point, {0.5, 0.9, -0.5});
}

TEST(MapCollision, InteractiveBoxesTakeTheirHitThemselves) {
    MapCollision collision;
    collision.addBox(posed({0, 0.5, 0}), {2, 0.5, 2});
    int calls = 0;
    double handedDepth = 0;
    // Declared before it is assigned, so that the callback can capture it by reference and replace
    // it from inside the hit.
    MapBoxRemover prop;
    // This is the second box, so it gets id 2. Its top is at 2 and it sits above the block, whose
    // top is at 1.
    prop = collision.addBox(posed({0, 1.5, 0}), {0.5, 0.5, 0.5}, [&](MapBody&, const MapContact& hit) {
        ++calls;
        handedDepth = hit.depth;
        // The callback removes its own box and adds another while bodyContact is still running.
        // The index must tolerate this change in the middle of a query.
        prop();  // a prop re-creates its box while being hit
        prop = collision.addBox(posed({0, 1.5, 5}), {0.5, 0.5, 0.5});
    });
    // The body's bottom at 2.4 − 0.5 = 1.9 is 0.1 into the prop's top at 2 and stays above the
    // block.
    MapBody body{{posed({0, 2.4, 0}), {1, 0.5, 1}}};  // 0.1 into the prop, clear of the block
    // An interactive box reports no contact of its own: its hit goes only to its callback.
    EXPECT_FALSE(collision.bodyContact(body).has_value());
    EXPECT_EQ(calls, 1);
    EXPECT_NEAR(handedDepth, 0.1, 1e-9);
    EXPECT_EQ(collision.box(2), nullptr);  // the prop's old box is gone, its new one is there
    ASSERT_NE(collision.box(3), nullptr);
    EXPECT_EQ(collision.boxCount(), 2u);
}

TEST(MapCollision, WorkerSnapshotsRebuildTheSameIndex) {
    MapCollision collision = wallAtZeroZ();
    collision.addBox(posed({10, 1, 10}, {0.3, 0, 0}), {1, 1, 2});
    collision.addBox(posed({0, 1, 10}), {1, 1, 1}, [](MapBody&, const MapContact&) {});

    // The worker is rebuilt only from the walls and boxes snapshots. All interactive boxes in it
    // share one handler, which gets the box id.
    MapCollision worker = MapCollision::fromPhysicsWalls(collision.physicsWalls());
    std::vector<std::uint64_t> handed;
    worker.replacePhysicsBoxes(collision.physicsBoxes(),
                               [&](std::uint64_t id, MapBody&, const MapContact&) { handed.push_back(id); });
    EXPECT_EQ(worker.wallCount(), collision.wallCount());
    EXPECT_EQ(worker.boxCount(), 2u);
    // The three points are in front of the wall, by the turned box, and behind the wall. Depths
    // are compared exactly, because the rebuilt index must give the same numbers bit for bit.
    for (Vec3 point : {Vec3{2, 1, 0.1}, Vec3{10.8, 1.5, 10.5}, Vec3{1.5, 0.5, -0.1}}) {
        std::optional<MapContact> original = collision.contact(point), copy = worker.contact(point);
        ASSERT_EQ(original.has_value(), copy.has_value());
        if (original) EXPECT_EQ(original->depth, copy->depth);
    }
    // This body touches only the interactive box, id 2, so the handler records 2 and no contact is
    // returned.
    MapBody body{{posed({0, 1, 10}), {0.5, 0.5, 0.5}}};
    EXPECT_FALSE(worker.bodyContact(body).has_value());
    EXPECT_EQ(handed, std::vector<std::uint64_t>{2});
    EXPECT_TRUE(worker.interactPhysicsBox(2, body, MapContact{}));
    // Box 1 is a plain box, so asking it to interact reports false.
    EXPECT_FALSE(worker.interactPhysicsBox(1, body, MapContact{}));  // not interactive
    // A new box in the worker does not take an id the main index gave out.
    EXPECT_EQ(worker.addBox(posed({30, 0, 30}), {1, 1, 1}).id(), 3u);
}

// The terrain is given the collision index as its objects, so its sample also goes through the box
// lookup. 1e300 is finite but lies far outside any cell range, and it must be refused just like
// NaN and infinity.
TEST(MapCollision, QueriesAtNonFinitePointsFindNothing) {
    MapCollision collision = wallAtZeroZ();
    collision.addBox(posed({0, 0, 0}), {1, 1, 1});
    MapTerrain terrain;
    terrain.add(modelOf(std::vector<MeshTriangle>{{{-5, 0, -5}, {5, 0, -5}, {0, 0, 5}}}), std::vector<std::string>{});
    terrain.setObjects(&collision);
    const double nan = std::nan("");
    for (Vec3 point : {Vec3{nan, 0, 0}, Vec3{0, 0, nan}, Vec3{kInfinity, 0, 0}, Vec3{0, 0, -kInfinity}, Vec3{1e300, 0, 0}}) {
        EXPECT_FALSE(collision.contact(point).has_value());
        EXPECT_FALSE(collision.support(point[0], point[2], 10).has_value());
        EXPECT_FALSE(terrain.sample(point[0], point[2], 1.0).has_value());
        MapBody body{{posed(point), {1, 1, 1}}};
        EXPECT_FALSE(collision.bodyContact(body).has_value());
    }
    // NaN and infinity give cell keys with the same text, so non-finite coordinates do not spread
    // over separate cells.
    EXPECT_EQ(MapCellKey::at(nan, 0, 8).text(), MapCellKey::at(kInfinity, 0, 8).text());
}

}  // namespace
}  // namespace velk::world

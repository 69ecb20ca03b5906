/*
 * Tests the placement helpers against worked cases: the ground-plane distance from a focus point
 * to a group's rectangle or to its position less its radius, the radius and centre of an object
 * type's bounds, and the colon-joined text key of a placement group.
 */
#include "engine/world/map_placement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velk::world {
namespace {

// "Beside": x 13 is 3 past the rectangle's x edge at 10 while z lies inside, giving 3. "Corner": 3
// in x and 4 in z past the edges, giving 5. "Lamp": 10 along z minus radius 2 gives 8, and its
// height 5 plays no part.
TEST(MapPlacement, StreamDistanceMeasuresToRectangleOrToPositionLessRadius) {
    struct Case {
        const char* name;
        GroupPlacement placement;
        double focusX, focusZ, expected;
    };
    GroupPlacement chunk;
    chunk.bounds = StreamBounds{-10, 10, -20, 20};
    GroupPlacement lamp;
    lamp.position = {100, 5, 0};
    lamp.radius = 2;
    GroupPlacement bare;
    bare.position = {3, 0, 4};
    const Case cases[] = {
        {"inside the rectangle", chunk, 5, -5, 0},
        {"beside the rectangle", chunk, 13, 0, 3},
        {"off a corner", chunk, 13, 24, 5},
        {"radius subtracted", lamp, 100, 10, 8},
        {"inside the radius clamps to 0", lamp, 101, 0, 0},
        {"height ignored, no radius", bare, 0, 0, 5},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.placement.streamDistance(c.focusX, c.focusZ), c.expected) << c.name;
    }
}

// An empty bounds has radius 0. After the two adds, the corner farthest from the origin is (3, 4,
// -2), so the radius is √29, measured from the origin and not from the centre (1, 2, -1).
TEST(MapPlacement, TypeRadiusReachesTheFarthestCorner) {
    MapObjectType type;
    EXPECT_EQ(type.radius(), 0);
    type.bounds.add({-1, 0, -2});
    type.bounds.add({3, 4, 0});
    EXPECT_DOUBLE_EQ(type.radius(), std::hypot(3.0, 4.0, 2.0));
    EXPECT_EQ(type.bounds.centre(), (Vec3{1, 2, -1}));
}

// The key joins path, id, category, mobility and daypart with colons, with the enum values spelled
// in lower case and hyphenated.
TEST(MapPlacement, GroupKeyNamesEveryPart) {
    EXPECT_EQ(groupKey("maps/city.rpk", 42, ObjectCategory::SmallProps, Mobility::Movable, Daypart::Night),
              "maps/city.rpk:42:small-props:movable:night");
    EXPECT_EQ(groupKey("maps/a.rpk", 7, ObjectCategory::Other, Mobility::Static, Daypart::Always),
              "maps/a.rpk:7:other:static:always");
}

}  // namespace
}  // namespace velk::world

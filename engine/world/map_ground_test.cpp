/*
 * Tests MapGround on one small scene. Samples come from the terrain and from box tops. Point
 * contacts come from walls and boxes, with props not counting. Body contacts stop at static boxes
 * and push a prop, either against a car's dynamics or against a body with none.
 */
#include "engine/world/map_ground.h"

#include <gtest/gtest.h>

#include "engine/world/map_props.h"
#include "engine/world/map_terrain_test_meshes.h"

namespace velk::world {
namespace {

using testing::flatSquare;
using testing::MeshGroup;
using testing::MeshTriangle;
using testing::modelOf;
using vehicle::SurfaceKind;

// A small scene: grass with a gravel bridge deck 4 m up, a wall along
// z = 10, a kerb block and a cube prop.
struct Scene {
    // The members are declared in this order because props and ground hold references to the
    // terrain and collision declared above them.
    MapCollision collision;
    MapTerrain terrain;
    MapProps props{terrain, collision};
    MapGround ground{terrain, collision};
    std::size_t cube = 0;

    Scene() {
        // Without this the terrain would not see boxes, and the kerb case below could not report
        // the kerb's top.
        terrain.setObjects(&collision);
        // Three texture groups: a grass square at height 0, a deck 4 m up, and two triangles
        // making a 3 m high wall in the plane z = 10.
        ScxModel model = modelOf({MeshGroup{flatSquare(-30, -30, 30, 30, 0), 0}, MeshGroup{flatSquare(-3, -30, 3, 8, 4), 1},
                                  MeshGroup{{{{-30, 0, 10}, {30, 0, 10}, {30, 3, 10}}, {{-30, 0, 10}, {30, 3, 10}, {-30, 3, 10}}}, 2}});
        const std::vector<std::string> textures = {"grass.dds", "gravel.dds", "concrete.dds"};
        terrain.add(model, textures);
        // The same model goes into both indices. The flat triangles serve as surface and the wall
        // as an obstacle.
        collision.add(model);
        // The kerb spans x 9–11 and z −1 to 1, with its top at 0.5.
        collision.addBox(vehicle::translationMatrix({10, 0.25, 0}), {1, 0.25, 1});
        cube = *props.add(vehicle::translationMatrix({-10, 0, 0}), {{-0.5, 0, -0.5}, {0.5, 1, 0.5}}, 10, {});
    }
};

// The car has a fixed mass and moves at 3 m/s along +x at every point. It stores only the last
// impulse and the last move it is given.
class Car : public MapBodyDynamics {
public:
    double mass() const override { return 1000; }
    Vec3 velocityAt(const Vec3&) const override { return {3, 0, 0}; }
    double rotationalTerm(const Vec3&, const Vec3&) const override { return 0; }
    void applyImpulse(const Vec3&, const Vec3& impulse) override { impulse_ = impulse; }
    void moveBy(const Vec3& offset) override { moved_ = offset; }
    Vec3 impulse_{}, moved_{};
};

TEST(MapGround, SamplesTheTerrainAndBoxTops) {
    Scene scene;
    vehicle::VehicleGround& ground = scene.ground;
    struct Case {
        const char* name;
        double x, z;
        std::optional<double> limit;
        std::optional<double> height;
        SurfaceKind surface;
    };
    // Gravel is reported as Dirt. The two kerb cases show the box top at 0.5, as Road, only when a
    // limit is passed; without one the grass below is reported. The surface in the off-map case is
    // never checked.
    const Case cases[] = {
        {"on the deck", 0, 0, {}, 4, SurfaceKind::Dirt},
        {"under the deck", 0, 0, 3.0, 0, SurfaceKind::Grass},
        {"beside the deck", 5, 0, {}, 0, SurfaceKind::Grass},
        {"on the kerb, with a limit", 10, 0, 0.3, 0.5, SurfaceKind::Road},
        {"at the kerb, without a limit", 10, 0, {}, 0, SurfaceKind::Grass},
        {"off the map", 50, 0, {}, {}, SurfaceKind::Road},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<vehicle::GroundSample> hit = ground.sample(c.x, c.z, c.limit);
        ASSERT_EQ(hit.has_value(), c.height.has_value());
        if (!hit) continue;
        EXPECT_NEAR(hit->height, *c.height, 1e-9);
        EXPECT_EQ(hit->surface, c.surface);
    }
}

TEST(MapGround, PointContactsAgainstWallsAndBoxes) {
    Scene scene;
    vehicle::VehicleGround& ground = scene.ground;
    // The point lies 0.3 m from the wall plane, so the 0.4 m radius gives a depth of 0.1. The
    // normal points back towards −z and the contact point lies on the plane.
    std::optional<vehicle::GroundContact> wall = ground.contact({0, 1, 9.7}, 0.4, true, 0.4);
    ASSERT_TRUE(wall.has_value());
    EXPECT_NEAR(wall->depth, 0.1, 1e-6);
    EXPECT_NEAR(wall->normal[2], -1, 1e-9);
    EXPECT_NEAR(wall->point[2], 10, 1e-6);
    // Beside the kerb: boxes count only when asked for.
    std::optional<vehicle::GroundContact> kerb = ground.contact({11.1, 0.25, 0}, 0.2, true, 0.2);
    ASSERT_TRUE(kerb.has_value());
    EXPECT_NEAR(kerb->depth, 0.1, 1e-9);
    EXPECT_NEAR(kerb->normal[0], 1, 1e-9);
    EXPECT_FALSE(ground.contact({11.1, 0.25, 0}, 0.2, false, 0.2).has_value());
    // Props are not static obstacles for a point.
    EXPECT_FALSE(ground.contact({-9.4, 0.5, 0}, 0.2, true, 0.2).has_value());
}

TEST(MapGround, BodyContactsBoxesAndPushesProps) {
    Scene scene;
    vehicle::VehicleGround& ground = scene.ground;
    // The bottom at 0.95 − 0.5 = 0.45 is 0.05 under the kerb top at 0.5.
    std::optional<vehicle::GroundContact> onKerb = ground.bodyContact({vehicle::translationMatrix({10, 0.95, 0}), {1, 0.5, 1}});
    ASSERT_TRUE(onKerb.has_value());
    EXPECT_NEAR(onKerb->depth, 0.05, 1e-9);
    EXPECT_NEAR(onKerb->normal[1], 1, 1e-9);

    // A car driving +x into the cube's −x face, 5 cm deep.
    Car car;
    scene.ground.setBodyDynamics(&car);
    // The front face at −11.45 + 1 = −10.45 is 0.05 past the cube's −x face at −10.5.
    vehicle::OrientedBox body{vehicle::translationMatrix({-11.45, 0.5, 0}), {1, 0.5, 1}};
    // The prop takes the hit itself, so no contact comes back. It is pushed: the car gets a −x
    // impulse and move, and the cube gets +x velocity.
    EXPECT_FALSE(ground.bodyContact(body).has_value());
    EXPECT_TRUE(scene.props.active(scene.cube));
    EXPECT_LT(car.impulse_[0], 0);  // pushed back
    EXPECT_GT(scene.props.state(scene.cube).velocity[0], 0);  // and the cube away
    EXPECT_LT(car.moved_[0], 0);

    // Without dynamics the body is immovable: the cube takes the whole push.
    Scene still;
    double before = still.props.state(still.cube).position[0];
    EXPECT_FALSE(still.ground.bodyContact(body).has_value());
    // With no dynamics the body is immovable, so the whole correction goes to the cube's position
    // and none to its velocity.
    EXPECT_NEAR(still.props.state(still.cube).position[0] - before, (0.05 - 0.002) * 0.6, 1e-9);
    EXPECT_EQ(still.props.state(still.cube).velocity[0], 0);
}

}  // namespace
}  // namespace velk::world

/*
 * Exercises MapProps on a flat 40 m terrain square with a collision index. The tests cover: a
 * sleeping prop's interactive box; waking through the index; impulse and mass-shared separation
 * rules; capped 120 Hz sub-steps; boxes falling, settling on a face and sleeping; walls pushing
 * corners back; restoring a prop after a non-finite state; and dispose removing only the props'
 * own boxes.
 */
#include "engine/world/map_props.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/world/map_terrain_test_meshes.h"

namespace velk::world {
namespace {

using testing::flatSquare;
using testing::MeshTriangle;
using testing::modelOf;

// A car body that only moves in a straight line and records what it is given.
class SlidingBody : public MapBodyDynamics {
public:
    // The body has a fixed velocity and no rotational term, so the expected impulses reduce to
    // linear masses. Every impulse and move it receives is summed for checking.
    SlidingBody(double mass, Vec3 velocity) : mass_(mass), velocity_(velocity) {}
    double mass() const override { return mass_; }
    Vec3 velocityAt(const Vec3&) const override { return velocity_; }
    double rotationalTerm(const Vec3&, const Vec3&) const override { return 0; }
    void applyImpulse(const Vec3&, const Vec3& impulse) override {
        for (int i = 0; i < 3; ++i) impulse_[i] += impulse[i];
    }
    void moveBy(const Vec3& offset) override {
        for (int i = 0; i < 3; ++i) moved_[i] += offset[i];
    }
    Vec3 impulse_{}, moved_{};

private:
    double mass_;
    Vec3 velocity_;
};

// The terrain is given the collision index as its objects, and its ground is a flat square from
// −20 to 20 at height 0. motions records every move callback in order.
struct PropWorld {
    MapCollision collision;
    MapTerrain terrain;
    MapProps props{terrain, collision};
    std::vector<Matrix4> motions;

    PropWorld() {
        terrain.setObjects(&collision);
        terrain.add(modelOf(flatSquare(-20, -20, 20, 20, 0)), std::vector<std::string>{});
    }
    // A 1 m cube of 10 kg standing on the ground at (x, z), or floating at y.
    std::size_t cube(double x, double z, double y = 0) {
        // The box spans y 0..1 in the placement's frame, so a cube at height 0 rests on the ground
        // with its centre at y + 0.5.
        Result<std::size_t> prop = props.add(vehicle::translationMatrix({x, y, z}), {{-0.5, 0, -0.5}, {0.5, 1, 0.5}}, 10,
                                             [this](const Matrix4& motion) { motions.push_back(motion); });
        EXPECT_TRUE(prop.has_value());
        return prop.has_value() ? *prop : 0;
    }
    // A hit on the cube's +x face centre, the body on the +x side.
    void hitFromPlusX(std::size_t prop, MapBodyDynamics* dynamics, double depth) {
        const MapPropState& state = props.state(prop);
        MapContact hit;
        hit.normal = {1, 0, 0};
        hit.point = {state.position[0] + 0.5, state.position[1], state.position[2]};
        hit.depth = depth;
        // The body's centre sits 1.4 m along +x; the contact is reported on the prop's +x face,
        // 0.5 from its centre.
        MapBody body{{vehicle::translationMatrix({state.position[0] + 1.4, state.position[1], state.position[2]}), {1, 1, 1}},
                     dynamics};
        // Asserts that driving the prop's collider through the index with this body and contact
        // succeeds.
        ASSERT_TRUE(collision.interactPhysicsBox(props.colliderId(prop), body, hit));
    }
};

TEST(MapProps, MassMustBeFiniteAndPositive) {
    for (double mass : {0.0, -3.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        PropWorld world;
        Result<std::size_t> prop = world.props.add(vehicle::identityMatrix(), {{-1, -1, -1}, {1, 1, 1}}, mass, {});
        ASSERT_FALSE(prop.has_value()) << mass;
        EXPECT_EQ(prop.error().message(), "Invalid rigid mass");
        EXPECT_EQ(world.collision.boxCount(), 0u);
    }
}

TEST(MapProps, SleepsAsAnInteractiveBoxUntilTouched) {
    PropWorld world;
    std::size_t prop = world.cube(2, 3);
    const MapCollisionBox* box = world.collision.box(world.props.colliderId(prop));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(static_cast<bool>(box->interact));
    EXPECT_NEAR(box->bounds.min[1], 0, 1e-12);
    EXPECT_NEAR(box->bounds.max[0], 2.5, 1e-12);
    ASSERT_TRUE(world.props.update(0.1).has_value());
    EXPECT_EQ(world.props.awake(), 0u);
    EXPECT_TRUE(world.motions.empty());
    // Car bodies find it through the obstacle index.
    SlidingBody car(1000, {-2, 0, 0});
    // The body's box reaches from x 2.4 into the prop's face at 2.5. The test expects bodyContact
    // to report nothing while the prop wakes and pushes the car along +x.
    MapBody body{{vehicle::translationMatrix({3.4, 0.5, 3}), {1, 0.5, 1}}, &car};
    EXPECT_FALSE(world.collision.bodyContact(body).has_value());
    EXPECT_EQ(world.props.awake(), 1u);
    EXPECT_GT(car.impulse_[0], 0);
}

TEST(MapProps, ImpulseAndOverlapRules) {
    struct Case {
        const char* name;
        double carSpeed;  // along −x, into the prop
        bool withDynamics;
        bool impulse;
    };
    const double depth = 0.1;
    const double separation = (depth - 0.002) * 0.6;
    // "Creeping" approaches at 0.005 m/s, slower than the 0.01 threshold; "leaving" separates;
    // with no dynamics and a resting prop the closing speed is 0. None of these three gets an
    // impulse.
    for (const Case& c : {Case{"fast", 3, true, true}, Case{"creeping at 0.005 m/s", 0.005, true, false},
                          Case{"leaving", -1, true, false}, Case{"an immovable body", 0, false, false}}) {
        SCOPED_TRACE(c.name);
        PropWorld world;
        std::size_t prop = world.cube(0, 0, 1);
        SlidingBody car(990, {-c.carSpeed, 0, 0});
        world.hitFromPlusX(prop, c.withDynamics ? &car : nullptr, depth);
        const MapPropState& state = world.props.state(prop);
        EXPECT_TRUE(world.props.active(prop));
        if (c.impulse) {
            double expected = 1.05 * c.carSpeed / (1.0 / 990 + 1.0 / 10);
            EXPECT_NEAR(car.impulse_[0], expected, 1e-9);
            EXPECT_NEAR(state.velocity[0] * 10, -expected, 1e-9);  // equal and opposite
            EXPECT_NEAR(state.angularMomentum[1], 0, 1e-12);     // hit in line with the centre
        } else {
            EXPECT_EQ(car.impulse_[0], 0);
            EXPECT_EQ(state.velocity[0], 0);
        }
        // Separation is shared by mass: the heavy car moves 1/100 of it.
        double propShare = c.withDynamics ? 990.0 / 1000 : 1;
        EXPECT_NEAR(state.position[0], -separation * propShare, 1e-12);
        EXPECT_NEAR(car.moved_[0], c.withDynamics ? separation * 10 / 1000 : 0, 1e-12);
        // The render placements follow the prop.
        ASSERT_EQ(world.motions.size(), 1u);
        // The single motion is a pure translation by the prop's displacement, with an unrotated x
        // axis.
        EXPECT_NEAR(world.motions[0][0][3], -separation * propShare, 1e-12);
        EXPECT_NEAR(world.motions[0][0][0], 1, 1e-12);
        const MapCollisionBox* box = world.collision.box(world.props.colliderId(prop));
        ASSERT_NE(box, nullptr);
        EXPECT_NEAR(box->bounds.max[0], 0.5 - separation * propShare, 1e-12);
    }
}

// A cube 10 m up, woken with zero depth and no impulse, falls freely, so its velocity after n
// steps is −9.81 · n / 120.
TEST(MapProps, FixedSubStepsWithACappedFrame) {
    PropWorld world;
    std::size_t prop = world.cube(0, 0, 10);  // in the air
    world.hitFromPlusX(prop, nullptr, 0);
    struct Step {
        double seconds;
        int steps;  // 120 Hz steps taken, with what is left over carried on
    };
    int total = 0;
    // Frames of 0.02 give 2 steps with 0.0033 left. 1.0 is capped to 0.05, making 0.0533 and 6
    // steps. 0.01 makes 0.0133 and 1 step, with 0.005 left. 0.007 makes 0.012 and 1 step. 0 and −1
    // add nothing.
    for (const Step& step : {Step{0.02, 2}, Step{1.0, 6}, Step{0.01, 1}, Step{0.007, 1}, Step{0.0, 0}, Step{-1, 0}}) {
        ASSERT_TRUE(world.props.update(step.seconds).has_value());
        total += step.steps;
        EXPECT_NEAR(world.props.state(prop).velocity[1], -9.81 * total / 120, 1e-9) << step.seconds;
    }
}

TEST(MapProps, FallsSettlesAndSleeps) {
    struct Case {
        const char* name;
        double tilt;  // about z, radians
        double height;
    };
    for (const Case& c : {Case{"flat", 0, 1.5}, Case{"landing on an edge", 0.5, 1.0}, Case{"nearly balanced", 0.75, 0.2}}) {
        SCOPED_TRACE(c.name);
        PropWorld world;
        Matrix4 placement = vehicle::poseMatrix({{0, c.height, 0}, {0, 0, c.tilt}});
        Result<std::size_t> added = world.props.add(placement, {{-0.5, 0, -0.5}, {0.5, 1, 0.5}}, 10,
                                                    [&](const Matrix4& motion) { world.motions.push_back(motion); });
        ASSERT_TRUE(added.has_value());
        std::size_t prop = *added;
        world.hitFromPlusX(prop, nullptr, 0);
        int frames = 0;
        // 600 frames at 60 Hz bound each case to 10 s. Sleep needs more than 0.8 s of quiet, hence
        // more than 48 frames.
        while (world.props.awake() > 0 && frames < 600) {
            ASSERT_TRUE(world.props.update(1.0 / 60).has_value());
            ++frames;
        }
        EXPECT_EQ(world.props.awake(), 0u);
        EXPECT_GT(frames, 48);  // at least 0.8 s of quiet
        const MapPropState& state = world.props.state(prop);
        // A centre 0.5 m up means the 1 m cube lies on a face, even for the drops that land on an
        // edge.
        EXPECT_NEAR(state.position[1], 0.5, 0.02);  // lying on a face
        EXPECT_EQ(state.velocity, (Vec3{0, 0, 0}));
        // Its collider lies where it came to rest, and so do its placements.
        const MapCollisionBox* box = world.collision.box(world.props.colliderId(prop));
        ASSERT_NE(box, nullptr);
        EXPECT_NEAR(box->bounds.min[1], 0, 0.02);
        EXPECT_NEAR(box->bounds.max[1], 1, 0.02);
        // The last motion times the placement carries the local centre (0, 0.5, 0) to where the
        // prop came to rest.
        Vec3 centre = vehicle::transformPoint(vehicle::multiply(world.motions.back(), placement), {0, 0.5, 0});
        EXPECT_NEAR(centre[1], 0.5, 0.02);
        EXPECT_NEAR(centre[0], state.position[0], 1e-9);
    }
}

TEST(MapProps, WallsPushCornersBack) {
    PropWorld world;
    // A wall in the plane x = 0.52, facing −x: the prop's corners are 2 cm
    // from it, within their 2.5 cm reach.
    world.collision.add(modelOf(std::vector<MeshTriangle>{{{0.52f, -1, -5}, {0.52f, 3, 5}, {0.52f, 3, -5}},
                                                          {{0.52f, -1, -5}, {0.52f, -1, 5}, {0.52f, 3, 5}}}));
    ASSERT_EQ(world.collision.wallCount(), 2u);
    std::size_t prop = world.cube(0, 0, 0);
    world.hitFromPlusX(prop, nullptr, 0);
    for (int frame = 0; frame < 60; ++frame) ASSERT_TRUE(world.props.update(1.0 / 60).has_value());
    const MapCollisionBox* box = world.collision.box(world.props.colliderId(prop));
    ASSERT_NE(box, nullptr);
    EXPECT_LT(box->bounds.max[0], 0.497);
    EXPECT_NEAR(box->bounds.min[1], 0, 0.01);  // still standing
}

TEST(MapProps, ANonFiniteStateFailsAndPutsThePropBack) {
    PropWorld world;
    std::size_t prop = world.cube(4, 4, 0);
    // A NaN mass makes the hit's impulse and separation NaN. The first update therefore fails and
    // restores the prop to its sound state at x = 4, asleep, after which updates succeed again.
    SlidingBody broken(std::nan(""), {-1, 0, 0});
    world.hitFromPlusX(prop, &broken, 0.1);
    Result<void> result = world.props.update(1.0 / 60);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "Non-finite rigid state");
    EXPECT_FALSE(world.props.active(prop));
    EXPECT_NEAR(world.props.state(prop).position[0], 4, 1e-12);
    EXPECT_NE(world.collision.box(world.props.colliderId(prop)), nullptr);
    EXPECT_TRUE(world.props.update(1.0 / 60).has_value());
}

TEST(MapProps, DisposeTakesEveryColliderOut) {
    PropWorld world;
    world.cube(0, 0);
    world.cube(5, 0);
    // Of the three boxes, the two prop colliders are removed by dispose and the plain box added
    // here stays.
    world.collision.addBox(vehicle::translationMatrix({9, 0, 9}), {1, 1, 1});
    EXPECT_EQ(world.collision.boxCount(), 3u);
    world.props.dispose();
    EXPECT_EQ(world.collision.boxCount(), 1u);
    EXPECT_EQ(world.props.count(), 0u);
}

}  // namespace
}  // namespace velk::world

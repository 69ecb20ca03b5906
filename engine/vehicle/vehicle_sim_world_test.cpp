/*
 * Tests the box overlap used for car contacts and the VehicleWorld. The world tests cover three
 * things: a car of another frequency is refused on add, two cars crashing over many ticks exchange
 * momentum, and a single call of the contact resolver conserves momentum and wakes a sleeping car.
 * Each world test builds its cars on a flat PlaneGround and places them. It then either steps the
 * world tick by tick or calls resolveCarContacts directly.
 */
#include "engine/vehicle/vehicle_sim_world.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/vehicle/car_contacts.h"
#include "engine/vehicle/plane_ground.h"
#include "engine/vehicle/vehicle_sim_stock.h"

namespace velk::vehicle {
namespace {

// Summed linear momentum of the two cars (velocity times body mass). The crash tests compare it
// before and after the contacts.
Vec3 momentum(const VehicleSim& a, const VehicleSim& b) {
    return a.body().velocity * a.body().box.mass + b.body().velocity * b.body().box.mass;
}

TEST(CarContacts, OverlappingBoxesGiveTheAxisOfLeastPenetration) {
    const OrientedBox a = alignedBox({0, 0, 0}, {2, 1, 4});
    // a spans x 0..2, y 0..1, z 0..4 and b spans x 1.7..3.7, y 0.2..1.2, z 1..5. The overlaps are
    // 0.3 on x, 0.8 on y and 3 on z, so the least is 0.3 along +x, from a towards b.
    const OrientedBox b = alignedBox({1.7, 0.2, 1}, {3.7, 1.2, 5});
    const auto hit = overlapBoxes(a, b);
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->depth, 0.3, 1e-12);
    EXPECT_NEAR(hit->normal[0], 1, 1e-12);
    // This box starts at x 2.1, 0.1 past a's face at x 2, so the two boxes are apart and there is
    // no hit.
    EXPECT_FALSE(overlapBoxes(a, alignedBox({2.1, 0, 0}, {3, 1, 1})).has_value());
    // A box turned 45° about Y, its corner poking 0.1 m into the face x = 2.
    OrientedBox turned;
    const double c = std::sqrt(0.5);
    // Each row is a rotation about Y by 45° plus a translation. The box's corner lies 0.5·√2 from
    // its centre along x, so with the centre at x 2 + 0.5·√2 − 0.1 the corner sits at x 1.9, 0.1
    // inside a.
    turned.matrix = {{{c, 0, c, 2 + std::sqrt(2.0) * 0.5 - 0.1}, {0, 1, 0, 0.5}, {-c, 0, c, 2}, {0, 0, 0, 1}}};
    turned.half = {0.5, 0.5, 0.5};
    const auto corner = overlapBoxes(a, turned);
    ASSERT_TRUE(corner.has_value());
    EXPECT_NEAR(corner->depth, 0.1, 1e-9);
    EXPECT_NEAR(corner->normal[0], 1, 1e-9);
    EXPECT_NEAR(corner->point[0], 1.9, 1e-9);  // the corners inside the other box
}

TEST(VehicleWorld, CarsOfAnotherFrequencyAreRefused) {
    PlaneGround ground;
    VehicleWorld world = MUST(VehicleWorld::create(120));
    auto fast = MUST(VehicleSim::create(stockCarDesign(StockDrive::SimpleForces), ground, 240));
    // A 240 Hz car offered to a 120 Hz world fails with the shared-frequency message, and the
    // world's size stays 0.
    EXPECT_EQ(world.add(*fast).error().message(), "World vehicles require a common physics frequency");
    EXPECT_EQ(world.size(), 0u);
}

TEST(VehicleWorld, TwoCarsCollidingExchangeMomentum) {
    PlaneGround ground;
    VehicleWorld world = MUST(VehicleWorld::create(120));
    auto moving = MUST(VehicleSim::create(stockCarDesign(StockDrive::SimpleForces), ground));
    VehicleDesign heavy = stockCarDesign(StockDrive::SimpleForces);
    heavy.body.mass = 1800;
    auto standing = MUST(VehicleSim::create(heavy, ground));
    moving->placeAt({0, 0, 0}, 0);
    // The heavier car stands 8 m ahead along −Z, in the path of the moving car.
    standing->placeAt({0, 0, -8}, 0);
    MUST(moving->settleSpawn());
    MUST(standing->settleSpawn());
    // The moving car gets 8 m/s along its own −Z, taken into world space, so it drives straight at
    // the standing car.
    moving->body().velocity = moving->body().directionToWorld({0, 0, -8});
    MUST(world.add(*moving));
    MUST(world.add(*standing));

    // Momentum just before the first push and just after the last one of the crash.
    Vec3 before{};
    Vec3 after{};
    int pushes = 0;
    bool touched = false;
    // Counts every contact that pushed, tick by tick, through the world's per-tick hook.
    world.onContacts = [&](const std::vector<CarPairContact>& contacts) { pushes += static_cast<int>(contacts.size()); };
    // Runs at most 240 ticks (two seconds at 120 Hz) and stops early once the crash is over.
    for (int tick = 0; tick < 240; ++tick) {
        const Vec3 now = momentum(*moving, *standing);
        const int pushesBefore = pushes;
        MUST(world.step());
        // On the first tick that pushed, the momentum sampled before that step becomes the
        // "before" value.
        if (pushes > pushesBefore && !touched) {
            before = now;
            touched = true;
        }
        // The first tick after touching that added no pushes ends the crash. The momentum read
        // after it is the "after" value.
        if (touched && pushes == pushesBefore) {
            after = momentum(*moving, *standing);
            break;
        }
    }
    ASSERT_TRUE(touched);
    EXPECT_GT(pushes, 0);
    // The standing car took most of the push; the pair kept its momentum within 1 %.
    EXPECT_GT(standing->forwardSpeed(), 2.5);
    EXPECT_LT(moving->forwardSpeed(), 5.0);
    EXPECT_NEAR(after[2], before[2], 0.01 * std::fabs(before[2]));
    // The x tolerance is scaled by the z momentum, because the x momentum starts near zero and a
    // relative bound on it would be meaningless.
    EXPECT_NEAR(after[0], before[0], 0.01 * std::fabs(before[2]));
}

TEST(VehicleWorld, TheContactImpulseConservesMomentumExactlyAndWakesASleepingCar) {
    PlaneGround ground;
    VehicleWorld world = MUST(VehicleWorld::create(120));
    auto a = MUST(VehicleSim::create(stockCarDesign(StockDrive::SimpleForces), ground));
    auto b = MUST(VehicleSim::create(stockCarDesign(StockDrive::SimpleForces), ground));
    a->placeAt({0, 0, 0}, 0);
    // b is placed 4 m ahead, 0.5 m to the side and yawed by 0.4, so its box overlaps a's front at
    // an angle.
    b->placeAt({0.5, 0, -4.0}, 0.4);  // overlapping the front of a, turned
    MUST(world.add(*a));
    MUST(world.add(*b));
    // b is put to sleep after it is added, so the call below must wake it for the test to pass.
    b->sleep();
    a->body().velocity = {0.3, 0, -6};
    const Vec3 start = momentum(*a, *b);
    // A single direct resolver call, without a world tick, so only the contact impulse changes the
    // momentum.
    const auto contacts = world.resolveCarContacts();
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_GT(contacts[0].impulse, 1.0);
    EXPECT_FALSE(b->sleeping());
    const Vec3 end = momentum(*a, *b);
    for (int i = 0; i < 3; ++i) {
        // An absolute tolerance scaled up from 1e-9 to allow for the size of the momentum values.
        EXPECT_NEAR(end[i], start[i], 1e-9 * 7200);
    }
    // After the push the two no longer approach along the normal.
    const Vec3 p = contacts[0].point;
    // The relative velocity at the contact point along the normal is at most zero, so the cars are
    // not closing any more.
    EXPECT_LE(dot(a->body().pointVelocity(p) - b->body().pointVelocity(p), contacts[0].normal), 1e-9);
}

}  // namespace
}  // namespace velk::vehicle

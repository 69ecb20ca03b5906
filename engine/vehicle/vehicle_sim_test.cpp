/*
 * Runs the stock car on flat and tilted planes and checks the behaviour the rest of the engine
 * relies on. The tests cover settling onto the springs and sleeping, a failed strut dropping its
 * wheel, energy never growing without input, ten minutes of random input staying finite, the error
 * messages, throttle and steering direction, and braking and reset. Three helpers are shared:
 * finiteState checks the state, makeCar spawns a car just above the ground, and drive advances in
 * frames of 1/60 s.
 */
#include "engine/vehicle/vehicle_sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/vehicle/plane_ground.h"
#include "engine/vehicle/vehicle_sim_stock.h"

namespace velk::vehicle {
namespace {

// The four quaternion components are summed, so one NaN or infinity in any of them makes the sum
// non-finite.
bool finiteState(const VehicleSim& car) {
    const RigidBody& b = car.body();
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        ok = ok && std::isfinite(b.position[i]) && std::isfinite(b.velocity[i]) && std::isfinite(b.momentum[i]);
    }
    ok = ok && std::isfinite(b.orientation.w + b.orientation.x + b.orientation.y + b.orientation.z);
    for (const CornerState& c : car.corners()) {
        ok = ok && std::isfinite(c.omega) && std::isfinite(c.length) && std::isfinite(c.spin) && std::isfinite(c.force);
    }
    return ok;
}

std::unique_ptr<VehicleSim> makeCar(VehicleGround& ground, StockDrive drive = StockDrive::SimpleForces) {
    auto car = MUST(VehicleSim::create(stockCarDesign(drive), ground));
    // The car-frame origin starts 5 cm up, so the car drops onto its springs.
    car->placeAt({0, 0.05, 0}, 0);
    return car;
}

// Runs `seconds` of simulated time in frames of 1/60 s.
void drive(VehicleSim& car, double seconds, const VehicleInput& input = {}) {
    // lround turns 1.5 s into exactly 90 frames instead of letting floating-point error lose one.
    for (int frame = 0; frame < static_cast<int>(std::lround(seconds * 60)); ++frame) {
        MUST(car.advance(1.0 / 60, input));
    }
}

TEST(VehicleSim, ACarAtRestSettlesOnItsSpringsAndSleeps) {
    PlaneGround ground;
    auto car = makeCar(ground);
    drive(*car, 1.0);
    EXPECT_FALSE(car->sleeping());
    drive(*car, 4.0);
    ASSERT_TRUE(finiteState(*car));
    EXPECT_TRUE(car->sleeping());
    // A sleeping car must have exactly zero velocity, not just a small one.
    EXPECT_EQ(car->body().velocity, (Vec3{0, 0, 0}));
    // The springs carry the weight: each static deflection is weight / 4k =
    // 0.04 m below rest for the derived spring rate.
    double carried = 0;
    for (const CornerState& c : car->corners()) {
        EXPECT_TRUE(c.contact);
        // 1200 kg × g over four corners is about 2943 N each, so a 0.04 m deflection implies a
        // derived rate near 73,600 N/m.
        EXPECT_NEAR(c.length, c.rest - 0.04, 0.01);
        carried += c.force;
    }
    // The four spring forces together must carry the car's weight to within 2%.
    EXPECT_NEAR(carried, 1200 * kGravity, 0.02 * 1200 * kGravity);
    // Asleep, it stays exactly where it is; an impulse wakes it.
    const Vec3 resting = car->body().position;
    drive(*car, 1.0);
    EXPECT_EQ(car->body().position, resting);
    // 1200 N·s on 1200 kg is 1 m/s toward −Z, so half a second must move the car more than 0.1 m.
    car->applyImpulse({0, 0, -1200}, car->body().position);
    EXPECT_FALSE(car->sleeping());
    drive(*car, 0.5);
    EXPECT_LT(car->body().position[2], resting[2] - 0.1);
}

TEST(VehicleSim, ADestroyedStrutDropsItsWheelOnTheNextTick) {
    PlaneGround ground;
    auto car = makeCar(ground);
    drive(*car, 2.0);
    const double mass = car->body().box.mass;
    // Corner 1 is the front right.
    car->setStrutHealth(1, 0);
    MUST(car->tick({}));
    const CornerState& lost = car->corners()[1];
    EXPECT_FALSE(lost.attached);
    EXPECT_FALSE(lost.contact);
    EXPECT_EQ(lost.condition, 0.0);
    EXPECT_EQ(lost.force, 0.0);
    ASSERT_EQ(car->looseWheels().size(), 1u);
    EXPECT_EQ(car->looseWheels()[0].corner, 1);
    // Exactly the corner's 18 kg wheelMass leaves the body.
    EXPECT_EQ(car->body().box.mass, mass - 18);
    for (int i : {0, 2, 3}) {
        EXPECT_TRUE(car->corners()[static_cast<std::size_t>(i)].attached);
    }
    // Without its front right wheel the car sags onto that corner.
    drive(*car, 2.0);
    ASSERT_TRUE(finiteState(*car));
    // Both points are the front hub positions in the car frame, mapped to the world to compare
    // their heights.
    const Vec3 frontRight = car->body().toWorld({0.78, 0.3, -1.3});
    const Vec3 frontLeft = car->body().toWorld({-0.78, 0.3, -1.3});
    EXPECT_LT(frontRight[1], frontLeft[1] - 0.05);
}

TEST(VehicleSim, EnergyDoesNotGrowOnAFlatRoadWithoutInput) {
    PlaneGround ground;
    for (TyreModel model : {TyreModel::Pacejka, TyreModel::Legacy}) {
        VehicleDesign design = stockCarDesign(StockDrive::Drivetrain);
        design.tyres.model = model;
        auto car = MUST(VehicleSim::create(design, ground));
        car->placeAt({0, 0, 0}, 0.3);
        // reset(15) gives 15 m/s forward, ½ × 1200 × 15² = 135 kJ of kinetic energy.
        car->reset(15);
        const double start = car->bodyEnergy();
        double highest = start;
        for (int second = 0; second < 60; ++second) {
            drive(*car, 1.0);
            highest = std::max(highest, car->bodyEnergy());
        }
        ASSERT_TRUE(finiteState(*car));
        // The spring's stored energy is a few joules; rolling from 15 m/s holds 135 kJ.
        EXPECT_LE(highest, start + 50) << tyreModelName(model);
        // Rolling resistance and tyre losses must leave less energy than at the start.
        EXPECT_LT(car->bodyEnergy(), start) << tyreModelName(model);
    }
}

TEST(VehicleSim, RandomInputsForTenMinutesKeepEveryStateFinite) {
    // The tilted normal makes the car roll even without throttle, and the box gives it something
    // to hit.
    PlaneGround ground({0, 0, 0}, {0.05, 1, 0.02});
    ground.addBox({{8, 0, -40}, {10, 1, -20}});
    auto car = makeCar(ground, StockDrive::Drivetrain);
    // The fixed seed makes every run see the same inputs.
    std::mt19937 random(18);
    std::uniform_real_distribution<double> unit(-1, 1);
    VehicleInput input;
    input.start = true;
    for (int frame = 0; frame < 10 * 60 * 60; ++frame) {
        if (frame % 30 == 0) {
            input.throttle = unit(random);
            input.steer = unit(random);
            input.brake = unit(random) > 0.6;
            input.handbrakeAxis = unit(random) > 0.7 ? 1 : 0;
            input.gearUp = unit(random) > 0.8;
            input.gearDown = unit(random) > 0.9;
        }
        // Every 997th frame reports a 0.5 s gap to exercise the clock's long-gap handling.
        const double elapsed = frame % 997 == 0 ? 0.5 : 1.0 / 60;
        MUST(car->advance(elapsed, input));
        ASSERT_TRUE(finiteState(*car)) << "frame " << frame;
    }
    // 36,000 frames of 1/60 s make 600 s; the tolerance allows for the 0.5 s gaps.
    EXPECT_NEAR(car->simulationTime(), 600, 20);
}

TEST(VehicleSim, BadCarsAndInputsGetTheirMessages) {
    PlaneGround ground;
    VehicleDesign three = stockCarDesign(StockDrive::SimpleForces);
    three.corners.pop_back();
    EXPECT_EQ(VehicleSim::create(three, ground).error().message(), "3D prototype requires four configured wheels");
    VehicleDesign noRadius = stockCarDesign(StockDrive::SimpleForces);
    noRadius.corners[2].radius.reset();
    EXPECT_EQ(VehicleSim::create(noRadius, ground).error().message(), "3D suspension needs CFG wheel radii");
    VehicleDesign negative = stockCarDesign(StockDrive::SimpleForces);
    negative.corners[0].radius = -0.3;
    EXPECT_EQ(VehicleSim::create(negative, ground).error().message(), "3D suspension needs CFG wheel radii");
    // NaN is included because it fails every comparison and must still be rejected.
    for (double mass : {0.0, -5.0, double(NAN)}) {
        VehicleDesign weightless = stockCarDesign(StockDrive::SimpleForces);
        weightless.body.mass = mass;
        EXPECT_EQ(VehicleSim::create(weightless, ground).error().message(), "Invalid vehicle mass");
    }
    // 90 Hz is not a multiple of 60, so the car is refused.
    EXPECT_EQ(VehicleSim::create(stockCarDesign(StockDrive::SimpleForces), ground, 90).error().message(),
              "Physics frequency must be a positive multiple of 60 Hz");

    auto car = makeCar(ground);
    for (VehicleInput bad : {VehicleInput{.throttle = NAN}, VehicleInput{.steer = INFINITY},
                             VehicleInput{.brakeAxis = NAN}, VehicleInput{.handbrakeAxis = -INFINITY}}) {
        auto result = car->advance(1.0 / 60, bad);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), "Finite vehicle input required");
    }
    // Rejected input runs no ticks, so the simulation time stays at zero.
    EXPECT_EQ(car->simulationTime(), 0.0);
    // A resumed laptop: an hour of elapsed time runs one capped advance and
    // leaves the car where it was, not an hour later.
    const ClockSteps steps = MUST(car->advance(3600, {}));
    // One hour of elapsed time is treated as a single capped advance of 32 steps.
    EXPECT_EQ(steps.steps, 32u);
    double total = 0;
    for (int i = 0; i < 100; ++i) {
        total += MUST(car->advance(1.0 / 60, {})).steps;
    }
    // Time can grow by at most the one capped second plus the hundred 1/60 s frames.
    EXPECT_LE(car->simulationTime(), 1.0 + 100.0 / 60 + 1e-9);
    EXPECT_GT(total, 0);
    ASSERT_TRUE(finiteState(*car));
}

TEST(VehicleSim, ThrottleDrivesForwardAndSteeringTurnsLeft) {
    PlaneGround ground;
    for (StockDrive kind : {StockDrive::SimpleForces, StockDrive::Drivetrain}) {
        auto car = makeCar(ground, kind);
        // The car settles first so the launch starts from rest on its springs.
        MUST(car->settleSpawn());
        VehicleInput input;
        input.start = true;
        drive(*car, 1.5, input);  // the starter turns the engine
        input.start = false;
        input.throttle = 1;
        drive(*car, 4.0, input);
        const double distance = -car->body().position[2];
        // The car must be faster than 20 km/h.
        EXPECT_GT(car->forwardSpeed(), 20 / 3.6) << static_cast<int>(kind);
        EXPECT_GT(distance, 10) << static_cast<int>(kind);
        // Full throttle with no steer must keep the car within 0.5 m of the X = 0 line.
        EXPECT_LT(std::fabs(car->body().position[0]), 0.5) << static_cast<int>(kind);
        // Steering left turns the nose towards −X: the heading's X grows negative.
        input.steer = 1;
        input.throttle = 0.3;
        drive(*car, 1.5, input);
        const Vec3 heading = car->body().directionToWorld({0, 0, -1});
        EXPECT_LT(heading[0], -0.1) << static_cast<int>(kind);
        ASSERT_TRUE(finiteState(*car));
    }
}

TEST(VehicleSim, BrakingStopsTheCarAndResetRestoresTheSpawn) {
    PlaneGround ground;
    auto car = makeCar(ground, StockDrive::Drivetrain);
    MUST(car->settleSpawn());
    car->reset(20);
    EXPECT_NEAR(car->forwardSpeed(), 20, 1e-9);
    VehicleInput input;
    input.brake = true;
    drive(*car, 4.0, input);
    EXPECT_LT(std::fabs(car->forwardSpeed()), 0.5);
    // The stopping distance must fall between 15 and 45 m.
    EXPECT_GT(-car->body().position[2], 15.0);  // 20 m/s braked at about 1 g stops in about 20 m
    EXPECT_LT(-car->body().position[2], 45.0);
    car->reset(0);
    EXPECT_EQ(car->simulationTime(), 0.0);
    // The design's centre of mass sits at z = −0.1 in the car frame, and the spawn is at the
    // origin with yaw 0.
    EXPECT_NEAR(car->body().position[2], -0.1, 1e-12);  // the centre of mass over the spawn
}

}  // namespace
}  // namespace velk::vehicle

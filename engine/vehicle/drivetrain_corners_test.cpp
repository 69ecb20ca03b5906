/*
 * Tests CornerModel on a made-up car. The test checks which part fills each engine role and each
 * corner, that the first matching part wins, the health-scaled corner products, and the zeros that
 * come from missing parts. `Car` owns the profiles whose addresses `parts()` stores in each
 * ProfiledPart, so `Car` must outlive both the vector and the model built on it.
 */
#include "engine/vehicle/drivetrain_corners.h"

#include <gtest/gtest.h>

namespace velk::vehicle {
namespace {

// Builds a profile with only a kind and values; the source path and the other fields stay empty.
MechanicalProfile profile(ProfileKind kind, std::map<std::string, double> values) {
    MechanicalProfile p;
    p.kind = kind;
    p.values = std::move(values);
    return p;
}

struct Car {
    MechanicalProfile block = profile(ProfileKind::Engine, {{"cylinders", 4}, {"bore", 82}});
    MechanicalProfile crank = profile(ProfileKind::Engine, {{"stroke", 88}});
    MechanicalProfile head = profile(ProfileKind::Engine, {{"intake_valve_diam", 32}});
    MechanicalProfile gearbox = profile(ProfileKind::Engine, {{"gears", 5}});
    // Has no values, so the clutch and fuel parts that use it can only be found by their script
    // names.
    MechanicalProfile plain = profile(ProfileKind::Engine, {});
    MechanicalProfile strut = profile(ProfileKind::Suspension, {});
    MechanicalProfile spring = profile(ProfileKind::Spring, {{"force", 40000}});
    MechanicalProfile shock = profile(ProfileKind::Shock, {{"damping", 3000}});
    MechanicalProfile brake = profile(ProfileKind::Brake, {});
    MechanicalProfile sway = profile(ProfileKind::Sway, {{"force", 9000}, {"damping", 100}});

    std::vector<ProfiledPart> parts() const {
        // Each entry fills profile, scriptName, health, then optionally corner and rearSway in
        // that order; engine parts leave corner empty.
        return {
            {&block, "parts/engines/Block.java", 0.9},
            {&crank, "parts/engines/Crank.java", 1},
            {&head, "parts/engines/Head.java", 1},
            {&gearbox, "parts/engines/Gearbox.java", 0.8},
            {&plain, "parts/engines/Clutch_Sport.java", 0.7},
            {&plain, "parts/engines/Fuel_Rail.java", 1},
            {&block, "parts/engines/SecondBlock.java", 0.1},  // the first block wins
            {&strut, "FrontStrut", 0.5, 0},
            {&spring, "Spring", 0.8, 0},
            {&shock, "Shock", 1, 0},
            {&brake, "Brake", 0.6, 0},
            {&strut, "RearStrut", 1, 3},
            {&spring, "Spring", 1, 3},
            {&sway, "RearSway", 0.5, std::nullopt, true},
            {&brake, "Brake", 1, 7},  // no corner 7: ignored
        };
    }
};

TEST(CornerModel, PicksEnginePartsAndCornerValues) {
    const Car car;
    const std::vector<ProfiledPart> parts = car.parts();
    const CornerModel model(parts);
    EXPECT_EQ(model.block(), &parts[0]);
    EXPECT_EQ(model.crank(), &parts[1]);
    EXPECT_EQ(model.head(), &parts[2]);
    EXPECT_EQ(model.transmission(), &parts[3]);
    EXPECT_EQ(model.clutch(), &parts[4]);
    EXPECT_EQ(model.fuel(), &parts[5]);
    // Exact equality works because std::min returns one of its inputs unchanged.
    EXPECT_EQ(model.power(), 0.7);  // the worn clutch

    EXPECT_DOUBLE_EQ(model.spring(0), 40000 * 0.8 * 0.5);
    EXPECT_DOUBLE_EQ(model.damper(0), 3000 * 1 * 0.5);
    EXPECT_DOUBLE_EQ(model.support(0), 0.5);
    EXPECT_DOUBLE_EQ(model.brake(0), 0.6 * 0.5);
    // Corner 3 has a spring (40000, health 1) and a strut (health 1): 40000 × 1 × 1.
    EXPECT_DOUBLE_EQ(model.spring(3), 40000);
    EXPECT_EQ(model.damper(3), 0);  // no shock
    EXPECT_EQ(model.brake(3), 0);
    // Corner 1 has no strut or spring, so the result is min(0, 0).
    EXPECT_EQ(model.support(1), 0);  // nothing at all
    // The rear bar at health 0.5 fills both rear corners: 9000 × 0.5 on corner 2 and 100 × 0.5 on
    // corner 3.
    EXPECT_DOUBLE_EQ(model.sway(2).force, 4500);
    EXPECT_DOUBLE_EQ(model.sway(3).damping, 50);
    EXPECT_EQ(model.sway(0).force, 0);
}

TEST(CornerModel, AMissingEnginePartMeansNoPower) {
    const Car car;
    std::vector<ProfiledPart> parts = car.parts();
    // Index 5 is the fuel rail; without it `fuel_` stays null and power drops to 0.
    parts.erase(parts.begin() + 5);  // no fuel part
    EXPECT_EQ(CornerModel(parts).power(), 0);
    // An empty part list leaves every role null.
    EXPECT_EQ(CornerModel({}).power(), 0);
}

}  // namespace
}  // namespace velk::vehicle

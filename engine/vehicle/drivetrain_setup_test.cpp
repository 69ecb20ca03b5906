/*
 * Google Test cases for the drivetrain_setup fallbacks. Each test builds profiles as plain
 * name-to-value maps and checks that a chassis value wins over a profile value, and that a profile
 * value wins over the default. It also covers null profiles, missing entries and values out of
 * range.
 */
#include "engine/vehicle/drivetrain_setup.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velk::vehicle {
namespace {

// Sets the profile's values map directly, so a name left out of the map reads as missing.
MechanicalProfile profileOf(std::map<std::string, double> values) {
    MechanicalProfile profile;
    profile.values = std::move(values);
    return profile;
}

TEST(DrivetrainSetup, GearRatiosAndFinalDrive) {
    const MechanicalProfile box = profileOf({{"gears", 4}, {"ratio[1]", 3.2}, {"ratio[2]", 1.9}, {"ratio[4]", 1.0},
                                             {"ratio[7]", -3.1}, {"end_ratio", 4.1}});
    // The chassis's own array wins (its first element is not a gear; non-positive values are dropped).
    EXPECT_EQ(forwardRatios({9, 3.0, 0, 1.5, -1}, &box), (std::vector<double>{3.0, 1.5}));
    // The single-element chassis array has no gears after its first element, so the box's four
    // gears are used. The missing ratio[3] shows up as 0.
    EXPECT_EQ(forwardRatios({9}, &box), (std::vector<double>{3.2, 1.9, 0, 1.0}));
    // A null transmission gives the default six gears, each with ratio 0.
    EXPECT_EQ(forwardRatios({}, nullptr), std::vector<double>(6, 0));
    const MechanicalProfile nineGears = profileOf({{"gears", 9}});
    EXPECT_EQ(forwardRatios({}, &nineGears).size(), 6u);  // at most six
    EXPECT_EQ(reverseRatio(&box), -3.1);
    EXPECT_EQ(reverseRatio(nullptr), -3.5);
    EXPECT_EQ(finalDrive(3.7, &box), 3.7);
    EXPECT_EQ(finalDrive(std::nullopt, &box), 4.1);
    EXPECT_EQ(finalDrive(std::nullopt, nullptr), 1);
}

TEST(DrivetrainSetup, DriveSharesByWheelOrDriveType) {
    // Each row gives the wheel drive values, the drive type, the front share, the default front
    // share and the expected shares. In the second row every value is 0 or negative, so the DT_FWD
    // type decides.
    const struct {
        std::optional<Corners> wheels;
        const char* type;
        std::optional<double> front, defaultFront;
        Corners shares;
    } cases[] = {
        {Corners{1, 1, 2, -4}, "DT_FWD", {}, {}, {0.25, 0.25, 0.5, 0}},
        {Corners{0, 0, 0, -1}, "DT_FWD", {}, {}, {0.5, 0.5, 0, 0}},
        {{}, "1", {}, {}, {0.5, 0.5, 0, 0}},
        {{}, "DT_RWD", {}, {}, {0, 0, 0.5, 0.5}},
        {{}, "", {}, {}, {0, 0, 0.5, 0.5}},
        {{}, "DT_AWD", 0.4, 0.9, {0.2, 0.2, 0.3, 0.3}},
        {{}, "DT_4WD", {}, 0.3, {0.15, 0.15, 0.35, 0.35}},
        {{}, "3", {}, {}, {0.25, 0.25, 0.25, 0.25}},
        {{}, "DT_AWD", 1.7, {}, {0.5, 0.5, 0, 0}},
    };
    for (const auto& c : cases) {
        const Corners shares = driveShares(c.wheels, c.type, c.front, c.defaultFront);
        // The shares come from division, so they are compared within a tolerance rather than
        // exactly.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(shares[i], c.shares[i], 1e-12) << c.type << " " << i;
    }
}

TEST(DrivetrainSetup, IdleLimitAndDisplacement) {
    // The block has no stroke, so displacement depends on the crank profile passed alongside it.
    const MechanicalProfile block = profileOf({{"rpm_idle", 850}, {"RPM_limit", 6800}, {"bore", 82.5}, {"cylinders", 4}});
    const MechanicalProfile crank = profileOf({{"stroke", 88}});
    EXPECT_EQ(idleRpm(std::nullopt, &block), 850);
    EXPECT_EQ(idleRpm(700, &block), 700);
    EXPECT_EQ(idleRpm(std::nullopt, nullptr), 900);
    EXPECT_EQ(revLimit(std::nullopt, &block), 6800);
    EXPECT_EQ(revLimit(std::nullopt, nullptr), 6500);
    // The expected value is written in metres, which shows the conversion from millimetres: about
    // 0.00188 m³.
    EXPECT_NEAR(engineDisplacement(&block, &crank), M_PI / 4 * 0.0825 * 0.0825 * 0.088 * 4, 1e-15);
    // A null crank leaves the stroke missing, so displacement falls back to 0 even though the
    // block is complete.
    EXPECT_EQ(engineDisplacement(&block, nullptr), 0);
}

}  // namespace
}  // namespace velk::vehicle

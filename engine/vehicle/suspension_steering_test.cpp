#include "engine/vehicle/suspension_steering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velk::vehicle {
namespace {

TEST(Ackermann, InnerWheelTurnsMoreThanOuterAndBothAimAtOneCentre) {
    const double length = 2.6;  // wheelbase
    const double track = 0.75;  // half track
    for (double steer : {0.05, 0.2, 0.45, -0.05, -0.3}) {
        const double left = ackermannAngle(steer, -track, length, 1);
        const double right = ackermannAngle(steer, track, length, 1);
        // Independently: the turning centre lies at x = −R, R = L / tan θ
        // (left of the car for θ > 0); each wheel's angle is atan(L / its
        // signed distance from the centre).
        const double radius = length / std::tan(steer);
        EXPECT_NEAR(left, std::atan(length / (radius - track)), 1e-12) << steer;
        EXPECT_NEAR(right, std::atan(length / (radius + track)), 1e-12) << steer;
        // The wheel on the inside of the turn steers more.
        const double inner = steer > 0 ? left : right;
        const double outer = steer > 0 ? right : left;
        EXPECT_GT(std::fabs(inner), std::fabs(outer)) << steer;
        EXPECT_EQ(std::signbit(left), std::signbit(steer));
    }
    EXPECT_EQ(ackermannAngle(0.0, -track, length, 1), 0.0);
    EXPECT_EQ(ackermannAngle(5e-8, -track, 0.0, 1), 0.0);
    EXPECT_EQ(ackermannAngle(0.3, -track, length, 0), 0.0);
    EXPECT_DOUBLE_EQ(ackermannAngle(0.3, -track, 0.0, 0.5), 0.15);
    EXPECT_DOUBLE_EQ(ackermannAngle(-0.3, track, 0.0, -1), 0.3);
}

TEST(Steering, RateDependsOnAidSpeedAndDirection) {
    const double dt = 0.1;
    struct Case { double current, target, speed, aid; SteeringKind kind; double expected; };
    const double c30 = std::max(0.2, 2 / (1 + 4.0));  // at 30 m/s
    for (Case c : std::vector<Case>{
             {0, 0.6, 0, 0, SteeringKind::Analog, 0.2},                         // rate 2
             {0, 0.6, 30, 1, SteeringKind::Analog, 0.2},                        // analog ignores the aid
             {0, 0.6, 30, 1, SteeringKind::Digital, c30 * dt},                  // full aid at speed
             {0, 0.6, 30, 0.5, SteeringKind::Digital, (2 + (c30 - 2) * 0.5) * dt},
             {0.4, 0.0, 30, 1, SteeringKind::Digital, 0.2},                     // returning: rate 2
             {0.4, -0.6, 30, 1, SteeringKind::Digital, 0.2},                    // reversing: rate 2
             {0.5, 0.55, 0, 0, SteeringKind::Analog, 0.55}}) {                  // reaches the target
        EXPECT_NEAR(steeringStep(c.current, c.target, c.speed, c.aid, c.kind, dt), c.expected, 1e-12)
            << c.current << " -> " << c.target << " at " << c.speed;
    }
}

TEST(AntiLock, LimitsTheBrakedWheelToEightyFivePercentOfRolling) {
    const double r = 0.3;
    const double rolling = 20 / r;
    const double floor = 0.85 * 20 / r;
    // Full aid: a locking wheel is held at the floor.
    EXPECT_NEAR(antiLockBraking(rolling, 0, 20, r, 1), floor, 1e-12);
    // Half aid gives back half the excess.
    EXPECT_NEAR(antiLockBraking(rolling, 10, 20, r, 0.5), 10 + (floor - 10) * 0.5, 1e-12);
    // Reversing: the same, mirrored.
    EXPECT_NEAR(antiLockBraking(-rolling, 0, -20, r, 1), -floor, 1e-12);
    // No aid, too slow, or a wheel turning against the travel: untouched.
    EXPECT_EQ(antiLockBraking(rolling, 5, 20, r, 0), 5.0);
    EXPECT_EQ(antiLockBraking(2.9 / r, 0, 2.9, r, 1), 0.0);
    EXPECT_EQ(antiLockBraking(-rolling, 0, 20, r, 1), 0.0);
    // A gentle brake above the floor is untouched.
    EXPECT_EQ(antiLockBraking(rolling, 0.95 * rolling, 20, r, 1), 0.95 * rolling);
}

}  // namespace
}  // namespace velk::vehicle

// The wheel record a car's scripts fill through WheelRef: drive and brake
// shares, spring and damper, suspension lengths, geometry and the tyre's
// coefficients. One per wheel (0 front left, 1 front right, 2 rear left,
// 3 rear right); the physics step reads it where a car has one.
#pragma once

#include <array>
#include <vector>

#include "engine/vehicle/part_config.h"

namespace velk::vehicle {

// The tyre coefficients as the native curve reads them with load Fz:
// 0 shape C; 1, 2 friction D = c1 Fz + c2; 3, 4, 5 stiffness
// BCD = (c3 Fz + c4) e^(−c5 Fz); 6, 7, 8 curvature E = c6 Fz² + c7 Fz + c8;
// 9, 10 horizontal shift c9 Fz + c10; 11 maximum load; 12 longitudinal
// friction factor; 13 unused; 14 load smoothing; 15, 16 load-sensitivity
// reference of the stiffness (used when 16 > 0).
using TyreCoefficients = std::array<double, 17>;
inline constexpr TyreCoefficients kDefaultTyreCoefficients = {
    1.4, 0, 1.49, 0, 15.2, 0, 0, 0, -1, 0, 0, 8000, 1, 0.015, 0.4, 0, 0};

// Coefficient indices that have a named mirror in the record.
enum TyreCoefficient : int {
    kTyreSliction = 0,
    kTyreFriction = 2,
    kTyreStiffness = 4,
    kTyreMaxLoad = 11,
    kTyreFrictionX = 12,
    kTyreLoadSmooth = 14,
};

struct WheelRecord {
    int oppositeWheel = -1;  // the wheel on the same axle; −1 when none is given
    double drive = 0, brake = 0, handBrake = 0;
    double force = 0;                       // spring rate, N/m
    double bumpDamping = 0, reboundDamping = 0;
    double restLength = 0, minLength = 0, maxLength = 0;  // 0: the CFG spring's
    double steer = 0;
    Vec3 position{};
    Vec3 orientation{};                     // yaw, pitch, roll
    std::vector<double> arm;                // 7 numbers when set
    std::vector<double> hub;                // 10 numbers when set
    std::array<double, 6> instantCenter{};
    TyreCoefficients pacejka = kDefaultTyreCoefficients;
    // Named mirrors of coefficients 0, 2, 4, 11, 12, 14.
    double sliction = 1.4, friction = 1.49, stiffness = 15.2, maxLoad = 8000, frictionX = 1, loadSmooth = 0.4;
    double radius = 0.32, width = 0.205;
    double rollResistance = 0, bearing = 0;
    Vec3 contactPatch{};

    // Sets coefficient i (0..16; others are ignored) and its named mirror.
    void setCoefficient(int index, double value);
    // Sets a named field and its coefficient.
    void setNamed(TyreCoefficient which, double value);
};

}  // namespace velk::vehicle

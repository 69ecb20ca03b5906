/*
 * Builds one fixed design: a 1200 kg box body on four 0.3 m wheels with a 1.56 m track and a 2.6 m
 * wheelbase. Only the front wheels steer, and the rears get 0.6 of the brake share. With
 * StockDrive::Drivetrain it adds a five-speed automatic driving the rear wheels, fed by a torque
 * curve built once.
 */
#include "engine/vehicle/vehicle_sim_stock.h"

#include <cmath>

namespace velk::vehicle {
namespace {

// A two-litre engine's torque: 150 N·m off idle, 215 N·m at 4500 rpm, down
// to 170 N·m at the 7000 rpm end of the table.
const DynoCurve& stockEngineCurve() {
    // The curve is built on the first call only, and the static outlives every design, which
    // matters because setup.curve keeps a pointer to it.
    static const DynoCurve curve = [] {
        DynoCurve c;
        c.rpmStep = 100;
        c.requestedStep = 100;
        c.maximumRpm = 7000;
        // That gives 71 entries, 0 to 7000 rpm in 100 rpm steps, matching rpmStep.
        for (int i = 0; i <= 70; ++i) {
            const double rpm = i * 100.0;
            const double x = (rpm - 4500) / 3500;
            // At 4500 rpm x is 0, giving the 215 N·m peak; the 0 rpm entry is forced to zero.
            const double torque = i == 0 ? 0 : 215 - 65 * x * x;
            c.torque.push_back(static_cast<float>(torque));
            // Power is torque times angular speed, rpm·π/30: at 4500 rpm, 215 × 471.2 ≈ 101 kW.
            c.watts.push_back(static_cast<float>(torque * rpm * 3.14159265358979 / 30));
        }
        c.displacement = 0.002f;
        c.maxTorque = 215;
        c.torqueRpm = 4500;
        return c;
    }();
    return curve;
}

}  // namespace

VehicleDesign stockCarDesign(StockDrive drive) {
    VehicleDesign design;
    design.body.mass = 1200;
    design.body.boundsMin = {-0.9, 0.18, -2.1};
    design.body.boundsMax = {0.9, 1.35, 2.1};
    design.body.center = {0, 0.45, -0.1};
    constexpr double kHalfTrack = 0.78;
    constexpr double kAxle = 1.3;
    constexpr double kRadius = 0.3;
    // The corners go front-left, front-right, rear-left, rear-right, with the front axle at −Z
    // because the car's forward is −Z.
    const Vec3 centres[4] = {{-kHalfTrack, kRadius, -kAxle}, {kHalfTrack, kRadius, -kAxle},
                             {-kHalfTrack, kRadius, kAxle}, {kHalfTrack, kRadius, kAxle}};
    for (int i = 0; i < 4; ++i) {
        CornerDesign corner;
        corner.center = centres[i];
        corner.radius = kRadius;
        corner.steering = i < 2 ? 1 : 0;
        corner.brake = i < 2 ? 1 : 0.6;
        corner.wheelMass = 18;
        design.corners.push_back(corner);
    }
    // Set to the wheelbase, 2 × 1.3 = 2.6 m.
    design.ackermannLength = 2 * kAxle;
    design.swayForce = {12000, 8000};
    design.swayDamping = {600, 400};
    if (drive == StockDrive::Drivetrain) {
        DrivetrainSetup setup;
        setup.ratios = {3.4, 2.1, 1.45, 1.1, 0.87};
        setup.finalDrive = 3.9;
        // Only the rear corners, indices 2 and 3, receive drive torque, split equally.
        setup.driveShares = {0, 0, 0.5, 0.5};
        setup.wheelRadius = {kRadius, kRadius, kRadius, kRadius};
        setup.displacement = 0.002;
        setup.curve = &stockEngineCurve();
        setup.engineInertia = 0.15;
        setup.manualTransmission = false;
        design.drivetrain = setup;
    }
    return design;
}

}  // namespace velk::vehicle

// One driven car: a rigid body on four suspension corners with tyres,
// stepped by a fixed clock. Each tick releases failed wheels, runs the
// drivetrain, the suspension and tyre forces of every corner, anti-roll,
// integrates the body, resolves the body's contacts with the ground, holds
// the body on its bump stops, and updates sleep.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/result.h"
#include "engine/vehicle/drivetrain.h"
#include "engine/vehicle/rigid_body.h"
#include "engine/vehicle/sim_clock.h"
#include "engine/vehicle/tyre_models.h"
#include "engine/vehicle/vehicle_ground.h"
#include "engine/vehicle/wheel_record.h"

namespace velk::vehicle {

// What the assembly gives one suspension corner.
struct CornerDesign {
    Vec3 center{};                        // the wheel slot's position, car frame
    double rest = 0.29, bump = 0.1, droop = 0.05;  // the CFG spring triple
    std::optional<double> radius;         // the CFG wheel radius
    double steering = 0;                  // the CFG wheel's steering factor
    double brake = 1;                     // share of the brake torque
    std::optional<double> springRate;     // N/m from the mechanics, else derived from the mass
    std::optional<double> damperRate;     // N·s/m from the mechanics, else critical-ish
    std::optional<WheelRecord> wheel;     // the scripts' wheel record, when there is one
    double wheelMass = 0;                 // the mass that leaves with a detached wheel
};

// What the assembly gives the whole car.
struct VehicleDesign {
    RigidBox body;
    std::vector<CornerDesign> corners;      // front left, front right, rear left, rear right
    double maxSteer = 0.6;
    double ackermannLength = 0;
    std::array<double, 2> swayForce{};    // front, rear (N/m)
    std::array<double, 2> swayDamping{};
    std::optional<DrivetrainSetup> drivetrain;  // none: the simple force model drives the car
    TyreModelSettings tyres;
    double enginePowerFactor = 50;        // the sixth `enginepower` value
    std::array<double, 2> brakePower{1000, 2000};
    DriverAids aids;
    bool sleepWhenResting = true;
};

// The state of one corner, as the physics, the skid marks and the audio read it.
struct CornerState {
    Vec3 hardpoint{};
    Vec3 down{0, -1, 0};
    double rest = 0, bump = 0, droop = 0, radius = 0;
    double length = 0;
    double omega = 0;         // rad/s
    double spin = 0;          // rad
    double slip = 0;
    double slipSpeed = 0;
    double lateralSpeed = 0;
    double groundSpeed = 0;
    bool contact = false;
    double force = 0;         // suspension force along the ground normal, N
    Vec3 contactPoint{};
    Vec3 contactNormal{0, 1, 0};
    Vec3 forward{0, 0, -1};
    SurfaceKind surface = SurfaceKind::Road;
    SlipState nativeSlip;
    double steerAngle = 0;    // the Ackermann angle this tick
    double condition = 1;     // the wheel part
    double mountCondition = 1;
    double strutHealth = 1;
    bool attached = true;
    std::optional<Vec3> support;  // where the ground last held the wheel (x, height, z)
};

// A wheel that came off: it flies on with the body's point velocity.
struct LooseWheel {
    int corner = 0;
    Vec3 position{};
    Vec3 velocity{};
};

struct VehicleControls {
    VehicleInput drive;        // throttle, brakes, gears, steer (−1..1, positive left)
};

class VehicleSim {
public:
    // Four corners are required ("3D prototype requires four configured
    // wheels"), each with a positive radius ("3D suspension needs CFG wheel
    // radii"); the mass and box must be positive and finite ("Invalid vehicle
    // mass"); the frequency a multiple of 60 Hz.
    static Result<std::unique_ptr<VehicleSim>> create(VehicleDesign design, VehicleGround& ground,
                                                      double hertz = kCarPhysicsHz);

    // Runs the ticks the elapsed time is worth (at most the clock's cap; a gap
    // longer than a second counts as one second). Non-finite input:
    // "Finite vehicle input required".
    Result<ClockSteps> advance(double seconds, const VehicleInput& input);
    // One tick of the clock's dt (the shared clock calls this).
    Result<void> tick(const VehicleInput& input);

    // Back to the spawn point with a forward speed (m/s), everything repaired.
    void reset(double speed = 0);
    // A new spawn point (the car-frame origin) and heading, then reset.
    void placeAt(const Vec3& position, double yaw);
    // Lets the car sink onto its springs at the spawn point, then stops it.
    Result<void> settleSpawn();

    void wake();
    void sleep();
    bool sleeping() const { return sleeping_; }
    void applyImpulse(const Vec3& impulse, const Vec3& point);

    // Damage that the panels or scripts deal: a strut at 0 health drops its wheel on the next tick.
    void setStrutHealth(int corner, double health);
    void setMountCondition(int corner, double condition);

    const RigidBody& body() const { return body_; }
    RigidBody& body() { return body_; }
    const VehicleDesign& design() const { return design_; }
    const std::array<CornerState, 4>& corners() const { return corners_; }
    const std::vector<LooseWheel>& looseWheels() const { return loose_; }
    const Drivetrain* drivetrain() const { return drivetrain_.get(); }
    const FixedClock& clock() const { return clock_; }
    double physicsDt() const { return clock_.dt(); }
    double simulationTime() const { return simulationTime_; }
    double steering() const { return steering_; }
    // Speed along the car's forward direction, m/s.
    double forwardSpeed() const;
    // Kinetic and potential energy of the body (J), for checks that nothing adds energy.
    double bodyEnergy() const;
    // A 64-bit digest of the whole simulated state, bit for bit.
    std::uint64_t stateHash() const;
    // The car body as an oriented box in the world.
    OrientedBox bodyBox() const;
    // Wakes on a contact with another car.
    void vehicleContact(const Vec3& impulse, const Vec3& point);

private:
    VehicleSim(VehicleDesign design, VehicleGround& ground, FixedClock clock);
    void resetCorners();
    void releaseFailedWheels();
    Result<void> cornerStep(int i, double dt, const VehicleInput& input, double driveTorque, double brake,
                            bool mechanics);
    void moveLooseWheels(double dt);
    void antiRoll();
    void bodyContacts(double dt);
    void bumpStops();
    void updateSleep(double dt);
    double springRate(int i) const;
    double damperRate(int i) const;

    VehicleDesign design_;
    VehicleGround* ground_;
    FixedClock clock_;
    RigidBody body_;
    std::array<CornerState, 4> corners_{};
    std::vector<LooseWheel> loose_;
    std::unique_ptr<Drivetrain> drivetrain_;
    Vec3 spawnPosition_{};
    double spawnYaw_ = 0;
    double steering_ = 0;
    double simulationTime_ = 0;
    double stillTime_ = 0;
    bool sleeping_ = false;
    bool settling_ = false;
};

}  // namespace velk::vehicle

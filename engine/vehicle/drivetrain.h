// The drivetrain: engine speed, starter and stalling, the clutch, manual and
// automatic gears, boost, driver aids and engine temperature, turned into a
// torque at each wheel once per physics tick. A pure step over plain
// records: the assembly fills the setup, the physics step calls advance().
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/result.h"
#include "engine/vehicle/dyno.h"

namespace velk::vehicle {

using Corners = std::array<double, 4>;  // front left, front right, rear left, rear right

// A turbocharger or supercharger among the engine parts.
struct BoostSource {
    double maxPressure = 0;                 // P_turbo_max
    std::optional<double> wastePressure;    // P_turbo_waste
    std::optional<double> optimumRpm;       // rpm_turbo_opt
    std::optional<double> rangeRpm;         // rpm_turbo_range
    double health = 1;
    bool turbocharger = true;               // else a supercharger (answers faster)
};

// What the assembled car gives the drivetrain.
struct DrivetrainSetup {
    double idleRpm = 900;          // engine_rpm_idle, else the block's rpm_idle
    double revLimit = 6500;        // RPM_limit of the chassis, else the block's
    double blockRevLimit = 6500;   // the block's RPM_limit, for the fallback torque shape
    std::vector<double> ratios;    // forward gears, first gear first
    double reverseRatio = -3.5;
    double finalDrive = 1;
    Corners driveShares{0, 0, 0.5, 0.5};
    Corners wheelRadius{0.3, 0.3, 0.3, 0.3};
    double displacement = 0;       // m³, for the fallback torque shape
    const DynoCurve* curve = nullptr;  // the engine's dyno; none: the fallback shape
    double starterTorque = 40;
    double engineInertia = 0;      // engine_inertia, else the crank's inertia
    double engineMass = 100;
    bool scriptDrivetrain = true;  // the engine heats up only under a script drivetrain
    std::array<double, 3> cooling{10, 50, 0.01};
    double power = 1;              // minimum health of block, crank, head, transmission, clutch and fuel
    double clutchHealth = 1;
    std::vector<BoostSource> boost;
    bool manualTransmission = false;  // TT_MANUAL or TT_SEMIAUTO
};

struct DriverAids {
    double brake = 1, steer = 1, clutch = 0, acceleration = 0, abs = 1;
};

enum class ThrottleMode : std::uint8_t { Directional, Pedal };

// The driver's controls for one tick.
struct VehicleInput {
    double throttle = 0;  // −1..1
    ThrottleMode throttleMode = ThrottleMode::Directional;
    double steer = 0;
    bool brake = false;
    std::optional<double> brakeAxis;
    double handbrakeAxis = 0;
    bool clutch = false;
    bool transmissionLocked = false;
    bool gearUp = false, gearDown = false, neutral = false, start = false;
};

struct DrivetrainState {
    double rpm = 0;
    double previousRpm = 0;
    double temperature = 20;
    int gear = 0;  // −1 reverse, 0 neutral, 1..n
    double power = 0;
    double boost = 0;
    bool running = false;
    bool starting = false;
    bool manual = false;
    double shiftTimer = 0;
    bool shiftReconnecting = false;
    double shiftGrip = 1;
    double starterRequestSeconds = 0;
    bool upHeld = false, downHeld = false, neutralHeld = false, startHeld = false;
    DriverAids helping;
    bool launchActive = false;
    double launchFactor = 1;
    double launchThrottleFactor = 1;
};

struct DrivetrainOutput {
    Corners torque{};             // N·m at each wheel
    bool directionBrake = false;  // the throttle asks against the gear: the physics brakes instead
};

// The wheels as the physics step sees them this tick.
struct WheelMotion {
    Corners omega{};        // rad/s of each wheel
    Corners groundOmega{};  // rad/s the ground speed would turn each wheel at
    double speed = 0;       // m/s of the car
    std::array<bool, 4> contact{true, true, true, true};
};

class Drivetrain {
public:
    explicit Drivetrain(DrivetrainSetup setup);

    const DrivetrainSetup& setup() const { return setup_; }
    const DrivetrainState& state() const { return state_; }
    DrivetrainState& state() { return state_; }

    // Running at idle in neutral, cool, no shift, no boost.
    void reset();
    // Idle 150 to 2500 and rev limit 3000 to 12000, else "Engine tuning
    // outside original Block.java slider range".
    Result<void> setTuning(double idleRpm, double revLimit);

    // The engine's torque at the flywheel: the dyno curve, or the fallback
    // shape from the displacement; "Invalid engine RPM" for negative or
    // non-finite rpm.
    Result<double> flywheelTorque(double rpm) const;

    // One tick of dt seconds (0 < dt ≤ 0.1), else "Invalid drivetrain step".
    Result<DrivetrainOutput> advance(double dt, const VehicleInput& input, const WheelMotion& wheels);

    // The torque multiplier the engine-to-wheel path applies at a speed
    // (3.6 up to 100 km/h, falling to 0.82 from 145 km/h).
    static double speedMultiplier(double speedMetresPerSecond);

private:
    int forwardGears() const;
    double gearRatio(int gear) const;
    void stepGears(const VehicleInput& input, double dt);
    void automaticGearbox(const VehicleInput& input, double a, double c, double w, double b);
    double launchThrottle(const VehicleInput& input, const WheelMotion& wheels, double c, double dt);
    void stepBoost(double dt);
    void stepTemperature(double flywheel, double effectiveThrottle, double speed, double dt);

    DrivetrainSetup setup_;
    DrivetrainState state_;
};

}  // namespace velk::vehicle

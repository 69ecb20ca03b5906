#include "engine/vehicle/drivetrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace velk::vehicle {
namespace {

constexpr double kDt = 1.0 / 120;

// A 1.9 litre rear-wheel-drive car with a five-speed box and no dyno: the
// fallback torque shape drives it.
DrivetrainSetup sedan() {
    DrivetrainSetup setup;
    setup.ratios = {3.5, 2.1, 1.4, 1.0, 0.8};
    setup.finalDrive = 3.9;
    setup.displacement = 0.0019;
    setup.idleRpm = 900;
    setup.revLimit = 6500;
    return setup;
}

// Wheels turning with the ground at a speed (m/s), radius 0.3 m.
WheelMotion rolling(double speed) {
    WheelMotion wheels;
    wheels.speed = speed;
    wheels.omega.fill(speed / 0.3);
    wheels.groundOmega.fill(speed / 0.3);
    return wheels;
}

// Runs ticks until `until` simulated seconds, with the input and wheels a
// function of time gives, and calls `each` after every tick.
void drive(Drivetrain& drivetrain, double until, const std::function<VehicleInput(double)>& input,
           const std::function<WheelMotion(double)>& wheels,
           const std::function<void(double, const DrivetrainOutput&)>& each = {}) {
    for (double t = kDt; t <= until + 1e-9; t += kDt) {
        const auto out = drivetrain.advance(kDt, input(t), wheels(t));
        ASSERT_TRUE(out.has_value()) << out.error().message();
        if (each) each(t, *out);
    }
}

TEST(Drivetrain, StarterTurnsTheEngineUntilItRuns) {
    Drivetrain drivetrain(sedan());
    drivetrain.state().running = false;
    drivetrain.state().rpm = 0;
    const auto key = [](double t) {
        VehicleInput input;
        input.start = t < 0.05;  // one press
        return input;
    };
    // A table over time: starting while the starter turns the engine, then running at idle.
    struct Row {
        double time;
        bool running, starting;
        double minRpm, maxRpm;
    };
    const Row rows[] = {
        {0.1, false, true, 50, 300},
        {0.4, false, true, 250, 600},
        {1.0, true, false, 500, 1100},
        {3.0, true, false, 800, 1000},
    };
    double clock = 0;
    for (const Row& row : rows) {
        drive(drivetrain, row.time - clock, [&](double t) { return key(clock + t); }, [](double) { return rolling(0); });
        clock = row.time;
        const DrivetrainState& s = drivetrain.state();
        EXPECT_EQ(s.running, row.running) << row.time;
        EXPECT_EQ(s.starting, row.starting) << row.time;
        EXPECT_GE(s.rpm, row.minRpm) << row.time;
        EXPECT_LE(s.rpm, row.maxRpm) << row.time;
    }
    EXPECT_EQ(drivetrain.state().starterRequestSeconds, 0);
    // Idling does no work and keeps the engine at 20 degrees; revving it
    // warms it (under a script drivetrain).
    EXPECT_EQ(drivetrain.state().temperature, 20);
    VehicleInput rev;
    rev.throttle = 1;
    drive(drivetrain, 2, [&](double) { return rev; }, [](double) { return rolling(0); });
    EXPECT_GT(drivetrain.state().temperature, 20.1);
}

TEST(Drivetrain, ManualStallsAgainstHeldWheelsAndPushStarts) {
    DrivetrainSetup setup = sedan();
    setup.manualTransmission = true;
    Drivetrain drivetrain(setup);
    drivetrain.state().gear = 1;
    // Clutch engaged, no throttle, wheels held still: the engine stalls.
    double stalledAt = -1;
    drive(drivetrain, 2, [](double) { return VehicleInput{}; }, [](double) { return rolling(0); },
          [&](double t, const DrivetrainOutput&) {
              if (stalledAt < 0 && !drivetrain.state().running) stalledAt = t;
          });
    EXPECT_GT(stalledAt, 0);
    EXPECT_LT(stalledAt, 1);
    EXPECT_FALSE(drivetrain.state().running);
    // Rolling at 30 km/h in first gear with throttle: the wheels turn the
    // engine past the start speed and it runs again.
    VehicleInput push;
    push.throttle = 0.3;
    drive(drivetrain, 1, [&](double) { return push; }, [](double) { return rolling(30 / 3.6); });
    EXPECT_TRUE(drivetrain.state().running);
}

TEST(Drivetrain, ClutchPedalAndShiftsCutTheDrive) {
    DrivetrainSetup setup = sedan();
    setup.manualTransmission = true;
    Drivetrain drivetrain(setup);
    drivetrain.state().gear = 1;
    drivetrain.state().rpm = 3000;
    VehicleInput input;
    input.throttle = 1;
    input.clutch = true;
    auto out = drivetrain.advance(kDt, input, rolling(5)).value();
    for (double torque : out.torque) EXPECT_EQ(torque, 0);
    input.clutch = false;
    out = drivetrain.advance(kDt, input, rolling(5)).value();
    EXPECT_EQ(out.torque[0], 0);  // rear drive
    EXPECT_GT(out.torque[2], 0);
    EXPECT_EQ(out.torque[2], out.torque[3]);

    // An up-shift edge: the next gear, a 0.22 s pause without drive, then
    // the grip returns over 0.3 s.
    input.gearUp = true;
    out = drivetrain.advance(kDt, input, rolling(5)).value();
    EXPECT_EQ(drivetrain.state().gear, 2);
    EXPECT_NEAR(drivetrain.state().shiftTimer, 0.22, 1e-12);
    EXPECT_TRUE(drivetrain.state().shiftReconnecting);
    EXPECT_EQ(out.torque[2], 0);
    // Holding the lever is no new edge.
    drive(drivetrain, 0.3, [&](double) { return input; }, [](double) { return rolling(5); });
    EXPECT_EQ(drivetrain.state().gear, 2);
    EXPECT_EQ(drivetrain.state().shiftTimer, 0);
    EXPECT_GT(drivetrain.state().shiftGrip, 0);
    input.gearUp = false;
    input.gearDown = true;
    (void)drivetrain.advance(kDt, input, rolling(5)).value();
    EXPECT_EQ(drivetrain.state().gear, 1);
    // Neutral at once, whatever the timer.
    input.gearDown = false;
    input.neutral = true;
    (void)drivetrain.advance(kDt, input, rolling(5)).value();
    EXPECT_EQ(drivetrain.state().gear, 0);
    EXPECT_EQ(drivetrain.state().shiftTimer, 0);
    EXPECT_EQ(drivetrain.state().shiftGrip, 1);
}

TEST(Drivetrain, AutomaticChoosesGears) {
    Drivetrain drivetrain(sedan());
    ASSERT_FALSE(drivetrain.state().manual);
    VehicleInput input;
    input.throttle = 0.5;
    (void)drivetrain.advance(kDt, input, rolling(0)).value();
    EXPECT_EQ(drivetrain.state().gear, 1);
    EXPECT_FALSE(drivetrain.state().manual);  // leaving neutral is no manual choice

    // High rpm at a matching road speed: up; low rpm at low speed: down.
    const struct {
        int gear;
        double rpm, speed;
        int expected;
    } cases[] = {
        {1, 6000, 0.3 * 6000 * M_PI / 30 / (3.5 * 3.9), 2},   // 0.92 d in first at matching speed
        {1, 6000, 3, 1},                                       // wheels spinning: the ground is slow
        {3, 1200, 0.3 * 1200 * M_PI / 30 / (1.4 * 3.9), 2},   // lugging in third
        {3, 3000, 0.3 * 3000 * M_PI / 30 / (1.4 * 3.9), 3},
        {5, 6200, 0.3 * 6200 * M_PI / 30 / (0.8 * 3.9), 5},   // no gear above fifth
    };
    for (const auto& c : cases) {
        drivetrain.reset();
        drivetrain.state().gear = c.gear;
        drivetrain.state().rpm = c.rpm;
        (void)drivetrain.advance(kDt, input, rolling(c.speed)).value();
        EXPECT_EQ(drivetrain.state().gear, c.expected) << c.gear << " at " << c.rpm;
    }

    // Directional throttle backwards at a standstill selects reverse; the
    // pedal mode never does.
    VehicleInput back;
    back.throttle = -0.6;
    drivetrain.reset();
    drivetrain.state().gear = 1;
    const auto out = drivetrain.advance(kDt, back, rolling(0)).value();
    EXPECT_EQ(drivetrain.state().gear, -1);
    EXPECT_FALSE(out.directionBrake);
    back.throttleMode = ThrottleMode::Pedal;
    drivetrain.reset();
    drivetrain.state().gear = 1;
    (void)drivetrain.advance(kDt, back, rolling(0)).value();
    EXPECT_EQ(drivetrain.state().gear, 1);
    // Moving forward, backwards throttle brakes instead.
    back.throttleMode = ThrottleMode::Directional;
    drivetrain.reset();
    drivetrain.state().gear = 2;
    EXPECT_TRUE(drivetrain.advance(kDt, back, rolling(10)).value().directionBrake);

    // Shifting out of a gear by hand makes the automatic manual.
    VehicleInput up;
    up.gearUp = true;
    drivetrain.reset();
    (void)drivetrain.advance(kDt, up, rolling(0)).value();
    EXPECT_EQ(drivetrain.state().gear, 1);
    EXPECT_FALSE(drivetrain.state().manual);
    drivetrain.state().shiftTimer = 0;
    drivetrain.state().upHeld = false;
    (void)drivetrain.advance(kDt, up, rolling(5)).value();
    EXPECT_EQ(drivetrain.state().gear, 2);
    EXPECT_TRUE(drivetrain.state().manual);
}

TEST(Drivetrain, TorqueMultiplierBySpeed) {
    const struct {
        double kmh, multiplier;
    } cases[] = {{0, 3.6}, {100, 3.6}, {122.5, 0.82 + 2.78 * 0.5}, {145, 0.82}, {250, 0.82}, {-100, 3.6}};
    for (const auto& c : cases) EXPECT_NEAR(Drivetrain::speedMultiplier(c.kmh / 3.6), c.multiplier, 1e-12) << c.kmh;
}

TEST(Drivetrain, FallbackTorqueShapeWithoutADyno) {
    Drivetrain drivetrain(sedan());
    const double peak = 0.0019 * 900000 / (4 * M_PI);
    EXPECT_NEAR(drivetrain.flywheelTorque(0.58 * 6500).value(), peak, 1e-9);
    const double x = (1000 - 0.58 * 6500) / (0.58 * 6500);
    EXPECT_NEAR(drivetrain.flywheelTorque(1000).value(), peak * (1 - 0.55 * x * x), 1e-9);
    EXPECT_NEAR(drivetrain.flywheelTorque(20000).value(), peak * 0.2, 1e-9);
    EXPECT_EQ(drivetrain.flywheelTorque(-1).error().message(), "Invalid engine RPM");
    EXPECT_EQ(drivetrain.flywheelTorque(NAN).error().message(), "Invalid engine RPM");
    drivetrain.state().boost = 0.5;
    EXPECT_NEAR(drivetrain.flywheelTorque(0.58 * 6500).value(), peak * 1.5, 1e-9);

    // No limiter cut without a dyno: full throttle in neutral revs up to the
    // limit, where the engine stops producing.
    drivetrain.state().boost = 0;
    VehicleInput input;
    input.throttle = 1;
    input.neutral = true;
    drive(drivetrain, 3, [&](double) { return input; }, [](double) { return rolling(0); });
    EXPECT_NEAR(drivetrain.state().rpm, 6500, 50);
}

TEST(Drivetrain, DynoCurveDrivesThroughTheClutchAndTheLimiterCuts) {
    DynoInputs engine;
    engine.maxRPM = 8000;
    DynoState dynoState;
    const DynoCurve curve = calcDyno(engine, 80, dynoState).value();
    DrivetrainSetup setup = sedan();
    setup.curve = &curve;
    setup.manualTransmission = true;
    Drivetrain drivetrain(setup);
    EXPECT_EQ(drivetrain.flywheelTorque(3000).value(), sampleTorque(curve, 3000));
    drivetrain.state().gear = 2;
    drivetrain.state().rpm = 3000;
    VehicleInput input;
    input.throttle = 1;
    const double wheelOmega = 3000 * M_PI / 30 / (2.1 * 3.9);
    const auto out = drivetrain.advance(kDt, input, rolling(wheelOmega * 0.3)).value();
    EXPECT_GT(out.torque[2], 0);
    EXPECT_EQ(out.torque[0], 0);

    // In neutral at full throttle the limiter holds the engine near the limit.
    input.neutral = true;
    double highest = 0;
    drive(drivetrain, 3, [&](double) { return input; }, [](double) { return rolling(0); },
          [&](double, const DrivetrainOutput&) { highest = std::max(highest, drivetrain.state().rpm); });
    EXPECT_LT(highest, 6500 * 1.05);
    EXPECT_GT(drivetrain.state().rpm, 5500);
}

TEST(Drivetrain, WithoutPowerNothingTurns) {
    DrivetrainSetup setup = sedan();
    setup.power = 0;  // no fuel part
    Drivetrain drivetrain(setup);
    drivetrain.state().running = false;
    drivetrain.state().rpm = 0;
    VehicleInput input;
    input.start = true;
    input.throttle = 1;
    drivetrain.state().gear = 1;
    drive(drivetrain, 1, [&](double) { return input; }, [](double) { return rolling(2); },
          [](double, const DrivetrainOutput& out) {
              for (double torque : out.torque) EXPECT_EQ(torque, 0);
          });
    EXPECT_FALSE(drivetrain.state().starting);
    EXPECT_FALSE(drivetrain.state().running);
    EXPECT_EQ(drivetrain.state().rpm, 0);
}

TEST(Drivetrain, RejectsInvalidStepsAndTuning) {
    Drivetrain drivetrain(sedan());
    WheelMotion broken = rolling(1);
    broken.omega[2] = NAN;
    const struct {
        double dt;
        WheelMotion wheels;
    } cases[] = {{0, rolling(1)}, {0.2, rolling(1)}, {-kDt, rolling(1)}, {kDt, broken}, {kDt, rolling(INFINITY)}};
    for (const auto& c : cases) {
        const auto out = drivetrain.advance(c.dt, VehicleInput{}, c.wheels);
        ASSERT_FALSE(out.has_value()) << c.dt;
        EXPECT_EQ(out.error().message(), "Invalid drivetrain step");
    }
    EXPECT_TRUE(drivetrain.setTuning(800, 7000).has_value());
    EXPECT_EQ(drivetrain.setup().idleRpm, 800);
    for (const auto& [idle, limit] : {std::pair{100.0, 7000.0}, {800.0, 13000.0}, {2600.0, 7000.0}, {800.0, 2999.0}}) {
        EXPECT_EQ(drivetrain.setTuning(idle, limit).error().message(),
                  "Engine tuning outside original Block.java slider range");
    }
    EXPECT_EQ(drivetrain.setup().revLimit, 7000);
}

}  // namespace
}  // namespace velk::vehicle

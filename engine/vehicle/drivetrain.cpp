/*
 * Steps a car's engine, clutch and gearbox one physics tick at a time and turns them into a torque
 * for each of the four wheels. advance() runs fixed stages in order: starter, driver shifts,
 * drive-share-weighted wheel speeds, automatic shifts, ratio, launch aid and boost, engine torque,
 * temperature, friction and clutch aids, clutch torque, then either a momentum exchange between
 * engine and wheels (dyno curve and engaged clutch) or a plain integration of engine speed, and
 * finally stalling and starting. After construction only setTuning changes the setup. All memory
 * between ticks lives in the state, which the helpers read and write in that order: rpm, gear,
 * shift timers, held-key flags, boost and temperature.
 */
#include "engine/vehicle/drivetrain.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velk::vehicle {
namespace {

// kRadPerRpm converts rpm to rad/s: 3000 rpm × π/30 ≈ 314.2 rad/s.
constexpr double kPi = std::numbers::pi;
constexpr double kRadPerRpm = kPi / 30;
// Inertia of one driven wheel. Only the momentum exchange uses it, to weigh the wheels against the
// engine.
constexpr double kWheelInertia = 1.6;
// Seconds a shift keeps the clutch open. An automatic upshift near the limiter uses the shorter
// kQuickShiftTime instead.
constexpr double kShiftTime = 0.22;
constexpr double kQuickShiftTime = 0.12;
// Seconds for shift grip to climb from 0 back to 1 once the shift timer has run out.
constexpr double kGripTime = 0.3;
// Seconds the starter keeps cranking after one press of start.
constexpr double kStarterRequest = 2;
// The float 0.999 widened to double, so the damping equals its single-precision value rather than
// exactly 0.999.
constexpr double kExchangeDamping = static_cast<double>(0.999f);
// A clutch factor at or above this counts as fully locked. A full aid therefore disengages, and a
// reconnect ends, even when rounding falls just short of 1.
constexpr double kLocked = 1 - 1e-9;

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }
// The share of the way towards a target that a first-order lag of time
// constant tau covers in dt.
double approach(double dt, double tau) { return 1 - std::exp(-dt / tau); }

// True only if all four corners are finite; advance refuses the tick otherwise.
bool allFinite(const Corners& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

// Copies the setup, then reset puts the engine running at idle.
Drivetrain::Drivetrain(DrivetrainSetup setup) : setup_(std::move(setup)) { reset(); }

void Drivetrain::reset() {
    // Driver aids survive a reset. Everything else returns to the DrivetrainState defaults before
    // the idle values are set.
    const DriverAids aids = state_.helping;
    state_ = DrivetrainState{};
    state_.helping = aids;
    state_.temperature = 20;
    state_.rpm = setup_.idleRpm;
    state_.previousRpm = setup_.idleRpm;
    state_.running = true;
    state_.manual = setup_.manualTransmission;
    state_.power = setup_.power;
}

// Written as a negated range test so NaN, which fails every comparison, is refused too. Only the
// setup changes; the current rpm is left as it is.
Result<void> Drivetrain::setTuning(double idleRpm, double revLimit) {
    if (!(idleRpm >= 150 && idleRpm <= 2500 && revLimit >= 3000 && revLimit <= 12000)) {
        return fail("Engine tuning outside original Block.java slider range");
    }
    setup_.idleRpm = idleRpm;
    setup_.revLimit = revLimit;
    return {};
}

Result<double> Drivetrain::flywheelTorque(double rpm) const {
    if (!std::isfinite(rpm) || rpm < 0) return fail("Invalid engine RPM");
    // A curve with a positive rpmStep is sampled as-is and ignores boost; only the fallback below
    // multiplies by boost.
    if (setup_.curve && setup_.curve->rpmStep > 0) return double(sampleTorque(*setup_.curve, rpm));
    // Without a dyno: a parabola over the rev range peaking near 58 % of the
    // block's limit, never below a fifth of the peak.
    const double limit = setup_.blockRevLimit;
    // x is the distance from the peak in units of the peak rpm, at least 1000. With limit 6500 the
    // peak is at 3770 rpm, and 0 rpm gives x = −1 and a factor of 1 − 0.55 = 0.45.
    const double x = (rpm - 0.58 * limit) / std::max(1000.0, 0.58 * limit);
    // Peak torque scales with displacement: 0.002 m³ gives 1800 / 4π ≈ 143 N·m before boost. The
    // 0.2 floor takes over at |x| ≈ 1.21.
    return setup_.displacement * 900000 / (4 * kPi) * std::max(0.2, 1 - 0.55 * x * x) * (1 + state_.boost);
}

double Drivetrain::speedMultiplier(double speed) {
    const double kmh = std::abs(speed) * 3.6;
    // Linear between 100 and 145 km/h: at 122.5 km/h the clamp gives 0.5 and the multiplier is
    // 0.82 + 2.78 × 0.5 = 2.21.
    return 0.82 + (3.6 - 0.82) * clamp01((145 - kmh) / (145 - 100));
}

int Drivetrain::forwardGears() const {
    // Counts positive ratios, not entries, so ratios {3.5, 2.25, 0} give two forward gears and the
    // shift clamp stops at 2.
    return static_cast<int>(std::count_if(setup_.ratios.begin(), setup_.ratios.end(), [](double r) { return r > 0; }));
}

double Drivetrain::gearRatio(int gear) const {
    // Any negative gear uses the reverse ratio. Gear 0 and gears past the end of the list give 0,
    // so no drive.
    if (gear < 0) return setup_.reverseRatio;
    if (gear == 0 || gear > static_cast<int>(setup_.ratios.size())) return 0;
    return setup_.ratios[gear - 1];
}

// Step 2: shifts by the driver (edges of the up, down and neutral inputs)
// and the clutch's grip coming back after a shift.
void Drivetrain::stepGears(const VehicleInput& input, double dt) {
    DrivetrainState& s = state_;
    // Edges compare this tick's keys with those saved at the end of the last call, so holding a
    // key shifts only once.
    const bool upEdge = input.gearUp && !s.upHeld;
    const bool downEdge = input.gearDown && !s.downHeld;
    const bool neutralEdge = input.neutral && !s.neutralHeld;
    // Neutral or a locked transmission drops to gear 0 at once and cancels any shift in progress,
    // with full grip.
    if (input.transmissionLocked || neutralEdge) {
        s.gear = 0;
        s.shiftTimer = 0;
        s.shiftReconnecting = false;
        s.shiftGrip = 1;
    } else if ((upEdge || downEdge) && s.shiftTimer == 0) {
        // Shifting out of a gear is the driver's choice of a manual gearbox;
        // leaving neutral is not.
        if (s.gear != 0) s.manual = true;
        // Clamped between reverse and the top forward gear. Pressing up and down together leaves
        // the gear unchanged but still starts a shift.
        s.gear = std::clamp(s.gear + int(upEdge) - int(downEdge), -1, forwardGears());
        s.shiftTimer = kShiftTime;
        s.shiftReconnecting = s.gear != 0;
        // Grip starts at zero and is rebuilt only after the timer ends: with dt 0.01 it reaches 1
        // thirty ticks after the 0.22 s shift.
        s.shiftGrip = 0;
    }
    // Holding the clutch ends the grip-limited reconnection, so the shift grip no longer scales
    // the clutch.
    if (input.clutch && !input.transmissionLocked) s.shiftReconnecting = false;
    if (s.shiftTimer == 0) s.shiftGrip = std::min(1.0, s.shiftGrip + dt / kGripTime);
    // The held flags are saved even when a press was ignored during a shift, so that press is lost
    // rather than queued.
    s.upHeld = input.gearUp;
    s.downHeld = input.gearDown;
    s.neutralHeld = input.neutral;
}

// Step 4: the automatic gearbox's choices.
void Drivetrain::automaticGearbox(const VehicleInput& input, double a, double c, double w, double b) {
    DrivetrainState& s = state_;
    // Only an automatic with the engine running, no shift in progress and an unlocked transmission
    // chooses gears.
    if (!s.running || s.manual || s.shiftTimer > 0 || input.transmissionLocked) return;
    const bool pedal = input.throttleMode == ThrottleMode::Pedal;
    if (s.gear == 0) {
        // From neutral, any throttle above 0.01 engages first gear, or reverse when the
        // directional throttle is negative. The clutch or the neutral key keeps it in neutral.
        if (c > 0.01 && !input.neutral && !input.clutch) s.gear = (a < 0 && !pedal) ? -1 : 1;
        return;
    }
    if (!pedal) {
        // In directional mode, a throttle against the gear swaps between first and reverse only
        // near standstill, below 1.5 rad/s of weighted wheel speed.
        if (s.gear > 0 && a < 0 && w < 1.5) {
            s.gear = -1;
            return;
        }
        if (s.gear < 0 && a > 0 && w > -1.5) {
            s.gear = 1;
            return;
        }
    }
    // No up or down shifts in reverse, with the clutch held, or with the wheels at or below 2
    // rad/s.
    if (s.gear <= 0 || input.clutch || w <= 2) return;
    const double d = setup_.revLimit, h = setup_.idleRpm, p = setup_.finalDrive;
    const double g = gearRatio(s.gear);
    const double next = s.gear < forwardGears() ? gearRatio(s.gear + 1) : 0;
    // The engine rpm the ground speed would give in this gear.
    const double groundRpm = std::abs(b * g * p) * 30 / kPi;
    // With a rev limit of 6500 it upshifts once rpm passes 5720 and the ground-matched rpm exceeds
    // 4550, using the quick shift. The top gear never upshifts because next is 0.
    if (next > 0 && s.rpm > 0.88 * d && groundRpm > 0.7 * d) {
        s.gear += 1;
        s.shiftTimer = kQuickShiftTime;
    } else if (s.gear > 1 && s.rpm < std::max(1.45 * h, 0.42 * d) && w * g * p * 30 / kPi < 0.65 * d) {
        s.gear -= 1;
        s.shiftTimer = kShiftTime;
    }
}

// Step 6: the launch aid holds the throttle back while the driven wheels
// spin faster than the ground at a standing start.
double Drivetrain::launchThrottle(const VehicleInput& input, const WheelMotion& wheels, double c, double dt) {
    DrivetrainState& s = state_;
    const double aid = clamp01(s.helping.acceleration);
    // Switching off resets all three factors to 1, so the next launch starts unrestricted.
    const auto off = [&] {
        s.launchActive = false;
        s.launchFactor = 1;
        s.launchThrottleFactor = 1;
        return 1.0;
    };
    if (aid <= 0) return off();
    const double brake = input.brakeAxis.value_or(input.brake ? 1.0 : 0.0);
    const bool disabled = !s.running || s.power <= 0 || input.clutch || brake > 0.2 || input.handbrakeAxis > 0.2;
    const double kmh = std::abs(wheels.speed) * 3.6;
    // Acts only in first or reverse, below 30 km/h, with at least 0.2 throttle, and with no
    // clutch, brake or handbrake above 0.2.
    if (disabled || c < 0.2 || std::abs(s.gear) != 1 || kmh >= 30) return off();
    // Arms only from below 2 km/h with 0.6 throttle or more. Once armed, it stays on until one of
    // the conditions above switches it off.
    if (!s.launchActive && kmh < 2 && c >= 0.6) s.launchActive = true;
    if (!s.launchActive) return 1;
    double slip = 0;
    for (int i = 0; i < 4; ++i) {
        // Only driven wheels that touch the ground count.
        if (setup_.driveShares[i] <= 0 || !wheels.contact[i]) continue;
        const double r = setup_.wheelRadius[i];
        const double ground = std::abs(wheels.groundOmega[i]) * r;
        // Slip is the wheel's surface speed in excess of ground speed, divided by at least 2.5 m/s
        // so a standing start never divides by zero.
        slip = std::max(slip, (std::abs(wheels.omega[i]) * r - ground) / std::max(2.5, ground));
    }
    // Slip up to 0.15 is allowed. Slip 0.4 gives a target of 1 − 0.25 × 2 = 0.5, and the target
    // never drops below 0.05.
    const double target = std::clamp(1 - std::max(0.0, slip - 0.15) * 2, 0.05, 1.0);
    // Cuts the throttle in faster (0.04 s) than it lets go (0.15 s).
    const double tau = target < s.launchFactor ? 0.04 : 0.15;
    s.launchFactor += (target - s.launchFactor) * approach(dt, tau);
    // The aid setting scales the cut: aid 0.5 with factor 0.5 leaves 75 % throttle.
    s.launchThrottleFactor = 1 - aid * (1 - s.launchFactor);
    return s.launchThrottleFactor;
}

// Step 7: boost pressure from the chargers at this rpm.
void Drivetrain::stepBoost(double dt) {
    double total = 0;
    bool turbo = false;
    const double d = setup_.revLimit;
    for (const BoostSource& source : setup_.boost) {
        // Sources with no health add nothing and do not count as a turbo.
        if (source.health <= 0) continue;
        turbo = turbo || source.turbocharger;
        // The waste pressure, when set, caps the maximum; a negative result is raised to 0.
        const double pressure = std::max(0.0, std::min(source.maxPressure, source.wastePressure.value_or(source.maxPressure)));
        const double optimum = source.optimumRpm.value_or(0.7 * d);
        // By default the optimum is 70 % of the rev limit and the range is half the optimum, at
        // least 500. With limit 6500 that gives 4550 and 2275, so this source's boost falls to 0
        // at 2275 and 6825 rpm.
        const double range = std::max(500.0, source.rangeRpm.value_or(optimum / 2));
        const double x = (state_.rpm - optimum) / range;
        total += pressure * std::max(0.0, 1 - x * x) * source.health;
    }
    // The total is capped at 2.5. Any live turbocharger gives the whole sum the slower 0.35 s lag.
    const double target = std::min(2.5, total);
    state_.boost += (target - state_.boost) * approach(dt, turbo ? 0.35 : 0.06);
}

// Step 9: engine temperature, heated by the work it does, cooled harder
// above 90 degrees and with speed.
void Drivetrain::stepTemperature(double flywheel, double effectiveThrottle, double speed, double dt) {
    // Heat capacity from the engine mass: the default 100 gives 800000.
    const double capacity = std::max(0.01, setup_.engineMass) * 8000;
    const double heat = flywheel * effectiveThrottle;
    const auto& [k0, k1, k2] = setup_.cooling;
    // Only positive work heats the engine.
    const double a = state_.temperature + std::max(0.0, 1000 * heat) * dt / capacity;
    // Above 90 degrees the k1 term and a speed-squared term add to the base cooling.
    const double k = (k0 + (a > 90 ? k1 + k2 * speed * speed : 0)) / capacity;
    // Cooling follows the square of the distance from 20 degrees and keeps its sign, so a cold
    // engine warms towards 20. At 100 degrees with the defaults and no speed, k = 60 / 800000 and
    // the loss is 80 × 80 × 7.5e-5 = 0.48 degrees per second.
    state_.temperature = a - std::abs(a - 20) * k * (a - 20) * dt;
}

Result<DrivetrainOutput> Drivetrain::advance(double dt, const VehicleInput& input, const WheelMotion& wheels) {
    // The negated range test also refuses a NaN dt. A refused step leaves the state unchanged.
    if (!(dt > 0 && dt <= 0.1) || !allFinite(wheels.omega) || !allFinite(wheels.groundOmega) ||
        !std::isfinite(wheels.speed)) {
        return fail("Invalid drivetrain step");
    }
    DrivetrainState& s = state_;
    // A non-finite throttle counts as released; c is its size in either direction.
    const double a = std::clamp(std::isfinite(input.throttle) ? input.throttle : 0.0, -1.0, 1.0);
    const double c = std::abs(a);
    const double h = setup_.idleRpm, d = setup_.revLimit, p = setup_.finalDrive;
    const Corners& m = setup_.driveShares;
    const bool hasCurve = setup_.curve && setup_.curve->rpmStep > 0;
    // Kept so it becomes previousRpm at the end of the tick, for the limiter's extrapolation on
    // the next tick.
    const double startRpm = s.rpm;

    // 1. Power, the starter.
    s.power = setup_.power;
    // Power is refreshed from the setup every tick. Pressing start while the engine is stopped
    // books two seconds of cranking, and a throttle above 0.1 also cranks.
    const bool startEdge = input.start && !s.startHeld;
    s.startHeld = input.start;
    if (startEdge && !s.running && s.power > 0) s.starterRequestSeconds = kStarterRequest;
    s.starting = !s.running && s.power > 0 && (c > 0.1 || s.starterRequestSeconds > 0);
    // Timers count down only after this tick has used them.
    s.starterRequestSeconds = std::max(0.0, s.starterRequestSeconds - dt);
    s.shiftTimer = std::max(0.0, s.shiftTimer - dt);

    // 2. Gears chosen by the driver.
    stepGears(input, dt);

    // 3. Wheel and ground speed seen through the drive shares.
    double w = 0, b = 0;
    // Weighted by drive share: the default 0.5 on each rear wheel makes w and b the rear average.
    for (int i = 0; i < 4; ++i) {
        w += wheels.omega[i] * m[i];
        b += wheels.groundOmega[i] * m[i];
    }

    // 4. Gears chosen by the automatic.
    automaticGearbox(input, a, c, w, b);

    // 5. The ratio from engine to wheels.
    const double S = gearRatio(s.gear);
    // T is the whole ratio from engine to wheels; in neutral it is 0, so k is 0 too.
    const double T = S * p;
    const double k = w * T;  // engine speed the wheels ask for, rad/s

    // 6-7. Launch aid and boost.
    const double E = c * launchThrottle(input, wheels, c, dt);
    stepBoost(dt);

    // 8. Engine torque.
    const double omega = std::max(0.0, s.rpm) * kRadPerRpm;
    const double flywheel = TRY(flywheelTorque(std::max(0.0, s.rpm)));
    // An automatic cuts fuel while a shift timer runs in gear, unless the clutch is held.
    const bool fuelCut = s.shiftTimer > 0 && s.gear != 0 && !s.manual && !input.clutch;
    const bool producing = s.running && s.rpm < d && s.power > 0 && !fuelCut;
    // Below idle, a governor adds 25 N·m plus 0.25 per rpm short, at most 80: idle 900 at 700 rpm
    // gives 75.
    const double governor = s.rpm < h ? std::min(80.0, 25 + (h - s.rpm) * 0.25) : 0;
    // Torque fades in between 200 and 650 rpm, so a barely turning engine makes none.
    const double fade = clamp01((s.rpm - 200) / 450);
    double limiter = 1;
    if (hasCurve) {
        // x extrapolates next tick's rpm, and the limiter is the share of that step still under
        // the limit. With limit 6500, previous 6300 and current 6450, x = 6600 and the limiter is
        // 50 / 150 ≈ 0.33.
        const double x = 2 * s.rpm - s.previousRpm;
        if (x <= d && s.rpm <= d) limiter = 1;
        else if (x <= d && d < s.rpm) limiter = (d - x) / (s.rpm - x);
        else if (s.rpm <= d && d < x) limiter = (d - s.rpm) / (x - s.rpm);
        else limiter = 0;
    }
    const double starter = s.starting ? std::max(0.0, setup_.starterTorque) * s.power : 0;
    // With a curve the flywheel torque counts double. Starter torque is added even when the engine
    // is not producing.
    const double B = (producing ? (flywheel * E * (hasCurve ? 2 : 1) + governor) * fade * s.power * limiter : 0) + starter;

    // 9. Temperature.
    if (setup_.scriptDrivetrain && s.running) {
        if (!std::isfinite(flywheel) || !std::isfinite(E) || !(std::max(0.01, setup_.engineMass) * 8000 > 0)) {
            return fail("Invalid native engine thermal state");
        }
        stepTemperature(flywheel, E, wheels.speed, dt);
        if (!std::isfinite(s.temperature)) return fail("Invalid native engine thermal state");
    }

    // 10. Friction, and the throttle asking against the gear.
    const double O = 14 + std::max(0.0, s.rpm - h) * 0.012;
    DrivetrainOutput out;
    const bool pedal = input.throttleMode == ThrottleMode::Pedal;
    // A directional throttle against the gear asks the physics to brake instead of drive.
    out.directionBrake = !pedal && ((s.gear > 0 && a < 0) || (s.gear < 0 && a > 0));

    // 11. Clutch aids: the clutch opens for the driver to keep the engine alive.
    const double Q = input.brakeAxis.value_or(input.brake ? 1.0 : 0.0);
    // The lower of the engine rpm and the rpm the wheels would turn it at.
    const double engineOrWheelRpm = std::min(s.rpm, std::abs(k) * 30 / kPi);
    double W = 0, te = 0;
    bool clutchAidOn = false;
    if (s.running && s.gear != 0 && s.power > 0) {
        const double kmh = std::abs(wheels.speed) * 3.6;
        // The brake aid opens the clutch under a near-full brake (0.8 to 1), near stall (below 1.5
        // × idle), fading in between 20 and 30 km/h.
        const double brakeHelp = clamp01(s.helping.brake) * clamp01((Q - 0.8) / 0.2) *
                                 clamp01((1.5 * h - engineOrWheelRpm) / std::max(1.0, 0.5 * h)) * clamp01((kmh - 20) / 10);
        te = clamp01(s.helping.clutch) * clamp01((30 - kmh) / 10);
        double clutchHelp = 0;
        // The clutch aid acts only off throttle (0.05 or less) or when braking above 0.2, near
        // stall below 1.25 × idle, and it fades out between 20 and 30 km/h.
        if (c <= 0.05 || Q > 0.2) clutchHelp = te * clamp01((1.25 * h - engineOrWheelRpm) / (0.5 * h));
        clutchAidOn = clutchHelp > 0;
        // W is how far the aids open the clutch, where 1 means fully open.
        W = std::min(1.0, brakeHelp + clutchHelp);
    }

    // 12. The clutch's capacity and torque.
    const bool automatic = !s.manual;
    // Any of these leaves the capacity at 0, so z and the wheel torque are 0.
    const bool disengaged = W >= kLocked || input.clutch || s.shiftTimer > 0 || s.gear == 0 || s.power <= 0 ||
                            (!s.running && automatic) || input.transmissionLocked;
    double capacity = 0;
    if (!disengaged) {
        // Engagement grows with rpm over idle and with throttle, clamped to 0.65..1: at idle 900,
        // 1395 rpm with no throttle gives 1.
        const double le = std::clamp((s.rpm - h) / (0.55 * h) + 0.28 * c, 0.65, 1.0);
        // The reference capacity is 1.8 × the torque at 60 % of the rev limit.
        const double peak = std::max(0.0, TRY(flywheelTorque(0.6 * d))) * 1.8;
        // Off throttle, a manual clutch holds a fixed 120 N·m. An automatic holds up to 90 N·m
        // scaled by wheel over engine speed, so it creeps less when the wheels turn slower.
        if (s.manual) capacity = c > 0 ? std::min(peak * le, std::max(0.0, flywheel) * (0.95 + 0.2 * c)) : 120;
        else capacity = c > 0 ? peak * le : 90 * std::min(1.0, std::abs(k) / std::max(1.0, omega));
        // Reduced by clutch health, by the aids, and by shift grip while reconnecting.
        capacity *= setup_.clutchHealth * (1 - W) * (s.shiftReconnecting ? s.shiftGrip : 1);
    }
    // Slip torque of 9 N·m per rad/s of slip, clipped to the capacity in either direction.
    double z = std::clamp((omega - k) * 9, -capacity, capacity);
    const double J = 0.28 + 0.01 * std::max(0.0, setup_.engineInertia);
    const double stallFloor = 0.85 * h * kRadPerRpm;
    if ((clutchAidOn || s.shiftReconnecting) && z > 0) {
        // Limits the drag so the engine's net torque over the tick keeps it at or above the stall
        // floor.
        const double held = std::min(z, std::max(0.0, B - O + (omega - stallFloor) * J / dt));
        // A reconnection applies this limit fully; the clutch aid applies it in proportion to te.
        z += (held - z) * (s.shiftReconnecting ? 1.0 : te);
    }

    // With a dyno curve, the engine and wheels trade momentum directly instead of through z.
    if (hasCurve && !disengaged) {
        // 13. Engine and wheels exchange momentum through the clutch.
        const double r = S * p;
        if (r == 0 || !std::isfinite(r)) return fail("Native clutch exchange requires an engaged gear");
        double inverse = 0;
        // Effective inertia of the driven wheels: shares of 0.5 and 0.5 give an inverse of 0.3125,
        // so It is 3.2.
        for (double share : m) inverse += share * share / kWheelInertia;
        const double It = inverse > 0 ? 1 / inverse : 0;
        const double impulse = (B - O) * dt;
        // Wheel inertia is reflected to the engine through r², and lambda is the share of the
        // speed gap the engine takes. engaged 1 brings both to the same speed; 0 leaves them
        // apart.
        const auto exchange = [&](double engaged) -> Result<std::pair<double, double>> {
            const double t = It / (r * r);
            const double lambda = t / (J + t);
            double n = omega + impulse / J;
            double v = w * r;
            const double pull = (v - n) * lambda;
            v += (pull + n - v) * engaged * kExchangeDamping;
            n += pull * engaged * kExchangeDamping;
            if (!std::isfinite(n) || !std::isfinite(v)) return fail("Invalid native clutch exchange");
            return std::pair{n, v / r};
        };
        // lockedSpeed is the engine speed after full engagement; freeSpeed is the speed with no
        // clutch at all.
        const double lockedSpeed = TRY(exchange(1)).first;
        const double freeSpeed = omega + impulse / J;
        double F = setup_.clutchHealth * (s.shiftReconnecting ? s.shiftGrip : 1);
        // An automatic or reconnecting clutch engages only the fraction that lowers the engine
        // from freeSpeed to stallFloor, so it slips rather than stalls.
        if ((automatic || s.shiftReconnecting) && lockedSpeed < freeSpeed) {
            F = std::min(F, std::max(0.0, freeSpeed - stallFloor) / (freeSpeed - lockedSpeed));
        }
        if (te > 0 && lockedSpeed < freeSpeed) {
            // The clutch aid pulls F towards the same limit, in proportion to te.
            F += (std::min(F, clamp01((freeSpeed - stallFloor) / (freeSpeed - lockedSpeed))) - F) * te;
        }
        if (F >= kLocked) s.shiftReconnecting = false;
        F *= 1 - W;
        const auto [engineSpeed, wheelSpeed] = TRY(exchange(F));
        s.rpm = std::max(0.0, engineSpeed * 30 / kPi);
        const double change = wheelSpeed - w;
        // Wheel torque is the momentum the wheels gained this tick, split by drive share.
        for (int i = 0; i < 4; ++i) out.torque[i] = change * It / dt * m[i];
    } else {
        // 14. The engine runs against the clutch's torque; the wheels get it
        // through the gears.
        if (s.shiftGrip >= 1 && s.rpm > h && std::abs(omega - k) < 5) s.shiftReconnecting = false;
        // A running automatic never falls below 65 % of idle when idle is at least 650.
        const double floor = s.running && automatic && h >= 650 ? 0.65 * h : 0;
        // Net torque over J integrates the rpm, which is capped at 1.08 × the limit.
        s.rpm = std::max(floor, std::min(1.08 * d, s.rpm + (B - O - z) / J * dt * 30 / kPi));
        if (s.shiftTimer > 0 && automatic) {
            // Mid-shift, an automatic's rpm settles with a 0.07 s lag towards the ground-matched
            // rpm in the new gear, never below idle.
            const double target = std::max(h, std::abs(b * T) * 30 / kPi);
            s.rpm += (target - s.rpm) * approach(dt, 0.07);
        }
        const double n = speedMultiplier(wheels.speed);
        // Clutch torque goes through the gear, is raised by the speed multiplier and is split by
        // share.
        for (int i = 0; i < 4; ++i) out.torque[i] = z * T * n * m[i];
    }

    // 15. Ignition: stalling, starting, push starting.
    if (s.running) {
        // Stalls below the larger of 250 and 0.35 × idle, which is 315 for idle 900.
        if (s.rpm < std::max(250.0, 0.35 * h)) s.running = false;
    } else if (s.power > 0) {
        // Starts once turning at max(500, 0.65 × idle), 585 for idle 900, either while cranking or
        // in a manual with throttle as a push start.
        const bool turning = s.rpm >= std::max(500.0, 0.65 * h);
        if ((turning && s.starting) || (s.manual && a > 0 && turning)) s.running = true;
    }
    if (s.running) {
        // A running engine drops any pending starter request.
        s.starterRequestSeconds = 0;
        s.starting = false;
    }
    // The rpm from the start of this tick becomes the limiter's previous rpm on the next tick.
    s.previousRpm = startRpm;
    return out;
}

}  // namespace velk::vehicle

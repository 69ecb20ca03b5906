/*
 * Steps a four-wheeled rigid car body in fixed clock ticks against a VehicleGround. create checks
 * and fills in the design, advance turns elapsed seconds into ticks, and each tick drops failed
 * wheels, conditions the input, runs the drivetrain if there is one, steps every corner's
 * suspension and tyre, applies anti-roll, integrates body_, then resolves the body's own contacts
 * and the bump stops. All steps share body_ and corners_, and most of them query the ground.
 * settleSpawn runs ticks with settling_ set, which blanks the input and skips obstacle contacts
 * and sleep. A car that stays still can sleep, and then its ticks only advance time.
 */
#include "engine/vehicle/vehicle_sim.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/base/sim_math.h"
#include "engine/vehicle/suspension_steering.h"

namespace velk::vehicle {
namespace {

// Shared by every wheel: each spin update changes omega by net torque / 1.6 * dt, both in the air
// and on the ground.
constexpr double kWheelInertia = 1.6;
// The longest gap one advance makes up for: after a longer pause (a resumed
// laptop) the car goes on from where it was instead of catching up.
constexpr double kLongestGap = 1.0;

bool finite(const Vec3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Returns 0 at exactly 0, so brake and rolling torques vanish on a wheel that is not turning.
double sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Built from the identity, so only the four cos/sin entries of the x-y block differ from it.
Matrix4 rotationZ(double angle) {
    Matrix4 m = identityMatrix();
    double s = 0;
    double c = 1;
    simSinCos(angle, s, c);
    m[0][0] = c;
    m[0][1] = -s;
    m[1][0] = s;
    m[1][1] = c;
    return m;
}

Matrix4 rotationY(double angle) {
    Matrix4 m = identityMatrix();
    double s = 0;
    double c = 1;
    simSinCos(angle, s, c);
    m[0][0] = c;
    m[0][2] = s;
    m[2][0] = -s;
    m[2][2] = c;
    return m;
}

Matrix4 rotationX(double angle) {
    Matrix4 m = identityMatrix();
    double s = 0;
    double c = 1;
    simSinCos(angle, s, c);
    m[1][1] = c;
    m[1][2] = -s;
    m[2][1] = s;
    m[2][2] = c;
    return m;
}

// Yaw, then pitch, then roll, as a wheel record gives its orientation.
Matrix4 yawPitchRoll(const Vec3& ypr) { return multiply(multiply(rotationY(ypr[0]), rotationX(ypr[1])), rotationZ(ypr[2])); }

// Only the analog axes are checked; brakeAxis is checked only when it is set. Out-of-range but
// finite values pass here and are clamped in tick.
bool finiteInput(const VehicleInput& input) {
    return std::isfinite(input.throttle) && std::isfinite(input.steer) && std::isfinite(input.handbrakeAxis) &&
           (!input.brakeAxis || std::isfinite(*input.brakeAxis));
}

// Folds the value's eight raw bytes into hash, lowest byte first, by xor and then multiply.
// Because it hashes bits, 0.0 and -0.0 give different results and identical runs give identical
// hashes.
void mix(std::uint64_t& hash, double value) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        hash ^= bits & 0xff;
        hash *= 0x100000001b3ULL;
        bits >>= 8;
    }
}

}  // namespace

// Rejects designs without exactly four corners, then writes the radius and lengths it settled on
// back into each corner, so later code can dereference corner.radius.
Result<std::unique_ptr<VehicleSim>> VehicleSim::create(VehicleDesign design, VehicleGround& ground, double hertz) {
    if (design.corners.size() != 4) {
        return fail("3D prototype requires four configured wheels");
    }
    for (CornerDesign& corner : design.corners) {
        // A positive, finite radius in the wheel record wins over the configured one: configured
        // 0.3 and record 0.32 give 0.32.
        double radius = corner.radius.value_or(0);
        if (corner.wheel && corner.wheel->radius > 0 && std::isfinite(corner.wheel->radius)) {
            radius = corner.wheel->radius;
        }
        if (!std::isfinite(radius) || !(radius > 0)) {
            return fail("3D suspension needs CFG wheel radii");
        }
        corner.radius = radius;
        // Lengths from the wheel record when they are given, each at least 0.
        if (corner.wheel && corner.wheel->restLength > 0) {
            const WheelRecord& w = *corner.wheel;
            corner.rest = w.restLength;
            // Example: rest 0.3, min 0.2, max 0.38 gives bump 0.1 and droop 0.08; a min above rest
            // gives bump 0 and no error.
            corner.bump = std::max(0.0, w.restLength - w.minLength);
            corner.droop = std::max(0.0, w.maxLength - w.restLength);
        }
        if (!finite(corner.center) || !std::isfinite(corner.rest + corner.bump + corner.droop)) {
            return fail("3D suspension needs CFG wheel radii");
        }
    }
    // The body needs a positive, finite mass and a positive size on every axis; the negated
    // comparisons also reject NaN.
    const RigidBox& box = design.body;
    const Vec3 size = box.boundsMax - box.boundsMin;
    if (!std::isfinite(box.mass) || !(box.mass > 0) || !finite(size) || !finite(box.center) || !(size[0] > 0) ||
        !(size[1] > 0) || !(size[2] > 0)) {
        return fail("Invalid vehicle mass");
    }
    FixedClock clock = TRY(carClock(hertz));
    // After the constructor, reset(0) puts the car at the stored spawn pose, standing still.
    auto sim = std::unique_ptr<VehicleSim>(new VehicleSim(std::move(design), ground, clock));
    sim->reset(0);
    return sim;
}

// Without a drivetrain in the design, drivetrain_ stays null and cornerStep uses its simple force
// model.
VehicleSim::VehicleSim(VehicleDesign design, VehicleGround& ground, FixedClock clock)
    : design_(std::move(design)), ground_(&ground), clock_(clock) {
    if (design_.drivetrain) {
        drivetrain_ = std::make_unique<Drivetrain>(*design_.drivetrain);
    }
    body_.box = design_.body;
}

// Every corner starts fresh, hanging at full droop (rest + droop) until the first ground contact
// compresses it.
void VehicleSim::resetCorners() {
    for (int i = 0; i < 4; ++i) {
        const CornerDesign& c = design_.corners[static_cast<std::size_t>(i)];
        CornerState state;
        state.rest = c.rest;
        state.bump = c.bump;
        state.droop = c.droop;
        state.radius = *c.radius;
        state.length = c.rest + c.droop;
        corners_[static_cast<std::size_t>(i)] = state;
    }
}

// spawnPosition_ places the design origin: the body's centre of mass is put at the rotated design
// centre from there. Wheels start rolling with the body, for example 20 m/s on radius 0.32 gives
// 62.5 rad/s.
void VehicleSim::reset(double speed) {
    body_ = RigidBody{};
    body_.box = design_.body;
    body_.orientation = axisAngle({0, 1, 0}, spawnYaw_);
    body_.position = spawnPosition_ + rotate(body_.orientation, design_.body.center);
    // Local -z is forward, so a positive speed moves the car forwards.
    body_.velocity = rotate(body_.orientation, {0, 0, -speed});
    resetCorners();
    for (int i = 0; i < 4; ++i) {
        corners_[static_cast<std::size_t>(i)].omega = speed / corners_[static_cast<std::size_t>(i)].radius;
    }
    loose_.clear();
    if (drivetrain_) {
        drivetrain_->reset();
    }
    // A new clock with the same frequency and step limit, so no time left over from before the
    // reset carries into the next advance.
    clock_ = MUST(FixedClock::create(clock_.frequency(), clock_.maxSteps()));
    steering_ = 0;
    simulationTime_ = 0;
    stillTime_ = 0;
    sleeping_ = false;
}

// The pose is kept for every later reset.
void VehicleSim::placeAt(const Vec3& position, double yaw) {
    spawnPosition_ = position;
    spawnYaw_ = yaw;
    reset(0);
}

// Runs 1.5 s of ticks, 90 at 60 Hz, so the body sinks onto its springs. The flag is cleared on
// failure too. Afterwards the velocity and wheel spin are zeroed, while the position and
// suspension lengths are kept.
Result<void> VehicleSim::settleSpawn() {
    const int ticks = static_cast<int>(std::ceil(1.5 / clock_.dt()));
    settling_ = true;
    for (int i = 0; i < ticks; ++i) {
        auto step = tick(VehicleInput{});
        if (!step) {
            settling_ = false;
            return step;
        }
    }
    settling_ = false;
    body_.velocity = {};
    body_.momentum = {};
    for (CornerState& corner : corners_) {
        corner.omega = 0;
    }
    return {};
}

void VehicleSim::wake() {
    sleeping_ = false;
    stillTime_ = 0;
}

// Corner spin is left as it is; only the body's motion is zeroed.
void VehicleSim::sleep() {
    sleeping_ = true;
    body_.velocity = {};
    body_.momentum = {};
}

// A non-finite impulse or point is dropped without any report.
void VehicleSim::applyImpulse(const Vec3& impulse, const Vec3& point) {
    if (!finite(impulse) || !finite(point)) {
        return;
    }
    body_.applyImpulse(impulse, point);
    wake();
}

void VehicleSim::vehicleContact(const Vec3& impulse, const Vec3& point) { wake(); }

// A corner index outside 0 to 3, or a non-finite value, is ignored. A health of 0 makes
// releaseFailedWheels drop the wheel on the next tick.
void VehicleSim::setStrutHealth(int corner, double health) {
    if (corner >= 0 && corner < 4 && std::isfinite(health)) {
        corners_[static_cast<std::size_t>(corner)].strutHealth = std::clamp(health, 0.0, 1.0);
    }
}

// Same rules as strut health; below 0.1 the wheel also starts to lean out in cornerStep.
void VehicleSim::setMountCondition(int corner, double condition) {
    if (corner >= 0 && corner < 4 && std::isfinite(condition)) {
        corners_[static_cast<std::size_t>(corner)].mountCondition = std::clamp(condition, 0.0, 1.0);
    }
}

// Input is checked once here as well as in every tick. A gap is capped at 1 s, but non-finite
// seconds reach the clock unchanged.
Result<ClockSteps> VehicleSim::advance(double seconds, const VehicleInput& input) {
    if (!finiteInput(input)) {
        return fail("Finite vehicle input required");
    }
    if (std::isfinite(seconds) && seconds > kLongestGap) {
        seconds = kLongestGap;
    }
    Result<void> failure;
    auto steps = clock_.advance(seconds, [&](std::uint64_t, double) {
        // Once a tick fails, the remaining ticks of this call do nothing, though the clock still
        // counts them; TRY then returns that first failure.
        if (failure) {
            failure = tick(input);
        }
    });
    TRY(failure);
    return steps;
}

// The record's force wins, then the design's rate. Otherwise the rate is set so a quarter of the
// weight sags min(0.4 * bump, 0.04) m, at least 1 mm: 1200 kg with bump 0.1 gives 1200 * kGravity
// / 4 / 0.04, about 73,600 N/m.
double VehicleSim::springRate(int i) const {
    const CornerDesign& c = design_.corners[static_cast<std::size_t>(i)];
    if (c.wheel && c.wheel->force > 0) {
        return c.wheel->force;
    }
    if (c.springRate) {
        return *c.springRate;
    }
    return design_.body.mass * kGravity / 4 / std::max(1e-3, std::min(0.4 * c.bump, 0.04));
}

// The fallback is 1.5 * sqrt(k * m/4), three quarters of critical damping for a quarter of the
// mass; k 73,575 and m/4 300 give about 7,050.
double VehicleSim::damperRate(int i) const {
    const CornerDesign& c = design_.corners[static_cast<std::size_t>(i)];
    if (c.wheel && c.wheel->bumpDamping > 0) {
        return c.wheel->bumpDamping;
    }
    if (c.damperRate) {
        return *c.damperRate;
    }
    return 1.5 * simSqrt(springRate(i) * design_.body.mass / 4);
}

// Negated because local +z points rearward; this is positive when driving forwards.
double VehicleSim::forwardSpeed() const { return -dot(body_.velocity, body_.directionToWorld({0, 0, 1})); }

// Kinetic energy of motion plus half of omega·momentum for rotation, plus potential energy
// measured from height 0.
double VehicleSim::bodyEnergy() const {
    const Vec3 omega = body_.angularVelocity();
    return 0.5 * body_.box.mass * lengthSquared(body_.velocity) + 0.5 * dot(omega, body_.momentum) +
           body_.box.mass * kGravity * body_.position[1];
}

// The bounds need not be centred on the body origin, so the box is moved to their midpoint before
// the world pose is applied.
OrientedBox VehicleSim::bodyBox() const {
    OrientedBox box;
    const Vec3 centre = (design_.body.boundsMin + design_.body.boundsMax) * 0.5;
    box.matrix = multiply(body_.worldMatrix(), translationMatrix(centre));
    box.half = (design_.body.boundsMax - design_.body.boundsMin) * 0.5;
    return box;
}

// Covers the body, each corner's spin, length and slip, the steering, the time and the
// drivetrain's rpm and gear. Loose wheels, damage and the sleep state do not change it.
std::uint64_t VehicleSim::stateHash() const {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (double v : body_.position) mix(hash, v);
    mix(hash, body_.orientation.w);
    mix(hash, body_.orientation.x);
    mix(hash, body_.orientation.y);
    mix(hash, body_.orientation.z);
    for (double v : body_.velocity) mix(hash, v);
    for (double v : body_.momentum) mix(hash, v);
    for (const CornerState& c : corners_) {
        mix(hash, c.omega);
        mix(hash, c.spin);
        mix(hash, c.length);
        mix(hash, c.nativeSlip.longitudinal);
        mix(hash, c.nativeSlip.angle);
    }
    mix(hash, steering_);
    mix(hash, simulationTime_);
    if (drivetrain_) {
        mix(hash, drivetrain_->state().rpm);
        mix(hash, static_cast<double>(drivetrain_->state().gear));
    }
    return hash;
}

// An attached wheel comes off once its condition, mount condition or strut health is at or below
// 0. The loose wheel starts at the wheel centre, with the body's velocity at that point.
void VehicleSim::releaseFailedWheels() {
    for (int i = 0; i < 4; ++i) {
        CornerState& c = corners_[static_cast<std::size_t>(i)];
        if (!c.attached || (c.condition > 0 && c.mountCondition > 0 && c.strutHealth > 0)) {
            continue;
        }
        c.condition = 0;
        c.attached = false;
        c.contact = false;
        c.force = 0;
        const Vec3 where = c.hardpoint + c.down * c.length;
        loose_.push_back(LooseWheel{i, where, body_.pointVelocity(where)});
        // The body loses the wheel's mass; its spin is kept.
        const double wheelMass = design_.corners[static_cast<std::size_t>(i)].wheelMass;
        // Mass is only removed if more than 1 kg would remain.
        if (wheelMass > 0 && body_.box.mass - wheelMass > 1) {
            const Vec3 omega = body_.angularVelocity();
            body_.box.mass -= wheelMass;
            const Vec3 inertia = body_.inverseInertiaBody();
            // The conjugate takes omega into body axes, where dividing by the inverse inertia
            // recomputes momentum for the new mass, so the old angular velocity is kept.
            const Quat inverse{body_.orientation.w, -body_.orientation.x, -body_.orientation.y, -body_.orientation.z};
            const Vec3 local = rotate(inverse, omega);
            body_.momentum = rotate(body_.orientation, {local[0] / inertia[0], local[1] / inertia[1], local[2] / inertia[2]});
        }
    }
}

// The order matters: spring and tyre forces are gathered at the old pose, the body integrates
// once, and then contacts and bump stops correct the new pose.
Result<void> VehicleSim::tick(const VehicleInput& given) {
    if (!finiteInput(given)) {
        return fail("Finite vehicle input required");
    }
    const double dt = clock_.dt();
    // 1. Failed wheels come off.
    releaseFailedWheels();
    // 2. Input: a locked transmission holds the clutch and the brake.
    VehicleInput input = given;
    input.throttle = std::clamp(input.throttle, -1.0, 1.0);
    input.steer = std::clamp(input.steer, -1.0, 1.0);
    input.handbrakeAxis = std::clamp(input.handbrakeAxis, 0.0, 1.0);
    if (input.transmissionLocked) {
        input.clutch = true;
        input.brake = true;
        input.brakeAxis = 1.0;
        input.gearUp = input.gearDown = false;
    }
    // Throttle, steering, start or handbrake wake a sleeping car; brake input alone does not.
    if (sleeping_ && (input.throttle != 0 || input.steer != 0 || input.start || input.handbrakeAxis != 0)) {
        wake();
    }
    // Loose wheels keep falling even while the car sleeps.
    moveLooseWheels(dt);
    if (sleeping_) {
        simulationTime_ += dt;
        return {};
    }
    const double speed = forwardSpeed();
    steering_ = steeringStep(steering_, input.steer * design_.maxSteer, std::fabs(speed), design_.aids.steer,
                             SteeringKind::Analog, dt);
    // An analog brake axis, when given, replaces the on/off brake.
    double brake = input.brakeAxis ? std::clamp(*input.brakeAxis, 0.0, 1.0) : (input.brake ? 1.0 : 0.0);

    // The drivetrain turns the engine into a torque at each wheel.
    Corners torque{};
    const bool mechanics = drivetrain_ != nullptr;
    if (mechanics && !settling_) {
        WheelMotion motion;
        motion.speed = speed;
        for (int i = 0; i < 4; ++i) {
            const CornerState& c = corners_[static_cast<std::size_t>(i)];
            motion.omega[static_cast<std::size_t>(i)] = c.omega;
            // The angular speed the wheel would have if it rolled without slip; the drivetrain
            // sees both this and the real spin.
            motion.groundOmega[static_cast<std::size_t>(i)] = c.groundSpeed / c.radius;
            motion.contact[static_cast<std::size_t>(i)] = c.contact;
        }
        const DrivetrainOutput output = TRY(drivetrain_->advance(dt, input, motion));
        torque = output.torque;
        // The drivetrain can ask for full braking, for example while changing direction.
        if (output.directionBrake) {
            brake = 1;
        }
    }
    // While settling, the drivetrain was skipped above, and input and brake are cleared so only
    // springs and gravity act.
    if (settling_) {
        input = VehicleInput{};
        brake = 0;
    }

    // 3. Suspension and tyres, anti-roll, then the body moves.
    for (int i = 0; i < 4; ++i) {
        // A failing corner ends the tick before the body integrates, though forces from earlier
        // corners are already added.
        TRY(cornerStep(i, dt, input, torque[static_cast<std::size_t>(i)], brake, mechanics));
    }
    antiRoll();
    TRY(body_.integrate(dt));
    // 4. The body's own contacts with the ground and obstacles.
    bodyContacts(dt);
    // 5. Bump stops hold the body up; wheel lengths follow the ground.
    bumpStops();
    simulationTime_ += dt;
    if (!settling_) {
        updateSleep(dt);
    }
    return {};
}

Result<void> VehicleSim::cornerStep(int i, double dt, const VehicleInput& input, double driveTorque, double brake,
                                    bool mechanics) {
    const CornerDesign& design = design_.corners[static_cast<std::size_t>(i)];
    CornerState& c = corners_[static_cast<std::size_t>(i)];
    const WheelRecord* record = design.wheel ? &*design.wheel : nullptr;
    // Nk2 needs a wheel record; without one the corner uses another model even when Nk2 is chosen.
    const bool nk2 = design_.tyres.model == TyreModel::Nk2 && record != nullptr;

    // 1. The axis frame: a collapsing mount leans the wheel out.
    const double support = 1;
    // Collapse is 0 while the mount condition is at least 0.1 and reaches 1 at 0. At 0.05 it is
    // 0.5, a lean of 0.2 rad, positive on even corners and negative on odd ones.
    const double collapse = std::max(0.0, 1 - std::min(c.mountCondition, support) / 0.1);
    Matrix4 axis = rotationZ((i % 2 == 0 ? 0.4 : -0.4) * collapse);
    if (record != nullptr) {
        axis = multiply(axis, yawPitchRoll(record->orientation));
    }
    c.down = body_.directionToWorld(transformDirection(axis, {0, -1, 0}));
    // The hardpoint is the design centre raised by the rest length, so at rest length the wheel
    // centre sits at the design centre.
    c.hardpoint = body_.toWorld(design.center + Vec3{0, c.rest, 0});

    // 2. Spring and damper.
    const double k = springRate(i) * support;
    const double damping = damperRate(i) * support;

    // 3. How far the wheel reaches down to the ground.
    double reach = c.rest + c.droop;
    std::optional<GroundSample> ground;
    // The ground is sampled only while the strut points down clearly, with the hardpoint height as
    // limit, so a surface well above the hardpoint is not taken.
    if (c.down[1] < -0.05) {
        ground = ground_->sample(c.hardpoint[0], c.hardpoint[2], c.hardpoint[1]);
    }
    if (ground) {
        double height = ground->height;
        if (c.support) {
            // A wheel does not climb a wall in one step: the ground it may
            // stand on rises at most 2.2 m per metre from where it stood.
            const double dx = c.hardpoint[0] - (*c.support)[0];
            const double dz = c.hardpoint[2] - (*c.support)[2];
            // Example: 0.1 m from the last support, the ground may be at most 0.22 + 0.04 = 0.26 m
            // higher.
            height = std::min(height, (*c.support)[1] + 2.2 * simSqrt(dx * dx + dz * dz) + 0.04);
        }
        // Strut length that puts the wheel's bottom on the ground: hardpoint y 1.0, ground 0.2,
        // radius 0.3 and a vertical strut give 0.5.
        reach = (c.hardpoint[1] - height - c.radius) / (-c.down[1]);
    }

    // 4. Contact.
    c.contact = c.attached && c.condition > 0 && c.mountCondition > 0 && support > 0 && ground &&
                reach < c.rest + c.droop && c.down[1] < -0.05;
    c.length = std::clamp(reach, c.rest - c.bump, c.rest + c.droop);
    c.steerAngle = ackermannAngle(steering_, design.center[0], design_.ackermannLength, design.steering);
    if (!c.attached) {
        c.force = 0;
        return {};
    }
    if (!c.contact) {
        // 9. In the air: the wheel spins up or down freely.
        c.force = 0;
        c.slip = c.slipSpeed = c.lateralSpeed = 0;
        c.nativeSlip = {};
        c.support.reset();
        if (mechanics) {
            // Brake torque is at most 80 * |omega|, so it fades near standstill instead of
            // reversing the spin.
            const double brakeTorque = sign(c.omega) * std::min(80 * std::fabs(c.omega), 950 * design.brake * brake);
            c.omega += (driveTorque - brakeTorque - 0.25 * c.omega) / kWheelInertia * dt;
        }
        c.spin += c.omega * dt;
        return {};
    }

    // 5. The spring pushes along the ground normal at the hardpoint.
    const Vec3 normal = ground->normal;
    c.contactNormal = normal;
    c.surface = ground->surface;
    Vec3 contactPoint = c.hardpoint + c.down * reach - Vec3{0, c.radius, 0};
    // Speed along the normal at the hardpoint: positive while extending (rebound), negative while
    // compressing.
    const double normalSpeed = dot(body_.pointVelocity(c.hardpoint), normal);
    double force = 0;
    if (record != nullptr && record->force > 0) {
        double rebound = record->reboundDamping > 0 ? record->reboundDamping : 0.7 * record->bumpDamping;
        const double c2 = normalSpeed >= 0 ? rebound * support : record->bumpDamping * support;
        // The record model gives no force at full droop, never pulls the body down, and uses twice
        // the damping rate.
        force = reach >= c.rest + c.droop ? 0 : std::max(0.0, -(reach - c.rest) * k - 2 * normalSpeed * c2);
    } else {
        force = (c.rest - reach) * k - damping * normalSpeed;
    }
    // Past full bump the rate rises by 8k: 1 cm beyond adds 0.08k.
    force += std::max(0.0, c.rest - c.bump - reach) * 8 * k;
    // The spring never pulls, and no corner pushes more than three times the car's weight.
    force = std::clamp(force, 0.0, 3 * body_.box.mass * kGravity);
    c.force = force;
    body_.addForceAt(normal * force, c.hardpoint);
    // Remembered for the climb limit of the next step.
    c.support = Vec3{c.hardpoint[0], ground->height, c.hardpoint[2]};

    // 6. The wheel's directions on the ground.
    const Vec3 steered = transformDirection(rotationY(c.steerAngle), {0, 0, -1});
    Vec3 forward = body_.directionToWorld(transformDirection(axis, steered));
    // Forward is projected onto the ground plane before lateral is taken, so both lie in the plane
    // and are at right angles.
    forward = normalized(forward - normal * dot(forward, normal));
    const Vec3 lateral = cross(forward, normal);
    c.forward = forward;
    const Vec3 pointVelocity = body_.pointVelocity(contactPoint);
    const double u = dot(pointVelocity, forward);
    const double v = dot(pointVelocity, lateral);
    c.groundSpeed = u;
    c.lateralSpeed = v;
    c.contactPoint = contactPoint + Vec3{0, 0.012, 0};
    // The squared cosine between strut and normal, at least 0.25: 1 for an upright wheel on flat
    // ground. Tilted wheels grip less.
    const double alignment = std::max(0.25, dot(c.down, normal) * dot(c.down, normal));

    if (!mechanics) {
        // 8. The simple force model of a car without an engine's profiles.
        const double quarter = body_.box.mass / 4;
        const double rearHandbrake = i >= 2 ? input.handbrakeAxis : 0;
        const double braking = std::max(brake, rearHandbrake);
        // Four wheels of mass * 5/4 each push the car at 5 m/s² at full throttle.
        const double drive = input.throttle * body_.box.mass * 5 / 4;
        // Full braking would stop a quarter of the mass in a single step; without braking, a small
        // drag of 0.08 * u remains.
        const double resist = braking > 0 ? -u * quarter / dt * braking : -0.08 * u * quarter;
        double longitudinal = drive + resist;
        // The side force removes lateral speed over about six steps.
        double side = -v * quarter / (6 * dt);
        const double limit = 1.05 * force * alignment;
        const double total = simSqrt(longitudinal * longitudinal + side * side);
        // Friction circle: a longitudinal 3000 and side 4000 (total 5000) with a limit of 2500
        // both shrink by half, to 1500 and 2000.
        if (total > limit && total > 0) {
            longitudinal *= limit / total;
            side *= limit / total;
        }
        body_.addForceAt(forward * longitudinal + lateral * side, contactPoint);
        // In this model the wheel always rolls without slip.
        c.omega = u / c.radius;
        c.spin += u * dt / c.radius;
        c.slipSpeed = 0;
        c.slip = 0;
        return {};
    }

    // 7. Tyre forces from the model, then the wheel's spin.
    const double wheelSpeed = c.omega * c.radius;
    c.slipSpeed = wheelSpeed - u;
    // The divisor is at least 2 m/s so slip stays bounded near standstill: wheel 11 and ground 10
    // m/s give 1/11.
    c.slip = c.slipSpeed / std::max({2.0, std::fabs(u), std::fabs(wheelSpeed)});
    TyreForce tyre;
    if (nk2) {
        // Nk2 keeps a relaxed slip state across steps, so the tyre's slip lags the wheel's.
        c.nativeSlip = TRY(relaxedSlip(wheelSpeed, u, v, dt, c.nativeSlip));
        tyre = TRY(nk2TyreForce(*record, c.nativeSlip, force));
    } else {
        const TyreContact contact{c.slipSpeed, u, v, wheelSpeed, force, alignment};
        tyre = design_.tyres.model == TyreModel::Legacy ? legacyTyreForce(contact)
                                                       : pacejkaTyreForce(design_.tyres, contact, record);
    }
    double rolling = 0;
    if (record != nullptr) {
        // A negative rolling resistance would push the car: it is at least 0.
        const double coefficient =
            nk2 ? record->rollResistance * 0.01 : std::max(0.0, record->rollResistance - 0.003625);
        rolling = sign(c.omega) * force * c.radius * coefficient;
    }
    // One explicit step of wheel spin under drive torque, the tyre's reaction, rolling resistance
    // and a 0.15 * omega drag.
    auto spun = [&](double longitudinal) {
        return c.omega + (driveTorque - longitudinal * c.radius - rolling - 0.15 * c.omega) / kWheelInertia * dt;
    };
    double omega = spun(tyre.longitudinal);
    if (nk2) {
        // The force may not carry the wheel past the point of no slip in one step.
        const SlipState after = TRY(relaxedSlip(omega * c.radius, u, v, dt, c.nativeSlip));
        const double s = c.nativeSlip.longitudinal;
        // If the step would flip the slip's sign, the force is scaled as though slip moved in
        // proportion to it. With s 0.1 and after -0.3 it becomes a quarter, and the spin is
        // recomputed.
        if (after.longitudinal * s < 0 && after.longitudinal != s) {
            tyre.longitudinal *= std::fabs(s / (after.longitudinal - s));
            omega = spun(tyre.longitudinal);
        }
    }
    // The force is applied before braking, so brakes change only the spin this step and reach the
    // body through slip on the next one.
    body_.addForceAt(forward * tyre.longitudinal + lateral * tyre.lateral, contactPoint);

    // Brakes and ABS.
    const double rearHandbrake = i >= 2 ? input.handbrakeAxis : 0;
    if (nk2) {
        // Brake reduction shrinks as enginePowerFactor grows, which is floored at 0.01. It takes
        // rad/s off the spin, never past zero.
        const double w = 0.1 / std::max(0.01, design_.enginePowerFactor);
        const double reduction = std::max(0.0, 500 * dt * w *
                                                   (design_.brakePower[1] * input.handbrakeAxis * record->handBrake +
                                                    design_.brakePower[0] * brake * record->brake * support +
                                                    record->bearing));
        const double braked = sign(omega) * std::max(0.0, std::fabs(omega) - reduction);
        // Anti-lock braking runs only with the foot brake; handbrake braking alone bypasses it.
        omega = brake > 0 ? antiLockBraking(omega, braked, u, c.radius, design_.aids.abs) : braked;
    } else {
        if (brake > 0) {
            // Same low-speed fade as in the air: at omega 5 the torque is at most 400 N·m.
            const double braked =
                omega - std::min(80 * std::fabs(omega), 950 * design.brake) * brake * sign(omega) / kWheelInertia * dt;
            omega = antiLockBraking(omega, braked, u, c.radius, design_.aids.abs);
        }
        if (rearHandbrake > 0) {
            // The handbrake uses 30% of the wheel's brake torque and stops at zero spin.
            const double removed = 950 * design.brake * 0.3 * rearHandbrake / kWheelInertia * dt;
            omega = sign(omega) * std::max(0.0, std::fabs(omega) - removed);
        }
    }
    c.omega = omega;
    c.spin += c.omega * dt;
    return {};
}

// A zero velocity marks a wheel that has landed, which is skipped from then on.
void VehicleSim::moveLooseWheels(double dt) {
    for (LooseWheel& wheel : loose_) {
        if (lengthSquared(wheel.velocity) == 0) {
            continue;
        }
        wheel.velocity[1] -= kGravity * dt;
        wheel.position = wheel.position + wheel.velocity * dt;
        const double radius = corners_[static_cast<std::size_t>(wheel.corner)].radius;
        const auto ground = ground_->sample(wheel.position[0], wheel.position[2], wheel.position[1]);
        if (ground && wheel.position[1] - radius <= ground->height) {
            // It lands and stays: a loose wheel is scenery, not a body of its own.
            wheel.position[1] = ground->height + radius;
            wheel.velocity = {};
        }
    }
}

// Corners 0 and 1 form the first axle and 2 and 3 the second; even indices are the left. Example:
// sway 20,000 and the right 0.05 m longer gives 1000 N up at the left and down at the right,
// damped by their vertical speed difference and capped at half the weight.
void VehicleSim::antiRoll() {
    for (int axle = 0; axle < 2; ++axle) {
        CornerState& left = corners_[static_cast<std::size_t>(axle * 2)];
        CornerState& right = corners_[static_cast<std::size_t>(axle * 2 + 1)];
        const double sway = design_.swayForce[static_cast<std::size_t>(axle)];
        if (!left.contact || !right.contact || sway == 0) {
            continue;
        }
        const double limit = 0.5 * body_.box.mass * kGravity;
        const double vertical = body_.pointVelocity(left.hardpoint)[1] - body_.pointVelocity(right.hardpoint)[1];
        const double force = std::clamp((right.length - left.length) * sway -
                                            vertical * design_.swayDamping[static_cast<std::size_t>(axle)],
                                        -limit, limit);
        body_.addForceAt({0, force, 0}, left.hardpoint);
        body_.addForceAt({0, -force, 0}, right.hardpoint);
    }
}

// Four passes, so contacts late in one pass see the impulses of earlier ones.
void VehicleSim::bodyContacts(double dt) {
    const Vec3& lo = design_.body.boundsMin;
    const Vec3& hi = design_.body.boundsMax;
    const double restitution = settling_ ? 0 : 0.12;
    for (int pass = 0; pass < 4; ++pass) {
        for (int corner = 0; corner < 8; ++corner) {
            // Bits of the corner index choose each axis bound: 5 (binary 101) takes high x, low y
            // and high z.
            const Vec3 local{(corner & 1) ? hi[0] : lo[0], (corner & 2) ? hi[1] : lo[1], (corner & 4) ? hi[2] : lo[2]};
            const Vec3 point = body_.toWorld(local);
            if (const auto ground = ground_->sample(point[0], point[2], point[1] + 0.5)) {
                // Vertical penetration scaled by the normal's y, about the depth along the normal:
                // 0.1 m under a slope with y 0.8 gives 0.08.
                const double depth = (ground->height - point[1]) * ground->normal[1];
                if (depth > 0) {
                    const double impulse =
                        resolveContact(body_, point, ground->normal, depth, ContactResponse{restitution, 0.6});
                    if (impulse > 0) {
                        wake();
                    }
                }
            }
            if (settling_) {
                continue;
            }
            if (const auto hit = ground_->contact(point, 0.2, true, 0.2)) {
                if (resolveContact(body_, point, hit->normal, hit->depth, ContactResponse{0.18, 0.6}) > 0) {
                    wake();
                }
            }
        }
        if (!settling_) {
            if (const auto hit = ground_->bodyContact(bodyBox())) {
                if (resolveContact(body_, hit->point, hit->normal, hit->depth, ContactResponse{0.22, 0.6}) > 0) {
                    wake();
                }
            }
        }
    }
}

// Each wheel in contact gets up to four passes. A ground above the wheel's bottom at full bump by
// more than 1 mm pushes the body with no bounce and no friction. Then the strut's length and
// contact follow the final pose.
void VehicleSim::bumpStops() {
    for (CornerState& c : corners_) {
        if (!c.contact) {
            continue;
        }
        for (int pass = 0; pass < 4; ++pass) {
            // Re-read each pass from the current pose, so changes made to body_ by resolveContact
            // in the previous pass are seen.
            c.hardpoint = body_.toWorld(design_.corners[static_cast<std::size_t>(&c - corners_.data())].center +
                                        Vec3{0, c.rest, 0});
            const Vec3 stop = c.hardpoint + c.down * (c.rest - c.bump) - Vec3{0, c.radius, 0};
            const auto ground = ground_->sample(stop[0], stop[2], stop[1] + 0.5);
            if (!ground) {
                break;
            }
            const double depth = (ground->height - stop[1]) * ground->normal[1];
            if (depth <= 0.001) {
                break;
            }
            resolveContact(body_, stop, ground->normal, depth, ContactResponse{0, 0});
        }
        const auto ground = ground_->sample(c.hardpoint[0], c.hardpoint[2], c.hardpoint[1]);
        if (ground && c.down[1] < -0.05) {
            const double distance = (c.hardpoint[1] - ground->height - c.radius) / (-c.down[1]);
            c.length = std::clamp(distance, c.rest - c.bump, c.rest + c.droop);
            // This can end a contact but not start one, since only corners already in contact are
            // visited.
            c.contact = distance < c.rest + c.droop;
        }
    }
}

void VehicleSim::updateSleep(double dt) {
    if (!design_.sleepWhenResting) {
        return;
    }
    const Vec3 omega = body_.angularVelocity();
    // Still means under 0.1 m/s and 0.05 rad/s, with every loose wheel under 0.1 m/s as well.
    const bool moving = lengthSquared(body_.velocity) > 0.01 || lengthSquared(omega) > 0.0025 ||
                        std::any_of(loose_.begin(), loose_.end(),
                                    [](const LooseWheel& w) { return lengthSquared(w.velocity) > 0.01; });
    if (moving) {
        stillTime_ = 0;
        return;
    }
    stillTime_ += dt;
    // After 2 s of stillness the car sleeps, and then each tick only advances time until something
    // wakes it.
    if (stillTime_ >= 2) {
        sleep();
    }
}

}  // namespace velk::vehicle

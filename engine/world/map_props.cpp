/*
 * Simulates map props as rigid boxes. add turns a placement matrix and a local box into a
 * centre-of-mass state with a unit quaternion and solid-box inertia, then registers a collider
 * whose touch callback runs hit. hit wakes the prop, trades an impulse with the touching body and
 * splits their overlap by mass. update runs fixed kStep sub-steps of step on the awake props; step
 * integrates gravity and spin and resolves ground and wall contacts, and puts a prop to sleep once
 * it has stayed quiet. After each change the collider is rebuilt and the motion relative to the
 * placement goes to the prop's move callback.
 */
#include "engine/world/map_props.h"

#include <algorithm>
#include <cmath>

#include "engine/base/sim_math.h"
#include "engine/world/map_collision_math.h"

namespace velk::world {

using namespace geo;

namespace {

constexpr double kGravity = 9.81;
constexpr double kAngularDamping = 0.08;  // per second, on the angular momentum
// With the cap, one update runs at most six 120 Hz steps: 0.05 s plus any leftover below 1/120 s
// stays under seven steps.
constexpr double kMaxFrame = 0.05;        // a longer frame is simulated as this long
constexpr double kClosingSpeed = -0.01;   // slower approaches only separate, without a bounce
constexpr double kHitRestitution = 1.05;  // the vehicle's push, a little livelier than a plain bounce
// Overlap under 2 mm is left alone, and 60% of the rest is removed per hit: a 0.1 m depth gives
// (0.1 − 0.002) × 0.6 = 0.0588 m.
constexpr double kOverlapSlop = 0.002;
constexpr double kOverlapShare = 0.6;
constexpr double kGroundBounce = 0.12, kGroundFriction = 0.7, kGroundReach = 0.3;
constexpr double kWallBounce = 0.1, kWallFriction = 0.5, kCornerRadius = 0.025;
// The quiet thresholds compare squared speeds, so 0.015 m²/s² is about 0.12 m/s.
constexpr double kQuietSpeed2 = 0.015, kQuietSpin2 = 0.03, kQuietTime = 0.8;
// Each pass samples the corners again, because pushing the box out of one contact moves the
// others.
constexpr int kContactPasses = 3;
constexpr double kRestingSpeed = 0.3;  // m/s

// The shared simulation maths: the same bits natively and in WebAssembly.
double dampingFactor(double dt) { return simExp(-kAngularDamping * dt); }

using Quaternion = std::array<double, 4>;  // x, y, z, w

// A zero-length quaternion becomes the identity rotation instead of a division by zero.
Quaternion normalizedQuaternion(const Quaternion& q) {
    double size = simSqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    return size > 0 ? Quaternion{q[0] / size, q[1] / size, q[2] / size, q[3] / size} : Quaternion{0, 0, 0, 1};
}

// Rotation columns of a quaternion.
std::array<Vec3, 3> axesOf(const Quaternion& q) {
    // Each returned vector is the image of one body axis (x, y, z) under the rotation, and poseOf
    // stores these as matrix columns.
    double x = q[0], y = q[1], z = q[2], w = q[3];
    return {Vec3{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
            Vec3{2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
            Vec3{2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
}

// The quaternion of an orthonormal rotation given by its columns (Shepperd's method).
Quaternion quaternionOf(const std::array<Vec3, 3>& c) {
    // Shepperd's method branches on whichever of the trace and the three diagonal terms is
    // largest, so s stays well away from zero.
    double m00 = c[0][0], m11 = c[1][1], m22 = c[2][2];
    double trace = m00 + m11 + m22;
    Quaternion q{};
    if (trace > 0) {
        double s = simSqrt(trace + 1) * 2;
        q = {(c[1][2] - c[2][1]) / s, (c[2][0] - c[0][2]) / s, (c[0][1] - c[1][0]) / s, s / 4};
    } else if (m00 > m11 && m00 > m22) {
        double s = simSqrt(1 + m00 - m11 - m22) * 2;
        q = {s / 4, (c[1][0] + c[0][1]) / s, (c[2][0] + c[0][2]) / s, (c[1][2] - c[2][1]) / s};
    } else if (m11 > m22) {
        double s = simSqrt(1 + m11 - m00 - m22) * 2;
        q = {(c[1][0] + c[0][1]) / s, s / 4, (c[2][1] + c[1][2]) / s, (c[2][0] - c[0][2]) / s};
    } else {
        double s = simSqrt(1 + m22 - m00 - m11) * 2;
        q = {(c[2][0] + c[0][2]) / s, (c[2][1] + c[1][2]) / s, s / 4, (c[0][1] - c[1][0]) / s};
    }
    // Renormalising absorbs rounding error and any small departure of the columns from
    // orthonormal.
    return normalizedQuaternion(q);
}

// update uses this check both to decide whether to save a state as the fallback and to detect a
// blow-up after a step.
bool finiteState(const MapPropState& state) {
    return finite(state.position) && finite(state.velocity) && finite(state.angularMomentum) &&
           std::isfinite(state.rotation[0]) && std::isfinite(state.rotation[1]) && std::isfinite(state.rotation[2]) &&
           std::isfinite(state.rotation[3]);
}

// axes[column] becomes matrix column `column`, and the position fills the last column, so the
// matrix maps body coordinates to world coordinates.
Matrix4 poseOf(const std::array<Vec3, 3>& axes, const Vec3& position) {
    Matrix4 m = vehicle::identityMatrix();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) m[row][column] = axes[column][row];
        m[row][3] = position[row];
    }
    return m;
}

}  // namespace

Result<std::size_t> MapProps::add(const Matrix4& matrix, const MapAabb& box, double mass, Move move) {
    // Mass is checked before anything is built or registered, so a rejected prop adds no collider.
    if (!std::isfinite(mass) || mass <= 0) return fail("Invalid rigid mass");
    Prop prop;
    // The placement may carry a scale: the body keeps the rotation, the box
    // takes the scale.
    std::array<Vec3, 3> axes{};
    // Each column's length is the placement's scale on that axis. It is taken out of the rotation
    // and put into the half extents: a column of length 2 on a box 1 wide gives a half extent of
    // 1.
    for (int column = 0; column < 3; ++column) {
        Vec3 axis{matrix[0][column], matrix[1][column], matrix[2][column]};
        double size = length(axis);
        axes[column] = size > 0 ? scale(axis, 1 / size) : Vec3{0, 0, 0};
        prop.half[column] = (box.max[column] - box.min[column]) / 2 * size;
    }
    prop.centre = scale(geo::add(box.min, box.max), 0.5);
    prop.mass = mass;
    Vec3 size = scale(prop.half, 2);
    // Inertia of a solid box, m/12 · (b² + c²) per axis: a 1 m cube of 10 kg gets 10/12 · 2 ≈
    // 1.667 about each axis.
    prop.inertia = {mass / 12 * (size[1] * size[1] + size[2] * size[2]),
                    mass / 12 * (size[0] * size[0] + size[2] * size[2]),
                    mass / 12 * (size[0] * size[0] + size[1] * size[1])};
    // The state tracks the world position of the box's centre, so a box spanning y 0..1 placed at
    // y = 0 starts at y = 0.5.
    prop.state.position = vehicle::transformPoint(matrix, prop.centre);
    prop.state.rotation = quaternionOf(axes);
    // Seeding the fallback state here gives update something sound to restore even before the
    // first step.
    prop.rest = prop.state;
    // The reference pose is rebuilt from the normalised rotation and the centre, without the
    // scale. Current pose × placementInverse is therefore the identity until the prop moves.
    prop.placement = poseOf(axesOf(prop.state.rotation), prop.state.position);
    prop.placementInverse = mapInverseAffine(prop.placement);
    prop.move = std::move(move);
    props_.push_back(std::move(prop));
    // Props are only appended or all cleared, so this index stays valid for the collider callback
    // that captures it.
    std::size_t index = props_.size() - 1;
    refreshCollider(index);
    return index;
}

std::size_t MapProps::awake() const {
    return static_cast<std::size_t>(std::count_if(props_.begin(), props_.end(), [](const Prop& p) { return p.active; }));
}

// Calling each remover takes its box out of the obstacle index before the props are dropped; the
// accumulator is reset with them.
void MapProps::dispose() {
    for (Prop& prop : props_) prop.collider();
    props_.clear();
    accumulator_ = 0;
}

std::array<Vec3, 8> MapProps::corners(const Prop& prop) const {
    return mapBoxCorners(bodyMatrix(prop), prop.half);
}

Matrix4 MapProps::bodyMatrix(const Prop& prop) const { return poseOf(axesOf(prop.state.rotation), prop.state.position); }

// Computes R · I⁻¹ · Rᵀ · v: the vector is projected on each world-space body axis, divided by
// that principal inertia, and the parts are summed back.
Vec3 MapProps::applyInverseInertia(const Prop& prop, const Vec3& v) const {
    std::array<Vec3, 3> axes = axesOf(prop.state.rotation);
    Vec3 result{0, 0, 0};
    for (int i = 0; i < 3; ++i) result = geo::add(result, scale(axes[i], dot(axes[i], v) / prop.inertia[i]));
    return result;
}

Vec3 MapProps::angularVelocity(const Prop& prop) const { return applyInverseInertia(prop, prop.state.angularMomentum); }

// The index holds a box fixed at one pose, so the old box is removed and a new one is added at the
// current pose. Its callback captures this and the index.
void MapProps::refreshCollider(std::size_t index) {
    Prop& prop = props_[index];
    prop.collider();
    prop.collider = collision_.addBox(bodyMatrix(prop), prop.half,
                                      [this, index](MapBody& body, const MapContact& contact) { hit(index, body, contact); });
}

void MapProps::hit(std::size_t index, MapBody& body, const MapContact& contact) {
    Prop& prop = props_[index];
    // 1. The first touch wakes the prop as a rigid body where it stands.
    if (!prop.active) {
        prop.active = true;
        prop.quiet = 0;
    }
    // Because the normal points towards the body, the body is pushed along +n and the prop along
    // −n.
    const Vec3& n = contact.normal;  // from the prop towards the body
    MapBodyDynamics* other = body.dynamics;
    // A body without dynamics counts as infinitely heavy: its inverse mass is 0, it never moves,
    // and the prop takes the whole impulse and separation.
    double otherInverseMass = other != nullptr ? 1 / other->mass() : 0;

    // 2. An impulse along the normal when they close faster than a creep.
    Vec3 lever = sub(contact.point, prop.state.position);
    Vec3 propVelocity = geo::add(prop.state.velocity, cross(angularVelocity(prop), lever));
    Vec3 otherVelocity = other != nullptr ? other->velocityAt(contact.point) : Vec3{0, 0, 0};
    // closing is the relative normal velocity and is negative when they approach. A car at −3 m/s
    // along x against a resting prop gives −3, which is below the −0.01 threshold.
    double closing = dot(sub(otherVelocity, propVelocity), n);
    if (closing < kClosingSpeed) {
        // k is the effective inverse mass along n. For a hit in line with the centre the lever is
        // parallel to n and the prop's rotational term vanishes: 1/990 + 1/10 gives an impulse of
        // 1.05 · 3 / k ≈ 31.2.
        double k = otherInverseMass + 1 / prop.mass + dot(n, cross(applyInverseInertia(prop, cross(lever, n)), lever)) +
                   (other != nullptr ? other->rotationalTerm(contact.point, n) : 0);
        double size = -kHitRestitution * closing / k;
        if (other != nullptr) other->applyImpulse(contact.point, scale(n, size));
        prop.state.velocity = sub(prop.state.velocity, scale(n, size / prop.mass));
        prop.state.angularMomentum = sub(prop.state.angularMomentum, cross(lever, scale(n, size)));
        prop.quiet = 0;
    }

    // 3. Push them apart by most of the overlap, the lighter one further.
    double separation = std::max(0.0, contact.depth - kOverlapSlop) * kOverlapShare;
    // The prop's share is the other body's mass fraction, so the lighter one moves further:
    // against 990 kg, a 10 kg prop takes 0.99 of the separation and the car 0.01.
    double propShare = other != nullptr ? other->mass() / (other->mass() + prop.mass) : 1;
    if (other != nullptr) other->moveBy(scale(n, separation * (1 - propShare)));
    prop.state.position = sub(prop.state.position, scale(n, separation * propShare));

    // 4. The collider and the render placements follow.
    refreshCollider(index);
    if (prop.move) prop.move(vehicle::multiply(bodyMatrix(prop), prop.placementInverse));
}

// The prop is pushed out by the full depth first. An impulse follows only while the contact point
// still moves into the surface.
void MapProps::applyContact(Prop& prop, const Vec3& point, const Vec3& n, double depth, double bounce,
                            double friction) {
    Vec3 lever = sub(point, prop.state.position);
    prop.state.position = geo::add(prop.state.position, scale(n, depth));
    Vec3 velocity = geo::add(prop.state.velocity, cross(angularVelocity(prop), lever));
    double normalSpeed = dot(velocity, n);
    // A contact point at rest or separating along n gets no impulse; only the positional push
    // applies.
    if (normalSpeed >= 0) return;
    auto effectiveInverseMass = [&](const Vec3& direction) {
        return 1 / prop.mass + dot(direction, cross(applyInverseInertia(prop, cross(lever, direction)), lever));
    };
    // A resting contact does not bounce: below a few steps' worth of
    // gravity the approach is stopped, not reflected, so that a prop on the
    // ground comes to rest instead of chattering on its corners.
    if (-normalSpeed < kRestingSpeed) bounce = 0;
    double normalImpulse = -(1 + bounce) * normalSpeed / effectiveInverseMass(n);
    Vec3 impulse = scale(n, normalImpulse);
    Vec3 sliding = sub(velocity, scale(n, normalSpeed));
    double slidingSpeed = length(sliding);
    if (slidingSpeed > 1e-9) {
        Vec3 along = scale(sliding, 1 / slidingSpeed);
        // Coulomb friction: the impulse is at most enough to stop the sliding and at most friction
        // × the normal impulse, so it can never reverse the slide.
        double frictionImpulse = std::min(slidingSpeed / effectiveInverseMass(along), friction * normalImpulse);
        impulse = sub(impulse, scale(along, frictionImpulse));
    }
    prop.state.velocity = geo::add(prop.state.velocity, scale(impulse, 1 / prop.mass));
    // The impulse acts at the lever, so the angular momentum changes by lever × impulse.
    prop.state.angularMomentum = geo::add(prop.state.angularMomentum, cross(lever, impulse));
}

void MapProps::step(Prop& prop, double dt) {
    MapPropState& s = prop.state;
    // Gravity is added to the velocity before the position moves, so the new position uses the new
    // velocity.
    s.velocity[1] -= kGravity * dt;
    s.position = geo::add(s.position, scale(s.velocity, dt));
    // The damping factor is e^(−0.08·dt), which is independent of the step count for a given total
    // time.
    s.angularMomentum = scale(s.angularMomentum, dampingFactor(dt));
    Vec3 spin = angularVelocity(prop);
    const Quaternion& q = s.rotation;
    // q' = q + dt/2 · (spin, 0) ⊗ q
    Quaternion turn{spin[0] * q[3] + spin[1] * q[2] - spin[2] * q[1], spin[1] * q[3] + spin[2] * q[0] - spin[0] * q[2],
                    spin[2] * q[3] + spin[0] * q[1] - spin[1] * q[0],
                    -spin[0] * q[0] - spin[1] * q[1] - spin[2] * q[2]};
    // A first-order quaternion step drifts from unit length, so it is renormalised every step.
    s.rotation = normalizedQuaternion(
        {q[0] + dt / 2 * turn[0], q[1] + dt / 2 * turn[1], q[2] + dt / 2 * turn[2], q[3] + dt / 2 * turn[3]});

    for (int pass = 0; pass < kContactPasses; ++pass) {
        // The corners below the ground act as one contact at their middle:
        // a box landing flat takes no spin from the order its corners are
        // looked at, one landing on an edge turns about that edge.
        Vec3 pointSum{0, 0, 0}, normalSum{0, 0, 0};
        double deepest = 0;
        int below = 0;
        for (const Vec3& point : corners(prop)) {
            // The ground is sampled from 0.3 m above each corner, and only corners that lie below
            // the sampled height count.
            std::optional<GroundSample> ground = terrain_.sample(point[0], point[2], point[1] + kGroundReach);
            if (!ground || ground->height <= point[1]) continue;
            pointSum = geo::add(pointSum, point);
            normalSum = geo::add(normalSum, ground->normal);
            // Pushing by the deepest corner's depth lifts every sunken corner clear in one move.
            deepest = std::max(deepest, ground->height - point[1]);
            ++below;
        }
        if (below > 0) {
            applyContact(prop, scale(pointSum, 1.0 / below), normalized(normalSum), deepest, kGroundBounce,
                         kGroundFriction);
        }
        for (const Vec3& point : corners(prop)) {
            // Each corner is tested as a 2.5 cm sphere against the walls and resolved separately.
            if (std::optional<MapContact> wall = collision_.contact(point, kCornerRadius, false)) {
                applyContact(prop, point, wall->normal, wall->depth, kWallBounce, kWallFriction);
            }
        }
    }

    double spin2 = lengthSquared(angularVelocity(prop));
    if (lengthSquared(s.velocity) < kQuietSpeed2 && spin2 < kQuietSpin2) {
        prop.quiet += dt;
    } else {
        prop.quiet = 0;
    }
    // Quiet time builds up only over consecutive quiet steps. More than 0.8 s, which is 97 steps
    // at 120 Hz, zeroes the motion and puts the prop to sleep.
    if (prop.quiet > kQuietTime) {
        s.velocity = {0, 0, 0};
        s.angularMomentum = {0, 0, 0};
        prop.active = false;
    }
}

Result<void> MapProps::update(double seconds) {
    // The props awake before stepping are recorded, so a prop that falls asleep during this update
    // still gets its final collider and move.
    std::vector<std::size_t> wasActive;
    for (std::size_t i = 0; i < props_.size(); ++i) {
        if (props_[i].active) wasActive.push_back(i);
    }
    // With nothing awake, leftover time is dropped so a later wake does not replay it.
    if (wasActive.empty()) {
        accumulator_ = 0;
        return {};
    }
    // Non-finite and negative frames add nothing. For example, 0.02 s runs 2 steps and carries
    // 0.0033 s into the next update.
    accumulator_ += std::min(kMaxFrame, std::max(0.0, std::isfinite(seconds) ? seconds : 0.0));
    bool blewUp = false;
    while (accumulator_ >= kStep) {
        accumulator_ -= kStep;
        for (Prop& prop : props_) {
            if (!prop.active) continue;
            // The fallback is refreshed before each step, so it always holds the state from before
            // the step that failed.
            if (finiteState(prop.state)) prop.rest = prop.state;
            step(prop, kStep);
            if (!finiteState(prop.state)) {
                prop.state = prop.rest;
                prop.state.velocity = {0, 0, 0};
                prop.state.angularMomentum = {0, 0, 0};
                prop.active = false;
                blewUp = true;
            }
        }
    }
    for (std::size_t index : wasActive) {
        refreshCollider(index);
        Prop& prop = props_[index];
        if (prop.move) prop.move(vehicle::multiply(bodyMatrix(prop), prop.placementInverse));
    }
    // The failure is reported only after every prop has been stepped and published.
    if (blewUp) return fail("Non-finite rigid state");
    return {};
}

}  // namespace velk::world

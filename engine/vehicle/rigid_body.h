// The rigid body of a car: a box of mass with its centre of mass, position,
// orientation, linear velocity and angular momentum, integrated with a
// fixed step, and point contacts resolved with impulses.
#pragma once

#include <array>

#include "engine/base/result.h"
#include "engine/vehicle/part_config.h"

namespace velk::vehicle {

// Small vector helpers for the simulation (Vec3 is a plain array).
inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 operator-(const Vec3& a) { return {-a[0], -a[1], -a[2]}; }
inline Vec3 operator*(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline Vec3 operator*(double s, const Vec3& a) { return a * s; }
inline double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double lengthSquared(const Vec3& a) { return dot(a, a); }
double length(const Vec3& a);
// The unit vector along a, or a itself when it is (almost) zero.
Vec3 normalized(const Vec3& a);

// A rotation as a unit quaternion.
struct Quat {
    double w = 1, x = 0, y = 0, z = 0;
    friend bool operator==(const Quat&, const Quat&) = default;
};
Quat multiply(const Quat& a, const Quat& b);
Quat axisAngle(const Vec3& unitAxis, double angle);
Vec3 rotate(const Quat& q, const Vec3& v);
Quat normalized(const Quat& q);
// The rotation as a 3×3 block of a matrix with no translation.
Matrix4 rotationMatrix(const Quat& q);

// A box of mass: its bounds in the car frame and its centre of mass.
struct RigidBox {
    double mass = 1000;
    Vec3 boundsMin{-0.9, 0, -2.2};
    Vec3 boundsMax{0.9, 1.3, 2.2};
    Vec3 center{0, 0.5, 0};  // centre of mass, car frame
};

struct RigidBody {
    RigidBox box;
    Vec3 position{};      // the centre of mass in the world
    Quat orientation{};
    Vec3 velocity{};
    Vec3 momentum{};      // angular momentum, world
    Vec3 force{};
    Vec3 torque{};

    // 12/(m(b²+c²)), 12/(m(a²+c²)), 12/(m(a²+b²)) for box sizes a, b, c.
    Vec3 inverseInertiaBody() const;
    // ω = world inverse inertia × L.
    Vec3 angularVelocity() const;
    // The world inverse inertia applied to a vector.
    Vec3 applyInverseInertia(const Vec3& v) const;
    Vec3 pointVelocity(const Vec3& worldPoint) const;
    // compose(position, orientation) × translate(−center): car frame to world.
    Matrix4 worldMatrix() const;
    Vec3 toWorld(const Vec3& carPoint) const;
    Vec3 directionToWorld(const Vec3& carDirection) const;

    void addForceAt(const Vec3& force, const Vec3& worldPoint);
    void applyImpulse(const Vec3& impulse, const Vec3& worldPoint);
    // 1/m + n · ((I⁻¹ (r × n)) × r): how hard the body resists an impulse along n at a point.
    double impulseResistance(const Vec3& worldPoint, const Vec3& normal) const;

    // One step: gravity, forces, angular damping, then position and
    // orientation; forces are cleared. "Non-finite rigid state" when it blows up.
    Result<void> integrate(double dt);
};

inline constexpr double kGravity = 9.81;

struct ContactResponse {
    double restitution = 0.18;
    double friction = 0.6;
};

// Resolves a point contact of `body` (and `other`, when given) along `normal`
// (pointing out of the obstacle, towards body) with penetration `depth`:
// pushes the body out, removes the approach speed with a normal impulse and
// the sliding with a friction impulse. Returns the normal impulse.
double resolveContact(RigidBody& body, const Vec3& point, const Vec3& normal, double depth,
                      const ContactResponse& response, RigidBody* other = nullptr);

}  // namespace velk::vehicle

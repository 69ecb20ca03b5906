/*
 * Implements the vector and quaternion helpers and the rigid body of a car. Forces and torques are
 * summed by addForceAt, and integrate turns them into velocity, angular momentum, position and
 * orientation and then clears them, so forces for a step must be added before that step's
 * integrate. Angular velocity is never stored: it comes from the world angular momentum through
 * the box's inverse inertia, rotated by the current orientation. resolveContact acts between
 * steps: it moves positions directly and changes velocity and momentum through applyImpulse, using
 * impulseResistance as the effective inverse mass at the contact point.
 */
#include "engine/vehicle/rigid_body.h"

#include <algorithm>
#include <cmath>

#include "engine/base/sim_math.h"

namespace velk::vehicle {

double length(const Vec3& a) { return simSqrt(lengthSquared(a)); }

Vec3 normalized(const Vec3& a) {
    const double l = length(a);
    // Below 1e-12 the vector is returned undivided, so a zero vector stays zero instead of
    // becoming NaN.
    return l > 1e-12 ? a * (1.0 / l) : a;
}

Quat multiply(const Quat& a, const Quat& b) {
    // Hamilton product: with rotate, multiply(a, b) applies b first and then a, which integrate
    // relies on to put the step's rotation in the world frame.
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

Quat axisAngle(const Vec3& unitAxis, double angle) {
    double s = 0;
    double c = 1;
    // Only half the angle enters the quaternion; a quarter turn gives w = cos(π/4) ≈ 0.707.
    simSinCos(angle * 0.5, s, c);
    return {c, unitAxis[0] * s, unitAxis[1] * s, unitAxis[2] * s};
}

Vec3 rotate(const Quat& q, const Vec3& v) {
    const Vec3 u{q.x, q.y, q.z};
    const Vec3 t = cross(u, v) * 2.0;
    // Expands q v q* without a matrix: with t = 2(u × v), v' = v + w t + u × t, which holds for a
    // unit q.
    return v + t * q.w + cross(u, t);
}

Quat normalized(const Quat& q) {
    const double n = simSqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    // The negated test also catches NaN, which falls back to the identity rotation.
    if (!(n > 0)) {
        return Quat{};
    }
    return {q.w / n, q.x / n, q.y / n, q.z / n};
}

Matrix4 rotationMatrix(const Quat& q) {
    Matrix4 m = identityMatrix();
    const Vec3 ex = rotate(q, {1, 0, 0});
    const Vec3 ey = rotate(q, {0, 1, 0});
    const Vec3 ez = rotate(q, {0, 0, 1});
    for (int r = 0; r < 3; ++r) {
        m[r][0] = ex[r];
        m[r][1] = ey[r];
        m[r][2] = ez[r];
    }
    return m;
}

Vec3 RigidBody::inverseInertiaBody() const {
    const double a = box.boundsMax[0] - box.boundsMin[0];
    const double b = box.boundsMax[1] - box.boundsMin[1];
    const double c = box.boundsMax[2] - box.boundsMin[2];
    // Inverse principal moments of a solid box; for the default 1000 kg box (a = 1.8, b = 1.3, c =
    // 4.4) the X entry is 12 / (1000 · 21.05) ≈ 5.7e-4.
    return {12 / (box.mass * (b * b + c * c)), 12 / (box.mass * (a * a + c * c)), 12 / (box.mass * (a * a + b * b))};
}

Vec3 RigidBody::applyInverseInertia(const Vec3& v) const {
    // R diag(I⁻¹) Rᵀ v: into the body frame, scale, back.
    const Quat inverse{orientation.w, -orientation.x, -orientation.y, -orientation.z};
    const Vec3 local = rotate(inverse, v);
    const Vec3 inertia = inverseInertiaBody();
    return rotate(orientation, {local[0] * inertia[0], local[1] * inertia[1], local[2] * inertia[2]});
}

Vec3 RigidBody::angularVelocity() const { return applyInverseInertia(momentum); }

Vec3 RigidBody::pointVelocity(const Vec3& worldPoint) const {
    return velocity + cross(angularVelocity(), worldPoint - position);
}

Matrix4 RigidBody::worldMatrix() const {
    Matrix4 m = rotationMatrix(orientation);
    for (int r = 0; r < 3; ++r) {
        m[r][3] = position[r];
    }
    // position is the centre of mass, so the car frame is first shifted by −center; a car point
    // equal to center lands on position, as in toWorld.
    return multiply(m, translationMatrix(-box.center));
}

Vec3 RigidBody::toWorld(const Vec3& carPoint) const { return position + rotate(orientation, carPoint - box.center); }

Vec3 RigidBody::directionToWorld(const Vec3& carDirection) const { return rotate(orientation, carDirection); }

void RigidBody::addForceAt(const Vec3& f, const Vec3& worldPoint) {
    force = force + f;
    torque = torque + cross(worldPoint - position, f);
}

void RigidBody::applyImpulse(const Vec3& impulse, const Vec3& worldPoint) {
    velocity = velocity + impulse * (1.0 / box.mass);
    // Angular momentum changes by r × J, so angularVelocity reflects the impulse on its next call.
    momentum = momentum + cross(worldPoint - position, impulse);
}

double RigidBody::impulseResistance(const Vec3& worldPoint, const Vec3& normal) const {
    const Vec3 r = worldPoint - position;
    // Effective inverse mass along n at the point: a wanted velocity change divided by it gives
    // the impulse, as resolveContact uses it.
    return 1.0 / box.mass + dot(normal, cross(applyInverseInertia(cross(r, normal)), r));
}

Result<void> RigidBody::integrate(double dt) {
    velocity = velocity + force * (dt / box.mass);
    velocity[1] -= kGravity * dt;
    // Velocity is updated before it moves the body; angular momentum decays by exp(−0.08 dt),
    // about 0.99933 per step at 120 Hz.
    momentum = (momentum + torque * dt) * simExp(-0.08 * dt);
    position = position + velocity * dt;
    const Vec3 omega = angularVelocity();
    const double speed = length(omega);
    if (speed > 1e-12) {
        // The step's rotation multiplies on the left and the result is renormalized against drift;
        // below 1e-12 the orientation is left as it is, avoiding a division by zero speed.
        orientation = normalized(multiply(axisAngle(omega * (1.0 / speed), speed * dt), orientation));
    }
    force = {};
    torque = {};
    // One isfinite test per summed vector: any NaN or infinity component makes the sum non-finite.
    // The updated state stays in place when the failure is returned.
    const bool finite = std::isfinite(position[0] + position[1] + position[2]) &&
                        std::isfinite(velocity[0] + velocity[1] + velocity[2]) &&
                        std::isfinite(momentum[0] + momentum[1] + momentum[2]) &&
                        std::isfinite(orientation.w + orientation.x + orientation.y + orientation.z);
    if (!finite) {
        return fail("Non-finite rigid state");
    }
    return {};
}

double resolveContact(RigidBody& body, const Vec3& point, const Vec3& normal, double depth,
                      const ContactResponse& response, RigidBody* other) {
    // Only penetration beyond 1 mm is corrected, and 60% of it per call: depth 0.011 pushes 0.006.
    const double push = 0.6 * std::max(0.0, depth - 0.001);
    if (other == nullptr) {
        body.position = body.position + normal * push;
    } else {
        // Shared by inverse mass.
        const double a = 1 / body.box.mass;
        // For bodies of 1000 kg and 3000 kg, body moves 3/4 of the push and other 1/4.
        const double b = 1 / other->box.mass;
        body.position = body.position + normal * (push * a / (a + b));
        other->position = other->position - normal * (push * b / (a + b));
    }
    auto relativeVelocity = [&] {
        Vec3 v = body.pointVelocity(point);
        if (other != nullptr) {
            v = v - other->pointVelocity(point);
        }
        return v;
    };
    const double approach = -dot(relativeVelocity(), normal);
    // Separating contacts, and a NaN approach, get the positional push but no impulse.
    if (!(approach > 0)) {
        return 0;
    }
    double resistance = body.impulseResistance(point, normal);
    if (other != nullptr) {
        resistance += other->impulseResistance(point, normal);
    }
    // Restitution applies only above 0.8 m/s of approach; slower contacts get an impulse that only
    // stops the approach.
    const double bounce = approach > 0.8 ? response.restitution : 0;
    const double normalImpulse = (1 + bounce) * approach / resistance;
    body.applyImpulse(normal * normalImpulse, point);
    if (other != nullptr) {
        other->applyImpulse(normal * -normalImpulse, point);
    }
    // Friction: stop the sliding, up to friction × the normal impulse.
    const Vec3 v = relativeVelocity();
    const Vec3 sliding = v - normal * dot(v, normal);
    const double slidingSpeed = length(sliding);
    if (slidingSpeed > 1e-9 && response.friction > 0) {
        const Vec3 direction = sliding * (-1.0 / slidingSpeed);
        double tangentResistance = body.impulseResistance(point, direction);
        if (other != nullptr) {
            tangentResistance += other->impulseResistance(point, direction);
        }
        // The impulse that would stop the sliding, capped at friction times the normal impulse;
        // the sliding speed is measured after the normal impulse.
        const double frictionImpulse = std::min(slidingSpeed / tangentResistance, response.friction * normalImpulse);
        body.applyImpulse(direction * frictionImpulse, point);
        if (other != nullptr) {
            other->applyImpulse(direction * -frictionImpulse, point);
        }
    }
    return normalImpulse;
}

}  // namespace velk::vehicle

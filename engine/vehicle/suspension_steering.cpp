/*
 * Stateless per-step functions for one suspension corner: the Ackermann wheel angle, the
 * rate-limited steering angle, and the ABS hold-up of a braked wheel's spin.
 */
#include "engine/vehicle/suspension_steering.h"

#include <algorithm>
#include <cmath>

#include "engine/base/sim_math.h"

namespace velk::vehicle {

double ackermannAngle(double steering, double wheelX, double ackermannLength, double factor) {
    // Returning here avoids dividing by tan of an angle near zero.
    if (std::fabs(steering) < 1e-7 || factor == 0) {
        return 0;
    }
    if (ackermannLength == 0) {
        return steering * factor;
    }
    // The turning centre lies s to the side of the car's centre line; each
    // wheel points at right angles to its own line to that centre.
    const double s = ackermannLength / simTan(steering);
    // s is signed by the steering direction; each branch keeps the result's sign equal to the
    // steering's. For θ > 0 the left wheel (x < 0) gets atan2(L, s − |x|), the larger angle.
    return factor * (s <= 0 ? -simAtan2(ackermannLength, -s - wheelX) : simAtan2(ackermannLength, s + wheelX));
}

double steeringStep(double current, double target, double speed, double steeringAid, SteeringKind kind, double dt) {
    // Current 0.4 to target −0.6 has opposite signs, so it counts as not away from centre and
    // moves at rate 2.
    const bool awayFromCentre = target != 0 && std::fabs(target) > std::fabs(current) &&
                                (current == 0 || (current > 0) == (target > 0));
    double rate = 2;
    if (kind == SteeringKind::Digital && awayFromCentre) {
        const double ratio = speed / 15;
        // At 30 m/s the ratio is 2 and c = max(0.2, 0.4) = 0.4. Full aid gives a rate of 0.4, and
        // aid outside 0..1 is clamped.
        const double c = std::max(0.2, 2 / (1 + ratio * ratio));
        rate = 2 + (c - 2) * std::clamp(steeringAid, 0.0, 1.0);
    }
    const double limit = rate * dt;
    return current + std::clamp(target - current, -limit, limit);
}

double antiLockBraking(double unbrakedOmega, double brakedOmega, double groundSpeed, double radius, double aid) {
    // `!(aid > 0)` also rejects a NaN aid.
    if (!(aid > 0) || std::fabs(groundSpeed) < 3 || unbrakedOmega * groundSpeed <= 0) {
        return brakedOmega;
    }
    const double floor = 0.85 * std::fabs(groundSpeed) / std::max(0.01, radius);
    const double unbraked = std::fabs(unbrakedOmega);
    // The braked speed is kept as a magnitude but made negative if braking reversed its spin, so a
    // reversed wheel always lies below the floor.
    const double braked = std::fabs(brakedOmega) * (brakedOmega * unbrakedOmega > 0 ? 1 : -1);
    if (braked >= floor || unbraked <= floor) {
        return brakedOmega;
    }
    const double excess = floor - braked;
    // With r = 0.3 and U = 20 the floor is about 56.67. A braked speed of 10 with aid 0.5 becomes
    // about 33.33. An aid above 1 gives back no more than the excess.
    const double result = braked + excess * std::min(1.0, aid);
    // Restores the direction of the unbraked spin.
    return unbrakedOmega > 0 ? result : -result;
}

}  // namespace velk::vehicle

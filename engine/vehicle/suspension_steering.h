// Steering geometry and brake aids of a suspension corner: the Ackermann
// angle of each wheel, how fast the wheels follow the steering input, and
// the ABS limit on a braked wheel.
#pragma once

namespace velk::vehicle {

// The angle of a wheel at lateral position x (car frame, left negative) for
// the steering angle θ, with Ackermann length L (0: parallel steering) and
// the wheel's steering factor k (0: the wheel does not steer). Positive
// angles turn left.
double ackermannAngle(double steering, double wheelX, double ackermannLength, double factor);

enum class SteeringKind { Analog, Digital };

// The steering angle after one step of dt towards target (already scaled by
// maxSteer): at most h dt, h = 2 + (c − 2) l with c = max(0.2, 2/(1 + (speed/15)²))
// and l the steering aid, only for digital steering moving away from centre;
// returning, reversing or a zero target move at rate 2.
double steeringStep(double current, double target, double speed, double steeringAid, SteeringKind kind, double dt);

// ABS on one braked wheel: with aid a > 0, ground speed |U| ≥ 3 and the
// unbraked ω of U's sign, the braked ω may not fall below 0.85 |U|/max(0.01, r);
// the part of the reduction beyond that is given back in proportion a.
double antiLockBraking(double unbrakedOmega, double brakedOmega, double groundSpeed, double radius, double aid);

}  // namespace velk::vehicle

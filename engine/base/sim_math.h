// The maths functions of the simulation, one implementation for every target.
//
// The platform's libm differs between targets (glibc natively, wasi-libc in
// WebAssembly): `sin`, `exp`, `pow` may round differently in the last bit, and
// a simulation that integrates thousands of steps turns one bit into a
// different replay. Everything whose result must be bit-identical natively and
// in WebAssembly (vehicle physics, props, soft bodies) calls these instead.
//
// They are built only from IEEE-754 +, -, *, / and sqrt (correctly rounded on
// both targets) with floating-point contraction off, so that the same inputs
// give the same bits everywhere. They are accurate to a few units in the last
// place over the ranges a simulation uses (see sim_math_test.cpp): angles up to
// about a million radians, exponents over the whole double range.
#pragma once

namespace velk {

// Square root; sqrt is exact everywhere, kept here so the simulation has one spelling.
double simSqrt(double x);

double simSin(double x);
double simCos(double x);
// Sine and cosine of one angle in one reduction.
void simSinCos(double x, double& sine, double& cosine);
double simTan(double x);

double simAtan(double x);
// The angle of (x, y) in (-pi, pi], with the usual conventions for zeros and infinities.
double simAtan2(double y, double x);
double simAsin(double x);
double simAcos(double x);

double simExp(double x);
// Natural logarithm; NaN below zero, -infinity at zero.
double simLog(double x);
// x to the power y, with the usual conventions for zero, one, negative bases and infinities.
double simPow(double x, double y);

}  // namespace velk

// Two steps of the dyno's cycle simulation that guard against physically
// impossible states, exposed so that their limits can be tested directly.
#pragma once

namespace velk::vehicle::dyno_steps {

inline constexpr double kWallTemperature = 353.15;  // K
inline constexpr double kHeatLossTime = 95;         // s

// The gas temperature after a step of heat exchange with the cylinder wall:
// the change is (T − wall)·|T − wall|·min(1, dt/95), but never more than the
// whole difference, so the gas ends at the wall temperature at most, on
// either side of it.
double afterHeatLoss(double temperature, double dt);

// The mass left when the gas that takes `settledVolume` at the new pressure
// overflows the cylinder's `volume`: the overflow's share leaves, and never
// more than the cylinder holds.
double afterOutflow(double mass, double settledVolume, double volume);

}  // namespace velk::vehicle::dyno_steps

// A stock car for the empty test area, the tools and the physics tests: the
// proportions of a small sports coupé (2.6 m wheelbase, 1.2 t), with or
// without an engine and gearbox.
#pragma once

#include "engine/vehicle/vehicle_sim.h"

namespace velk::vehicle {

enum class StockDrive { SimpleForces, Drivetrain };

VehicleDesign stockCarDesign(StockDrive drive);

}  // namespace velk::vehicle

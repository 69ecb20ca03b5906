// The drivetrain's figures from the car's parts: gear ratios, final drive,
// drive shares, idle and rev limit, displacement. The chassis's own
// settings (its update state) win over the parts' profiles.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "engine/vehicle/drivetrain.h"
#include "engine/vehicle/drivetrain_profile.h"

namespace velk::vehicle {

// Forward ratios: the chassis's `ratio` array without its first element,
// positive values only; else `gears` (default 6, at most 6) entries
// ratio[1], ratio[2], ... of the transmission (0 where one is missing).
std::vector<double> forwardRatios(const std::vector<double>& chassisRatios, const MechanicalProfile* transmission);
// ratio[7] of the transmission, else −3.5.
double reverseRatio(const MechanicalProfile* transmission);
// The chassis's rearend_ratio, else the transmission's end_ratio, else 1.
double finalDrive(std::optional<double> rearendRatio, const MechanicalProfile* transmission);

// The share of the engine's torque each wheel gets (front left, front right,
// rear left, rear right): the wheels' own drive values (negative as 0)
// normalised when they add up to more than 0; else by the drive type:
// "DT_4WD", "DT_AWD" or "3" split by the front share, "DT_FWD" or "1" the
// front wheels, anything else the rear wheels.
Corners driveShares(const std::optional<Corners>& wheelDrive, std::string_view driveType,
                    std::optional<double> driveFront, std::optional<double> defaultDriveFront);

// Idle and rev limit: the chassis's values, else the block's (900, 6500).
double idleRpm(std::optional<double> chassisIdle, const MechanicalProfile* block);
double revLimit(std::optional<double> chassisLimit, const MechanicalProfile* block);

// π/4 × bore² × stroke × cylinders, with the block's bore and the crank's
// stroke in millimetres; 0 without them.
double engineDisplacement(const MechanicalProfile* block, const MechanicalProfile* crank);

}  // namespace velk::vehicle

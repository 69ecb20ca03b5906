// The engine dyno: a crank-angle simulation of one combustion cycle of a
// single cylinder at each rpm step of a table, giving the engine's torque
// and power curve (and a second curve with nitrous, when the engine has it).
// The scripts read maxima from it; the drivetrain samples the flywheel
// torque at any rpm.
//
// The simulation keeps its state in single precision (each stored value is
// rounded to float) so that the curve of an engine is the same number on
// every build.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/base/result.h"

namespace velk::vehicle {

// The engine as its DynoData fields describe it (defaults as a stock engine
// leaves them).
struct DynoInputs {
    double cylinders = 4;
    double Vmin = 0.00005;  // clearance volume, m³
    double bore = 0.082;    // m
    double stroke = 0.09;   // m
    double in_min = 0.005, in_max = 0.8;    // intake flow coefficient, closed and open
    double out_min = 0.005, out_max = 0.8;  // exhaust flow coefficient, closed and open
    double time_in_open = 0.001, time_in_close = 0.25;    // intake window, fractions of the cycle
    double time_out_open = 0.75, time_out_close = 0.99;   // exhaust window
    double time_burn = 0.003;  // s
    double RPM_limit = 7000;
    double time_spark_min = 0.48, time_spark_inc = -0.05;  // spark point and its change with rpm
    double time_spark_RPM0 = 2000, time_spark_RPM1 = 5000;
    double rpm_turbo_mul = 16, rpm_turbo_opt = 85000, rpm_turbo_range = 20000;
    double P_turbo_max = 0, P_turbo_waste = 10;
    double mixture_H = 1000000;  // J per kg of mixture
    double mixture_ratio = 14;   // air to fuel by mass
    double max_air_consumption = 0, max_fuel_consumption = 0;  // kg/s caps, 0 = none
    double intercooling = 1;
    double maxRPM = 0;  // table end, 0 = from the piston speed
    double nitro_H = 1, nitro_cooling = 1;
};

// The fields in the order they are checked, with their members.
struct DynoField {
    std::string_view name;
    double DynoInputs::*member;
};
const std::vector<DynoField>& dynoFields();

struct DynoCurve {
    std::int32_t rpmStep = 0;         // rpm per table entry
    double requestedStep = 0;         // the table size asked for
    double maximumRpm = 0;            // the table end
    std::vector<float> torque;        // N·m per entry; entry 0 is 0
    std::vector<float> watts;         // net power per entry
    std::vector<float> nitroTorque;   // empty without nitrous
    std::vector<float> nitroWatts;
    float displacement = 0;           // m³, all cylinders
    float compression = 0;            // ratio
    float maxTorque = 0;
    float maxHp = 0;
    float torqueRpm = 0;
    float hpRpm = 0;
};

// What carries over between cycles and between calculations on the same
// engine: the last cycle's consumption, which the caps compare against.
struct DynoState {
    float fuelUse = 0;  // kg/s
    float airUse = 0;   // kg/s
};

// Computes the curve for a table of about `size` entries. Failures:
// "DynoData.calcDyno: non-finite {field}", "...: invalid table size",
// "...: unsupported cylinder geometry", "...: unsupported RPM table range",
// "...: non-finite primary combustion cycle", "...: invalid nitrous
// combustion table". `state` advances only when the calculation succeeds.
Result<DynoCurve> calcDyno(const DynoInputs& inputs, double size, DynoState& state);

// The curve at `rpm`, linear between entries, blended with the nitrous
// curve by `nitrous` (0 to 1) when it has one; 0 for rpm that is not finite,
// negative, or at or past the last full interval.
float sampleTorque(const DynoCurve& curve, double rpm, double nitrous = 0);
float sampleWatts(const DynoCurve& curve, double rpm, double nitrous = 0);

inline constexpr double kHorsepowerPerWatt = 0.001341;

}  // namespace velk::vehicle

/*
 * Builds an engine's torque and power curve over rpm by simulating one cylinder's gas through a
 * two-turn cycle, step by step. calcDyno checks the inputs and derives the fixed Cylinder. It then
 * picks an rpm step, and runTable handles each rpm: operatingAt sets that rpm's conditions and
 * runCycle repeats until the mean pressure settles. The DynoState carries the last cycle's fuel
 * and air use between cycles, rpm steps and calls, and is written back only when the whole curve
 * succeeds. sampleTorque and sampleWatts read the finished tables by linear interpolation.
 */
#include "engine/vehicle/dyno.h"

#include "engine/vehicle/dyno_steps.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace velk::vehicle {
namespace {

// Fixed properties of the simulated cylinder and its surroundings.
constexpr double kRodLength = 0.15;                // m
// calcDyno scales this by pressure over 101325 Pa, so at kAmbientPressure the intake density
// equals this value.
constexpr double kAirDensity = 1.2929;             // kg/m³ at ambient pressure
constexpr double kHeatCapacity = 712;              // J/(kg·K)
constexpr double kAmbientPressure = 101325;        // Pa
constexpr double kBackPressure = 111457.5;         // Pa in the exhaust port
constexpr double kAmbientTemperature = 293.15;     // K, also the exhaust port's
// The burn shortens by this share per rpm. At 4000 rpm the share is 0.2, so the burn lasts 80% of
// time_burn. It stops growing at kMaxBurnShortening, which is reached at 18000 rpm.
constexpr double kBurnShortening = 0.00005;        // per rpm
constexpr double kMaxBurnShortening = 0.9;
constexpr float kCompressionExponent = 1.3f;
constexpr float kTemperatureExponent = 0.3f;
constexpr double kFriction = 2e-8;                 // W per rpm³
constexpr double kMinimumVolume = 1e-7;            // m³
constexpr double kMinimumPressure = 1e-6;          // Pa
constexpr int kStepsPerCycle = 231;
// Time grows in float steps of period/231, so rounding can leave it just below the period after
// 231 steps. One extra step is allowed before the cycle is rejected.
constexpr int kMaxStepsPerCycle = 232;
// An rpm gets at most eleven cycles: the first one plus up to ten re-runs while the mean pressure
// settles.
constexpr int kMaxExtraCycles = 10;
constexpr double kConvergence = 0.05;
// This is used only when maxRPM is not positive, to derive where the table ends.
constexpr double kPistonSpeed = 45;                // m/s at the derived table end
constexpr double kFourPi = 4 * std::numbers::pi;

// The arithmetic is done in double, and each stored quantity is rounded to single precision
// through this function.
float f32(double value) { return static_cast<float>(value); }

std::string message(std::string_view what) { return "DynoData.calcDyno: " + std::string(what); }

// What stays fixed for one calculation.
struct Cylinder {
    float count, clearance, crankRadius, area, swept, intakeDensity, exhaustDensity;
    float airShare, fuelShare;
    const DynoInputs* inputs;
};

// What stays fixed for one rpm step.
struct Operating {
    float rpm, period, omega, dt;
    float sparkTime, burnDuration;
    float intakePressure, intakeTemperature, intakeDensity;
    float mixtureEnergy;
};

struct CycleOutcome {
    float meanPressure, torque, netPower, fuelUse, airUse;
};

// A window of the cycle from `open` to `close` (seconds), wrapping past the
// end of the cycle when it closes before it opens.
bool insideWindow(float time, double open, double close) {
    // With open 0.2 and close 0.5 the window is open strictly between them.
    if (close > open) return open < time && time < close;
    // With open 0.9 and close 0.1 the window is open after 0.9 or before 0.1. When open equals
    // close, every time except that exact one counts as open.
    return time > open || time < close;
}

// One valve's exchange with its port over a step: gas leaves when the port
// pressure is lower, fresh gas (mixing temperature and mixture energy by
// mass) enters when it is higher.
struct Port {
    float pressure, density, temperature, energy;
    bool intake;
};

struct Gas {
    float pressure, temperature, volume, mass, energy;
    float inductedAir = 0, inductedFuel = 0;
};

void exchange(Gas& gas, const Port& port, double coefficient, float dt, const Cylinder& cylinder) {
    // This is the share of the pressure gap closed in this step. A coefficient of 0.5 with dt
    // 0.0001 closes 5% of the gap, and large coefficients close all of it.
    const double blend = std::min(1.0, coefficient * dt * 1000);
    const float target = f32(std::max(kMinimumPressure, gas.pressure + blend * (port.pressure - gas.pressure)));
    // The volume the cylinder's gas takes at the target pressure.
    const double settled = double(gas.volume) * gas.pressure / target;
    // When the port pressure is equal or lower, the settled volume is at least the current volume
    // and gas leaves. At equal pressure nothing leaves.
    if (settled >= gas.volume) {
        gas.mass = f32(dyno_steps::afterOutflow(gas.mass, settled, gas.volume));
    } else {
        // The entering mass is the port's density, scaled to the target pressure, times the volume
        // the cylinder's gas no longer fills.
        const float entering = f32(double(target) / port.pressure * port.density * (gas.volume - settled));
        const double total = double(gas.mass) + entering;
        // This guard avoids dividing by zero when an empty cylinder meets a port that adds no
        // mass.
        if (total > 0) {
            gas.temperature = f32((double(gas.mass) * gas.temperature + double(entering) * port.temperature) / total);
            gas.energy = f32((double(gas.mass) * gas.energy + double(entering) * port.energy) / total);
        }
        gas.mass = f32(total);
        // Only intake inflow counts as inducted, and it is split into air and fuel by the mixture
        // shares. Exhaust gas pushed back into the cylinder is not counted.
        if (port.intake) {
            gas.inductedAir = f32(gas.inductedAir + double(entering) * cylinder.airShare);
            gas.inductedFuel = f32(gas.inductedFuel + double(entering) * cylinder.fuelShare);
        }
    }
    gas.pressure = target;
}

// One cycle (two turns of the crank) from the intake charge to the end of
// the exhaust stroke.
Result<CycleOutcome> runCycle(const Cylinder& cylinder, const Operating& at) {
    const DynoInputs& in = *cylinder.inputs;
    // The cycle starts at top with the clearance volume, filled with intake gas at intake
    // pressure, temperature and density.
    Gas gas{at.intakePressure, at.intakeTemperature, cylinder.clearance,
            f32(double(cylinder.clearance) * at.intakeDensity), at.mixtureEnergy};
    const Port intake{at.intakePressure, at.intakeDensity, at.intakeTemperature, at.mixtureEnergy, true};
    const Port exhaust{f32(kBackPressure), cylinder.exhaustDensity, f32(kAmbientTemperature), 0, false};
    const double r = cylinder.crankRadius;
    const double period = at.period;
    const double burnEnd = double(at.sparkTime) + at.burnDuration;
    float time = 0, angle = 0, burned = 0, work = 0;
    int steps = 0;
    // Each cycle covers one period, which is two crank turns, in steps of at.dt.
    while (time < at.period) {
        if (++steps > kMaxStepsPerCycle) return fail(message("non-finite primary combustion cycle"));
        time = f32(double(time) + at.dt);
        angle = f32(double(angle) + double(at.omega) * at.dt);
        // The angle wraps after 4π, so it measures position within the two-turn cycle.
        if (angle >= kFourPi) angle = f32(angle - kFourPi);
        const float startPressure = gas.pressure;
        const float startVolume = gas.volume;

        // Piston position from the crank angle, then adiabatic compression.
        const double side = r * std::sin(angle);
        // drop is the distance from the crank centre to the piston pin. At angle 0 it equals rod
        // plus radius, which leaves only the clearance volume.
        const double drop = std::sqrt(kRodLength * kRodLength - side * side) + r * std::cos(angle);
        gas.volume = f32(std::max(kMinimumVolume, (r + kRodLength - drop) * cylinder.area + cylinder.clearance));
        // When the volume shrinks the ratio is above 1, which raises both pressure and
        // temperature.
        const float ratio = f32(double(startVolume) / gas.volume);
        gas.pressure = f32(double(gas.pressure) * std::pow(ratio, kCompressionExponent));
        gas.temperature = f32(double(gas.temperature) * std::pow(ratio, kTemperatureExponent));

        // Combustion: the burned share grows through the burn window; a burn
        // that the window left unfinished completes at once.
        bool inBurn;
        double sinceSpark;
        // If the spark time plus the burn duration still fits in the period, the burn window is
        // contiguous.
        if (burnEnd <= period) {
            inBurn = at.sparkTime <= time && time < burnEnd;
            sinceSpark = double(time) - at.sparkTime;
        } else {
            // Otherwise the window wraps past the cycle's end, and the time since the spark is
            // counted across the wrap.
            inBurn = time >= at.sparkTime || time < burnEnd - period;
            sinceSpark = time >= at.sparkTime ? double(time) - at.sparkTime : double(time) + period - at.sparkTime;
        }
        float fraction = burned;
        if (inBurn) fraction = f32(std::min(1.0, sinceSpark / at.burnDuration));
        else if (burned > 0) fraction = 1;
        if (fraction != burned) {
            // Newly burned mixture adds heat in proportion to its share of the charge energy.
            // Pressure rises with temperature because the volume is fixed during this step.
            const float heated = f32(gas.temperature + double(fraction - burned) * gas.energy / kHeatCapacity);
            gas.pressure = f32(double(gas.pressure) * heated / gas.temperature);
            gas.temperature = heated;
            burned = fraction;
        }
        // Once the burn is complete, the charge's energy is cleared so it cannot heat the gas a
        // second time in this cycle.
        if (burned >= 1) {
            burned = 0;
            gas.energy = 0;
        }

        // The valves.
        const bool intakeOpen = insideWindow(time, in.time_in_open * period, in.time_in_close * period);
        const bool exhaustOpen = insideWindow(time, in.time_out_open * period, in.time_out_close * period);
        // The intake exchange runs before the exhaust, and the exhaust exchange starts from
        // whatever state the intake left.
        exchange(gas, intake, intakeOpen ? in.in_max : in.in_min, at.dt, cylinder);
        exchange(gas, exhaust, exhaustOpen ? in.out_max : in.out_min, at.dt, cylinder);

        // Heat goes to (or comes from) the wall.
        const float cooled = f32(dyno_steps::afterHeatLoss(gas.temperature, at.dt));
        // Pressure follows the temperature change, again at fixed volume.
        gas.pressure = f32(double(gas.pressure) * cooled / gas.temperature);
        gas.temperature = cooled;

        // Work is the trapezoid of the start and end pressures times the volume change, summed
        // over the cycle.
        work = f32(work + (double(gas.pressure) + startPressure) / 2 * (double(gas.volume) - startVolume));
    }
    CycleOutcome outcome;
    // Near-zero swept volume gives a mean pressure of 0 instead of dividing by it.
    outcome.meanPressure = cylinder.swept > 1e-8 ? f32(double(work) / cylinder.swept) : 0;
    outcome.torque = f32(double(cylinder.count) * work * 0.125);
    const double rpm = at.rpm;
    // The per-cylinder cycle work is scaled by rpm/60 and the cylinder count, less a friction loss
    // that grows with the cube of rpm.
    outcome.netPower = f32(rpm * work / 60 * cylinder.count - rpm * rpm * rpm * kFriction);
    outcome.fuelUse = f32(double(gas.inductedFuel) / at.period * cylinder.count);
    outcome.airUse = f32(double(gas.inductedAir) / at.period * cylinder.count);
    // A failure here aborts the whole table, and calcDyno then discards the state.
    if (!std::isfinite(outcome.torque) || !std::isfinite(outcome.netPower)) {
        return fail(message("non-finite primary combustion cycle"));
    }
    return outcome;
}

// The conditions at one rpm: spark point, turbo boost, burn duration.
Operating operatingAt(const DynoInputs& in, const Cylinder& cylinder, double rpm, double baseTemperature,
                      double energy) {
    Operating at;
    at.rpm = f32(rpm);
    // At 3000 rpm the period is 0.04 s, omega is about 314 rad/s and dt is 0.04/231 s.
    at.period = f32(120 / rpm);
    at.omega = f32(rpm * std::numbers::pi / 30);
    at.dt = f32(double(at.period) / kStepsPerCycle);

    double spark = in.time_spark_min;
    // Spark advance rises linearly from RPM0 to RPM1 and holds after RPM1. It is skipped when RPM1
    // is not above RPM0.
    if (in.time_spark_RPM1 > in.time_spark_RPM0 && rpm >= in.time_spark_RPM0) {
        const double progress = std::clamp((rpm - in.time_spark_RPM0) / (in.time_spark_RPM1 - in.time_spark_RPM0), 0.0, 1.0);
        spark += in.time_spark_inc * progress;
    }
    at.sparkTime = f32(spark * at.period);
    at.burnDuration = f32(in.time_burn * (1 - std::min(kMaxBurnShortening, rpm * kBurnShortening)));

    double boost = 1;
    // Turbo pressure peaks where rpm × rpm_turbo_mul equals rpm_turbo_opt. It falls linearly to 0
    // at rpm_turbo_range away, and is capped at P_turbo_waste.
    if (in.rpm_turbo_mul > 0 && in.rpm_turbo_range > 0) {
        double pressure =
            std::clamp(1 - std::abs(rpm * in.rpm_turbo_mul - in.rpm_turbo_opt) / in.rpm_turbo_range, 0.0, 1.0) * in.P_turbo_max;
        pressure = std::min(pressure, in.P_turbo_waste);
        // A pressure of 0.44 gives a boost of 1.2. Intake pressure then becomes 1.44 × ambient,
        // while temperature and density scale by 1.2.
        boost = std::sqrt(pressure + 1);
    }
    at.intakePressure = f32(boost * boost * kAmbientPressure);
    at.intakeTemperature = f32(boost * baseTemperature);
    at.intakeDensity = f32(boost * cylinder.intakeDensity);
    at.mixtureEnergy = f32(energy);
    return at;
}

struct Table {
    std::vector<float> torque, watts;
    float maxTorque = 0, maxPower = 0, torqueRpm = 0, hpRpm = 0;
};

// The table of one combustion setup (plain or nitrous).
Result<Table> runTable(const DynoInputs& in, const Cylinder& cylinder, std::int32_t step, std::int64_t entries,
                       double baseTemperature, double energy, DynoState& state) {
    Table table;
    table.torque.assign(static_cast<std::size_t>(entries) + 1, 0);
    table.watts.assign(static_cast<std::size_t>(entries) + 1, 0);
    float bestPressure = -INFINITY, bestPower = -INFINITY;
    for (std::int64_t s = 1; s <= entries; ++s) {
        const double rpm = double(s) * step;
        Operating at = operatingAt(in, cylinder, rpm, baseTemperature, energy);
        CycleOutcome outcome{};
        float estimate = 0;
        for (int cycle = 0; cycle <= kMaxExtraCycles; ++cycle) {
            // The consumption caps act on the last cycle's consumption.
            Operating capped = at;
            // The caps scale against the previous cycle's use. A cap of 0.01 with a last use of
            // 0.02 halves the mixture energy.
            if (in.max_fuel_consumption > 0 && state.fuelUse > in.max_fuel_consumption) {
                capped.mixtureEnergy = f32(at.mixtureEnergy * (in.max_fuel_consumption / state.fuelUse));
            }
            if (in.max_air_consumption > 0 && state.airUse > in.max_air_consumption) {
                capped.intakePressure = f32(at.intakePressure * (in.max_air_consumption / state.airUse));
            }
            outcome = TRY(runCycle(cylinder, capped));
            state.fuelUse = outcome.fuelUse;
            state.airUse = outcome.airUse;
            // The loop stops when the mean pressure is within 5% of the running estimate. The
            // first cycle only seeds that estimate.
            if (cycle > 0 && std::abs(double(outcome.meanPressure) - estimate) < kConvergence * std::abs(estimate)) break;
            // Later estimates blend 40% of the old estimate with 60% of the new result, which
            // damps swings between cycles.
            estimate = cycle == 0 ? outcome.meanPressure : f32(0.4 * estimate + 0.6 * outcome.meanPressure);
        }
        table.torque[s] = outcome.torque;
        table.watts[s] = outcome.netPower;
        // The torque peak is chosen by mean pressure, which is the cycle work over the swept
        // volume.
        if (outcome.meanPressure > bestPressure) {
            bestPressure = outcome.meanPressure;
            table.maxTorque = outcome.torque;
            table.torqueRpm = f32(rpm);
        }
        if (outcome.netPower > bestPower) {
            bestPower = outcome.netPower;
            table.maxPower = outcome.netPower;
            table.hpRpm = f32(rpm);
        }
    }
    return table;
}

// Entries of a table with this step, or the range failure.
Result<std::int64_t> entryCount(double tableEnd, double step) {
    // For example, tableEnd 8000 with step 100 gives 80 entries. The tables hold 81 floats because
    // index 0 stays 0.
    const double entries = std::trunc(std::trunc(tableEnd) / step);
    // The negated check also rejects NaN.
    if (!(entries >= 1 && entries <= 65536)) return fail(message("unsupported RPM table range"));
    return static_cast<std::int64_t>(entries);
}

}  // namespace

// Each entry pairs a name with a DynoInputs member, which lets calcDyno check and round every
// field in one loop.
const std::vector<DynoField>& dynoFields() {
    static const std::vector<DynoField> fields = {
        {"cylinders", &DynoInputs::cylinders},
        {"Vmin", &DynoInputs::Vmin},
        {"bore", &DynoInputs::bore},
        {"stroke", &DynoInputs::stroke},
        {"in_min", &DynoInputs::in_min},
        {"in_max", &DynoInputs::in_max},
        {"out_min", &DynoInputs::out_min},
        {"out_max", &DynoInputs::out_max},
        {"time_in_open", &DynoInputs::time_in_open},
        {"time_in_close", &DynoInputs::time_in_close},
        {"time_out_open", &DynoInputs::time_out_open},
        {"time_out_close", &DynoInputs::time_out_close},
        {"time_burn", &DynoInputs::time_burn},
        {"RPM_limit", &DynoInputs::RPM_limit},
        {"time_spark_min", &DynoInputs::time_spark_min},
        {"time_spark_inc", &DynoInputs::time_spark_inc},
        {"time_spark_RPM0", &DynoInputs::time_spark_RPM0},
        {"time_spark_RPM1", &DynoInputs::time_spark_RPM1},
        {"rpm_turbo_mul", &DynoInputs::rpm_turbo_mul},
        {"rpm_turbo_opt", &DynoInputs::rpm_turbo_opt},
        {"rpm_turbo_range", &DynoInputs::rpm_turbo_range},
        {"P_turbo_max", &DynoInputs::P_turbo_max},
        {"P_turbo_waste", &DynoInputs::P_turbo_waste},
        {"mixture_H", &DynoInputs::mixture_H},
        {"mixture_ratio", &DynoInputs::mixture_ratio},
        {"max_air_consumption", &DynoInputs::max_air_consumption},
        {"max_fuel_consumption", &DynoInputs::max_fuel_consumption},
        {"intercooling", &DynoInputs::intercooling},
        {"maxRPM", &DynoInputs::maxRPM},
        {"nitro_H", &DynoInputs::nitro_H},
        {"nitro_cooling", &DynoInputs::nitro_cooling},
    };
    return fields;
}

Result<DynoCurve> calcDyno(const DynoInputs& raw, double size, DynoState& state) {
    // 1. Checks. The engine's fields are single-precision numbers.
    DynoInputs in = raw;
    for (const DynoField& field : dynoFields()) {
        // A non-finite field fails with its name; the fields that pass are rounded to float in the
        // working copy.
        if (!std::isfinite(in.*field.member)) return fail(message("non-finite " + std::string(field.name)));
        in.*field.member = f32(in.*field.member);
    }
    if (!std::isfinite(size) || size <= 0) return fail(message("invalid table size"));
    const double crankRadius = f32(in.stroke / 2);
    const double boreRadius = f32(in.bore / 2);
    // Keeping the crank radius within the rod length keeps rod² − side² non-negative in runCycle.
    if (crankRadius < 0 || crankRadius > kRodLength || boreRadius < 0) {
        return fail(message("unsupported cylinder geometry"));
    }

    // 2. The cylinder.
    Cylinder cylinder;
    cylinder.inputs = &in;
    cylinder.count = f32(in.cylinders);
    cylinder.clearance = f32(in.Vmin);
    cylinder.crankRadius = f32(crankRadius);
    cylinder.area = f32(double(std::numbers::pi_v<float>) * boreRadius * boreRadius);
    cylinder.swept = f32(double(cylinder.area) * in.stroke);
    cylinder.intakeDensity = f32(kAmbientPressure / 101325 * kAirDensity);
    cylinder.exhaustDensity = f32(kBackPressure / 101325 * kAirDensity);
    // A mixture ratio of 14 gives an air share of 14/15 and a fuel share of 1/15.
    cylinder.airShare = f32(in.mixture_ratio / (in.mixture_ratio + 1));
    cylinder.fuelShare = f32(1 / (in.mixture_ratio + 1));
    // A crank radius of 0.044 m gives about 9766 rpm. A radius of 0 gives infinity, which the step
    // check then rejects.
    const double tableEnd = in.maxRPM > 0 ? in.maxRPM : f32(kPistonSpeed / crankRadius * 60 / (2 * std::numbers::pi));

    // 3. The table's step and length.
    const double step = std::trunc(std::max(tableEnd / size, 1.0));
    if (!std::isfinite(step) || step >= 2147483647.0) return fail(message("unsupported RPM table range"));
    const std::int64_t entries = TRY(entryCount(tableEnd, step));

    // 4-9. Each rpm step's cycle. The state carries over only on success.
    DynoState next = state;
    DynoCurve curve;
    curve.rpmStep = static_cast<std::int32_t>(step);
    curve.requestedStep = size;
    curve.maximumRpm = tableEnd;
    curve.displacement = f32(double(cylinder.swept) * cylinder.count);
    curve.compression = f32((double(cylinder.swept) + cylinder.clearance) / cylinder.clearance);
    // Intercooling scales the ambient temperature that sets the plain table's charge temperature.
    const Table plain = TRY(runTable(in, cylinder, curve.rpmStep, entries, kAmbientTemperature * in.intercooling,
                                     in.mixture_H, next));
    curve.torque = plain.torque;
    curve.watts = plain.watts;
    curve.maxTorque = plain.maxTorque;
    curve.torqueRpm = plain.torqueRpm;
    curve.maxHp = f32(double(plain.maxPower) * kHorsepowerPerWatt);
    curve.hpRpm = plain.hpRpm;

    // 10. Nitrous: more energy per charge, a cooler charge.
    if (in.nitro_H - 1 > 0.0001 || in.nitro_cooling - 1 > 0.0001) {
        // There is no minimum of 1 here, so a table end below the size fails for nitrous.
        const double nitrousStep = std::trunc(tableEnd / size);
        if (!(nitrousStep >= 1)) return fail(message("invalid nitrous combustion table"));
        if (nitrousStep >= 2147483647.0) return fail(message("unsupported RPM table range"));
        const std::int64_t nitrousEntries = TRY(entryCount(tableEnd, nitrousStep));
        const Table nitrous = TRY(runTable(in, cylinder, static_cast<std::int32_t>(nitrousStep), nitrousEntries,
                                           kAmbientTemperature * in.nitro_cooling, in.mixture_H * in.nitro_H, next));
        curve.nitroTorque = nitrous.torque;
        curve.nitroWatts = nitrous.watts;
    }
    state = next;
    return curve;
}

namespace {

double sampleTable(const std::vector<float>& table, double position) {
    const double index = std::floor(position);
    const double fraction = position - index;
    // Position 30.5 blends entries 30 and 31 equally. Positions from the last index on give 0.
    if (index + 1 >= double(table.size())) return 0;
    const auto i = static_cast<std::size_t>(index);
    return double(table[i]) * (1 - fraction) + double(table[i + 1]) * fraction;
}

float sample(const DynoCurve& curve, const std::vector<float>& main, const std::vector<float>& nitrous, double rpm,
             double share) {
    // Negative or non-finite rpm, or a curve with no step, samples as 0.
    if (!std::isfinite(rpm) || rpm < 0 || curve.rpmStep <= 0) return 0;
    const double position = rpm / curve.rpmStep;
    const double value = sampleTable(main, position);
    // Without a nitrous table the share is ignored and only the main table is read.
    if (nitrous.empty()) return f32(value);
    return f32(value * (1 - share) + sampleTable(nitrous, position) * share);
}

}  // namespace

float sampleTorque(const DynoCurve& curve, double rpm, double nitrous) {
    return sample(curve, curve.torque, curve.nitroTorque, rpm, nitrous);
}

float sampleWatts(const DynoCurve& curve, double rpm, double nitrous) {
    return sample(curve, curve.watts, curve.nitroWatts, rpm, nitrous);
}

namespace dyno_steps {

double afterHeatLoss(double temperature, double dt) {
    const double gap = temperature - kWallTemperature;
    // The change grows with the square of the gap and keeps the gap's sign. A gap of 10 with a
    // time factor of 0.01 gives a change of 1 degree.
    double change = gap * std::abs(gap) * std::min(1.0, dt / kHeatLossTime);
    // Limit the size of the change, not its signed value: a signed limit
    // (at most the gap) would let gas colder than the wall jump past it.
    if (std::abs(change) > std::abs(gap)) change = gap;
    return temperature - change;
}

double afterOutflow(double mass, double settledVolume, double volume) {
    // A settled volume 1.2 times the current volume sends 20% of the mass out.
    const double leaving = (settledVolume - volume) / volume * mass;
    // A valve that empties the cylinder in one step leaves it empty, not
    // with a negative mass.
    return std::max(0.0, mass - leaving);
}

}  // namespace dyno_steps

}  // namespace velk::vehicle

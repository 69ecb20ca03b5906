#include "engine/vehicle/dyno.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/vehicle/dyno_steps.h"

namespace velk::vehicle {
namespace {

// The engine of the demo car's block: a 1.9 litre four; the rest of its
// fields keep their defaults.
DynoInputs demoEngine() {
    DynoInputs in;
    in.cylinders = 4;
    in.Vmin = 0.000052;
    in.bore = 0.0825;
    in.stroke = 0.088;
    in.RPM_limit = 6800;
    return in;
}

// The same with a turbocharger at its best around 5000 rpm and a fixed table end.
DynoInputs turboEngine() {
    DynoInputs in = demoEngine();
    in.time_burn = 0.0032;
    in.P_turbo_max = 0.6;
    in.rpm_turbo_mul = 14;
    in.rpm_turbo_opt = 70000;
    in.rpm_turbo_range = 40000;
    in.maxRPM = 8000;
    return in;
}

// One cycle at one rpm, written out from the model's equations in double
// precision, one line per rule, as a check on the engine's single-precision
// implementation. Returns {torque, net power}.
std::pair<double, double> referenceCycle(const DynoInputs& in, double rpm) {
    const double pi = M_PI, L = 0.15, r = in.stroke / 2, rb = in.bore / 2;
    const double area = double(float(M_PI)) * rb * rb;
    const double period = 120 / rpm, omega = rpm * pi / 30, dt = period / 231;
    // Spark point, turbo, burn duration.
    double spark = in.time_spark_min;
    if (in.time_spark_RPM1 > in.time_spark_RPM0 && rpm >= in.time_spark_RPM0) {
        spark += in.time_spark_inc * std::min(1.0, (rpm - in.time_spark_RPM0) / (in.time_spark_RPM1 - in.time_spark_RPM0));
    }
    const double x = std::min(in.P_turbo_waste,
                              std::clamp(1 - std::abs(rpm * in.rpm_turbo_mul - in.rpm_turbo_opt) / in.rpm_turbo_range, 0.0, 1.0) *
                                  in.P_turbo_max);
    const double t = std::sqrt(x + 1);
    const double pIn = t * t * 101325, TIn = t * 293.15 * in.intercooling, rhoIn = t * 1.2929;
    const double pEx = 111457.5, rhoEx = 111457.5 / 101325 * 1.2929;
    const double burn = in.time_burn * (1 - std::min(0.9, rpm * 0.00005));
    const double sparkAt = spark * period;

    double p = pIn, T = TIn, e = in.mixture_H, V = in.Vmin, m = in.Vmin * rhoIn;
    double time = 0, theta = 0, fraction = 0, work = 0;
    while (time < period) {
        time += dt;
        theta = std::fmod(theta + omega * dt, 4 * pi);
        const double p0 = p, V0 = V;
        V = std::max(1e-7, (r + L - (std::sqrt(L * L - std::pow(r * std::sin(theta), 2)) + r * std::cos(theta))) * area + in.Vmin);
        p *= std::pow(V0 / V, 1.3);
        T *= std::pow(V0 / V, 0.3);
        // Burn (this fixture's window never wraps).
        double next = fraction;
        if (time >= sparkAt && time < sparkAt + burn) next = (time - sparkAt) / burn;
        else if (fraction > 0) next = 1;
        const double T1 = T + (next - fraction) * e / 712;
        p *= T1 / T;
        T = T1;
        fraction = next;
        if (fraction >= 1) fraction = 0, e = 0;
        // Valves: intake, then exhaust.
        const bool inOpen = in.time_in_open * period < time && time < in.time_in_close * period;
        const bool outOpen = in.time_out_open * period < time && time < in.time_out_close * period;
        const struct {
            double k, pp, rho, Tp, ep;
        } ports[] = {{inOpen ? in.in_max : in.in_min, pIn, rhoIn, TIn, in.mixture_H},
                     {outOpen ? in.out_max : in.out_min, pEx, rhoEx, 293.15, 0}};
        for (const auto& port : ports) {
            const double pb = std::max(1e-6, p + std::min(1.0, port.k * dt * 1000) * (port.pp - p));
            const double S = V * p / pb;
            if (S >= V) {
                m = std::max(0.0, m - (S - V) / V * m);
            } else {
                const double dm = pb / port.pp * port.rho * (V - S);
                T = (m * T + dm * port.Tp) / (m + dm);
                e = (m * e + dm * port.ep) / (m + dm);
                m += dm;
            }
            p = pb;
        }
        // Heat loss, limited to the difference to the wall.
        const double g = T - 353.15;
        double loss = g * std::abs(g) * std::min(1.0, dt / 95);
        if (std::abs(loss) > std::abs(g)) loss = g;
        p *= (T - loss) / T;
        T -= loss;
        work += (p + p0) / 2 * (V - V0);
    }
    return {in.cylinders * work * 0.125, rpm * work / 60 * in.cylinders - rpm * rpm * rpm * 2e-8};
}

TEST(Dyno, EnginesMatchTheModelAtThreeRpmSteps) {
    for (const auto& [name, engine] : {std::pair{"demo", demoEngine()}, std::pair{"turbo", turboEngine()}}) {
        DynoState state;
        const auto curve = calcDyno(engine, 80, state);
        ASSERT_TRUE(curve.has_value()) << curve.error().message();
        EXPECT_EQ(curve->torque.size(), 81u) << name;
        EXPECT_EQ(curve->torque[0], 0) << name;
        // Low, middle (the turbo's best point, 70000 / 14 = 5000 rpm, for the
        // turbo engine) and high rpm.
        for (const int entry : {12, 50, 75}) {
            const double rpm = double(entry) * curve->rpmStep;
            const auto [torque, power] = referenceCycle(engine, rpm);
            // Within 0.5 %: the cycle runs until its clock passes the period,
            // and a clock summed in single precision may stop one step
            // (1/231 of the cycle) later than one summed in double.
            EXPECT_NEAR(curve->torque[entry], torque, std::abs(torque) * 5e-3) << name << " " << rpm;
            EXPECT_NEAR(curve->watts[entry], power, std::abs(power) * 5e-3) << name << " " << rpm;
            EXPECT_GT(torque, 50) << name << " " << rpm;  // a running engine, not a degenerate cycle
        }
        // The derived figures.
        const double swept = double(float(M_PI)) * 0.04125 * 0.04125 * 0.088;
        EXPECT_NEAR(curve->displacement, swept * 4, 1e-9);
        EXPECT_NEAR(curve->compression, (swept + 0.000052) / 0.000052, 1e-4);
        // Maxima come from the table.
        float best = 0;
        for (float t : curve->torque) best = std::max(best, t);
        EXPECT_EQ(curve->maxTorque, best) << name;
        EXPECT_EQ(curve->torque[static_cast<std::size_t>(curve->torqueRpm / curve->rpmStep)], best) << name;
        const std::size_t hpEntry = static_cast<std::size_t>(curve->hpRpm / curve->rpmStep);
        EXPECT_NEAR(curve->maxHp, curve->watts[hpEntry] * kHorsepowerPerWatt, 1e-3) << name;
        for (float w : curve->watts) EXPECT_LE(w, curve->watts[hpEntry]) << name;
        EXPECT_TRUE(curve->nitroTorque.empty());
    }
    // The demo engine's table ends where the piston averages 45 m/s.
    DynoState state;
    EXPECT_EQ(calcDyno(demoEngine(), 80, state)->rpmStep, 122);
}

TEST(Dyno, TableRangeFromThePistonSpeed) {
    // Without maxRPM the table ends where the piston averages 45 m/s.
    DynoInputs in;
    DynoState state;
    const auto curve = calcDyno(in, 100, state);
    ASSERT_TRUE(curve.has_value()) << curve.error().message();
    EXPECT_NEAR(curve->maximumRpm, 45 / 0.045 * 60 / (2 * M_PI), 0.01);
    EXPECT_EQ(curve->rpmStep, 95);
    EXPECT_EQ(curve->torque.size(), 101u);
    // A table of more entries than rpm gets a step of 1.
    in.maxRPM = 50;
    const auto fine = calcDyno(in, 200, state);
    ASSERT_TRUE(fine.has_value());
    EXPECT_EQ(fine->rpmStep, 1);
    EXPECT_EQ(fine->torque.size(), 51u);
}

TEST(Dyno, FailuresNameTheirCause) {
    const auto with = [](auto change) {
        DynoInputs in;
        change(in);
        return in;
    };
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        DynoInputs in;
        double size;
        const char* message;
    } cases[] = {
        {DynoInputs{}, 0, "DynoData.calcDyno: invalid table size"},
        {DynoInputs{}, -5, "DynoData.calcDyno: invalid table size"},
        {DynoInputs{}, nan, "DynoData.calcDyno: invalid table size"},
        {with([&](DynoInputs& in) { in.Vmin = nan; }), 100, "DynoData.calcDyno: non-finite Vmin"},
        {with([&](DynoInputs& in) { in.nitro_cooling = -inf; in.RPM_limit = inf; }), 100,
         "DynoData.calcDyno: non-finite RPM_limit"},
        {with([&](DynoInputs& in) { in.stroke = 0.31; }), 100, "DynoData.calcDyno: unsupported cylinder geometry"},
        {with([&](DynoInputs& in) { in.stroke = -0.01; }), 100, "DynoData.calcDyno: unsupported cylinder geometry"},
        {with([&](DynoInputs& in) { in.bore = -0.01; }), 100, "DynoData.calcDyno: unsupported cylinder geometry"},
        {with([&](DynoInputs& in) { in.stroke = 0; }), 100, "DynoData.calcDyno: unsupported RPM table range"},
        {with([&](DynoInputs& in) { in.maxRPM = 1e12; }), 1, "DynoData.calcDyno: unsupported RPM table range"},
        {with([&](DynoInputs& in) { in.maxRPM = 0.5; }), 1, "DynoData.calcDyno: unsupported RPM table range"},
        {with([&](DynoInputs& in) { in.maxRPM = 10000000; }), 1e6, "DynoData.calcDyno: unsupported RPM table range"},
        {with([&](DynoInputs& in) { in.mixture_H = 1e38; }), 10, "DynoData.calcDyno: non-finite primary combustion cycle"},
        {with([&](DynoInputs& in) { in.maxRPM = 50; in.nitro_H = 1.5; }), 100,
         "DynoData.calcDyno: invalid nitrous combustion table"},
    };
    for (const auto& c : cases) {
        DynoState state{1.5f, 2.5f};
        const auto curve = calcDyno(c.in, c.size, state);
        ASSERT_FALSE(curve.has_value()) << c.message;
        EXPECT_EQ(curve.error().message(), c.message);
        // A failed calculation leaves the engine's state as it was.
        EXPECT_EQ(state.fuelUse, 1.5f);
        EXPECT_EQ(state.airUse, 2.5f);
    }
}

TEST(Dyno, NitrousTableAndBlendedSampling) {
    DynoInputs in = turboEngine();
    in.nitro_H = 1.4;
    in.nitro_cooling = 1.0;
    DynoState state;
    const auto curve = calcDyno(in, 80, state);
    ASSERT_TRUE(curve.has_value()) << curve.error().message();
    ASSERT_EQ(curve->nitroTorque.size(), curve->torque.size());
    EXPECT_GT(curve->nitroTorque[30], curve->torque[30] * 1.1);  // more energy per charge, more torque

    // Linear between entries, blended by the nitrous share, rounded to float.
    const double rpm = 3025;
    const double plain = curve->torque[30] * 0.75 + curve->torque[31] * 0.25;
    const double boosted = curve->nitroTorque[30] * 0.75 + curve->nitroTorque[31] * 0.25;
    EXPECT_EQ(sampleTorque(*curve, rpm), float(plain));
    EXPECT_EQ(sampleTorque(*curve, rpm, 1), float(boosted));
    EXPECT_EQ(sampleTorque(*curve, rpm, 0.5), float(plain * 0.5 + boosted * 0.5));
    EXPECT_EQ(sampleWatts(*curve, 3000), curve->watts[30]);
    // Outside the table: nothing.
    EXPECT_EQ(sampleTorque(*curve, -1), 0);
    EXPECT_EQ(sampleTorque(*curve, std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(sampleTorque(*curve, 7999), float(curve->torque[79] * 0.01 + curve->torque[80] * 0.99));
    EXPECT_EQ(sampleTorque(*curve, 8000), 0);  // the last entry has no interval after it
    EXPECT_EQ(sampleTorque(DynoCurve{}, 1000), 0);
}

TEST(Dyno, FuelCapHoldsConsumptionDownAcrossCalls) {
    DynoInputs in = turboEngine();
    DynoState free;
    const auto uncapped = calcDyno(in, 80, free);
    ASSERT_TRUE(uncapped.has_value());
    in.max_fuel_consumption = free.fuelUse * 0.5f;  // half of what the top entry burns
    DynoState capped;
    const auto first = calcDyno(in, 80, capped);
    ASSERT_TRUE(first.has_value());
    EXPECT_LT(first->torque[80], uncapped->torque[80] * 0.8);
    // Below the cap nothing changes.
    EXPECT_EQ(first->torque[10], uncapped->torque[10]);
    // The cap takes energy out of the charge, not charge out of the
    // cylinder: the engine still draws as much mixture, and the state keeps
    // that consumption for the next calculation.
    EXPECT_EQ(capped.fuelUse, free.fuelUse);
    const auto second = calcDyno(in, 80, capped);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->torque, first->torque);
}

TEST(Dyno, HeatLossAndOutflowStayPhysical) {
    using dyno_steps::afterHeatLoss;
    using dyno_steps::afterOutflow;
    // Small steps follow the quadratic law on both sides of the wall.
    EXPECT_NEAR(afterHeatLoss(453.15, 0.0095), 453.15 - 100 * 100 * 0.0001, 1e-9);
    EXPECT_NEAR(afterHeatLoss(253.15, 0.0095), 253.15 + 100 * 100 * 0.0001, 1e-9);
    // Large steps end at the wall: hot gas cools to it, cold gas warms to it
    // and not thousands of kelvin past it.
    EXPECT_DOUBLE_EQ(afterHeatLoss(1353.15, 1), 353.15);
    EXPECT_DOUBLE_EQ(afterHeatLoss(300, 95), 353.15);
    EXPECT_DOUBLE_EQ(afterHeatLoss(353.15, 95), 353.15);
    // A share of the gas leaves; a valve that would take more than all of it empties the cylinder.
    EXPECT_DOUBLE_EQ(afterOutflow(2, 1.5, 1), 1);
    EXPECT_DOUBLE_EQ(afterOutflow(2, 3, 1), 0);
    EXPECT_DOUBLE_EQ(afterOutflow(2, 1, 1), 2);
}

}  // namespace
}  // namespace velk::vehicle

// The vehicle simulation's costs: calcDyno for one engine (the demo car's
// block, a table of 100 entries), and the drivetrain step of a car driving
// with a dyno curve, in steps per second against the 120 steps a second of
// the physics clock (the margin is their ratio). Best of N rounds,
// processor time.
//   velk_bench_vehicle [ROUNDS]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "bench/process_clock.h"
#include "engine/vehicle/drivetrain.h"
#include "engine/vehicle/dyno.h"

namespace {

using namespace velk::vehicle;

constexpr int kDynoCalls = 20;
constexpr int kSteps = 200000;
constexpr double kPhysicsRate = 120;

DynoInputs demoEngine() {
    DynoInputs in;
    in.Vmin = 0.000052;
    in.bore = 0.0825;
    in.stroke = 0.088;
    in.RPM_limit = 6800;
    return in;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    double bestDyno = 1e30;
    DynoCurve curve;
    for (int round = 0; round < rounds; ++round) {
        const double start = cpuSeconds();
        for (int i = 0; i < kDynoCalls; ++i) {
            DynoState state;
            auto result = calcDyno(demoEngine(), 100, state);
            if (!result) {
                std::fprintf(stderr, "%s\n", result.error().message().c_str());
                return 2;
            }
            curve = std::move(*result);
        }
        bestDyno = std::min(bestDyno, (cpuSeconds() - start) / kDynoCalls);
    }
    std::printf("calcDyno (demo engine, %zu entries): %.3f ms per call; max torque %.1f N·m at %.0f rpm\n",
                curve.torque.size() - 1, bestDyno * 1e3, curve.maxTorque, curve.torqueRpm);

    DrivetrainSetup setup;
    setup.ratios = {3.5, 2.1, 1.4, 1.0, 0.8};
    setup.finalDrive = 3.9;
    setup.curve = &curve;
    setup.displacement = curve.displacement;
    double bestStep = 1e30;
    double checksum = 0;
    for (int round = 0; round < rounds; ++round) {
        Drivetrain drivetrain(setup);
        VehicleInput input;
        input.throttle = 0.8;
        WheelMotion wheels;
        double speed = 0;
        const double dt = 1 / kPhysicsRate;
        const double start = cpuSeconds();
        for (int i = 0; i < kSteps; ++i) {
            // A car that accelerates, then rolls back to a stop, over and over.
            speed = std::fmod(speed + 0.05, 60.0);
            wheels.speed = speed;
            wheels.omega.fill(speed / 0.3 * 1.02);
            wheels.groundOmega.fill(speed / 0.3);
            auto out = drivetrain.advance(dt, input, wheels);
            if (!out) {
                std::fprintf(stderr, "%s\n", out.error().message().c_str());
                return 2;
            }
            checksum += out->torque[2];
        }
        bestStep = std::min(bestStep, (cpuSeconds() - start) / kSteps);
    }
    const double stepsPerSecond = 1 / bestStep;
    std::printf("drivetrain step: %.0f steps per second (%.0f ns per step); margin over %g Hz: %.0fx (checksum %.3g)\n",
                stepsPerSecond, bestStep * 1e9, kPhysicsRate, stepsPerSecond / kPhysicsRate, checksum);
    return 0;
}

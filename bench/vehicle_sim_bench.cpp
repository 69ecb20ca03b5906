// The vehicle physics step's speed: one car at 120 Hz driving a lap of
// throttle, curves and braking, and 20 cars on the shared clock pushing into
// each other, each in simulated seconds per wall second (real time is 1;
// the margin over it is the figure). Best of N rounds, processor time.
//   velk_bench_vehicle_sim [ROUNDS]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "bench/process_clock.h"
#include "engine/vehicle/plane_ground.h"
#include "engine/vehicle/vehicle_sim_stock.h"
#include "engine/vehicle/vehicle_sim_world.h"

namespace {

using namespace velk::vehicle;

constexpr double kSimulatedSeconds = 30;
constexpr int kCars = 20;

// The driver's controls at time t: start, full throttle, weaving, braking.
VehicleInput controls(double t, double phase) {
    VehicleInput input;
    input.start = t < 1.5;
    input.throttle = t < 1.5 ? 0 : (std::fmod(t + phase, 10.0) < 7 ? 1.0 : 0.0);
    input.brake = std::fmod(t + phase, 10.0) >= 8.5;
    input.steer = std::fmod(t + phase, 6.0) < 3 ? 0.4 : -0.4;
    return input;
}

double oneCar() {
    PlaneGround ground;
    auto car = MUST(VehicleSim::create(stockCarDesign(StockDrive::Drivetrain), ground, 120));
    car->placeAt({0, 0, 0}, 0);
    const double start = cpuSeconds();
    for (int frame = 0; frame < kSimulatedSeconds * 60; ++frame) {
        MUST(car->advance(1.0 / 60, controls(frame / 60.0, 0)));
    }
    return kSimulatedSeconds / (cpuSeconds() - start);
}

double twentyCars(int& pushes) {
    PlaneGround ground;
    VehicleWorld world = MUST(VehicleWorld::create(120));
    std::vector<std::unique_ptr<VehicleSim>> cars;
    for (int i = 0; i < kCars; ++i) {
        auto car = MUST(VehicleSim::create(stockCarDesign(StockDrive::Drivetrain), ground, 120));
        // Pairs face each other 14 m apart, the pairs 6 m side by side: they meet head on.
        const int pair = i / 2;
        const bool second = i % 2 == 1;
        car->placeAt({pair * 6.0, 0, second ? -14.0 : 0.0}, second ? 3.14159265358979 : 0.0);
        MUST(world.add(*car));
        cars.push_back(std::move(car));
    }
    pushes = 0;
    world.onContacts = [&pushes](const std::vector<CarPairContact>& contacts) {
        pushes += static_cast<int>(contacts.size());
    };
    const double start = cpuSeconds();
    for (int frame = 0; frame < kSimulatedSeconds * 60; ++frame) {
        for (int i = 0; i < kCars; ++i) {
            world.setInput(*cars[static_cast<std::size_t>(i)], controls(frame / 60.0, i * 0.7));
        }
        MUST(world.advance(1.0 / 60));
    }
    return kSimulatedSeconds / (cpuSeconds() - start);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    double best1 = 0;
    double best20 = 0;
    int pushes = 0;
    for (int round = 0; round < rounds; ++round) {
        best1 = std::max(best1, oneCar());
        best20 = std::max(best20, twentyCars(pushes));
    }
#if defined(__wasi__)
    const char* target = "wasm";
#else
    const char* target = "native";
#endif
    std::printf("%-6s one car at 120 Hz:        %9.1f simulated s per wall s\n", target, best1);
    std::printf("%-6s 20 cars, shared clock:    %9.1f simulated s per wall s (%d car-to-car pushes)\n", target,
                best20, pushes);
    return 0;
}

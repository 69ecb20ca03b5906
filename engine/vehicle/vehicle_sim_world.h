// The shared clock of every car in the world: one fixed clock at the cars'
// common frequency; each tick wakes cars that were pushed, resolves the
// contacts between cars, then runs one tick of every awake car.
#pragma once

#include <functional>
#include <vector>

#include "engine/vehicle/vehicle_sim.h"

namespace velk::vehicle {

struct CarPairContact {
    VehicleSim* first = nullptr;
    VehicleSim* second = nullptr;
    Vec3 point{};
    Vec3 normal{};       // from the first car towards the second
    double impulse = 0;  // along the normal, N·s
};

class VehicleWorld {
public:
    static Result<VehicleWorld> create(double hertz = kCarPhysicsHz);

    // Every car shares the world's frequency, else "World vehicles require a
    // common physics frequency". The world does not own the cars.
    Result<void> add(VehicleSim& car);
    void remove(const VehicleSim& car);
    void setInput(const VehicleSim& car, const VehicleInput& input);

    Result<ClockSteps> advance(double seconds);
    // One tick: wake, car-to-car contacts, the cars' own ticks.
    Result<void> step();
    // The contacts between every pair of cars not both asleep; returns the ones that pushed.
    std::vector<CarPairContact> resolveCarContacts();

    // Called after the car contacts of each tick (the traffic's hook).
    std::function<void(const std::vector<CarPairContact>&)> onContacts;

    const FixedClock& clock() const { return clock_; }
    std::size_t size() const { return cars_.size(); }

private:
    explicit VehicleWorld(FixedClock clock) : clock_(clock) {}

    struct Entry {
        VehicleSim* car = nullptr;
        VehicleInput input;
    };
    FixedClock clock_;
    std::vector<Entry> cars_;
};

}  // namespace velk::vehicle

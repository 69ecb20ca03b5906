/*
 * Steps several cars on one shared fixed clock so that they can push each other. Each entry holds
 * a non-owning pointer to a car plus the last input set for it, so a car must stay alive until it
 * is removed. Each world tick does three things in order: it wakes sleeping cars that something
 * has set moving, resolves overlaps between pairs of cars with impulses and a position push, then
 * ticks every car with its input. Contacts are passed to the optional onContacts callback before
 * the cars tick.
 */
#include "engine/vehicle/vehicle_sim_world.h"

#include <algorithm>
#include <cmath>

#include "engine/vehicle/car_contacts.h"

namespace velk::vehicle {
namespace {

// The centre is the translation column of the box's transform matrix.
Vec3 boxCentre(const OrientedBox& box) { return {box.matrix[0][3], box.matrix[1][3], box.matrix[2][3]}; }

}  // namespace

Result<VehicleWorld> VehicleWorld::create(double hertz) {
    return VehicleWorld(TRY(carClock(hertz)));
}

Result<void> VehicleWorld::add(VehicleSim& car) {
    // A car stepped by this world never uses its own clock, so it must tick at the world's
    // frequency.
    if (car.clock().frequency() != clock_.frequency()) {
        return fail("World vehicles require a common physics frequency");
    }
    // Adding the same car twice makes two entries, and that car then ticks twice per world tick.
    cars_.push_back(Entry{&car, {}});
    return {};
}

void VehicleWorld::remove(const VehicleSim& car) {
    // Removes every entry for the car; a car that was never added leaves the list unchanged.
    std::erase_if(cars_, [&](const Entry& e) { return e.car == &car; });
}

// A car that was never added is ignored; its input is kept until it is replaced.
void VehicleWorld::setInput(const VehicleSim& car, const VehicleInput& input) {
    for (Entry& e : cars_) {
        if (e.car == &car) {
            e.input = input;
        }
    }
}

// Elapsed time over one second counts as one second. Once a step fails, the remaining steps of
// this advance are skipped, and the first error is returned after the clock finishes.
Result<ClockSteps> VehicleWorld::advance(double seconds) {
    Result<void> failure;
    auto steps = clock_.advance(std::min(seconds, 1.0), [&](std::uint64_t, double) {
        if (failure) {
            failure = step();
        }
    });
    TRY(failure);
    return steps;
}

Result<void> VehicleWorld::step() {
    // 1. A sleeping car that something set moving wakes.
    for (Entry& e : cars_) {
        const RigidBody& body = e.car->body();
        // The 1e-6 threshold on squared length means a speed of 1 mm/s, or the same size of
        // momentum.
        if (e.car->sleeping() && (lengthSquared(body.velocity) > 1e-6 || lengthSquared(body.momentum) > 1e-6)) {
            e.car->wake();
        }
    }
    // 2. Cars push each other apart.
    const std::vector<CarPairContact> contacts = resolveCarContacts();
    if (onContacts) {
        onContacts(contacts);
    }
    // 3. Every car runs its tick (a sleeping one only counts the time).
    for (Entry& e : cars_) {
        // A failing car stops the loop, and the cars after it do not tick this step.
        TRY(e.car->tick(e.input));
    }
    return {};
}

std::vector<CarPairContact> VehicleWorld::resolveCarContacts() {
    std::vector<CarPairContact> pushed;
    for (std::size_t i = 0; i < cars_.size(); ++i) {
        for (std::size_t j = i + 1; j < cars_.size(); ++j) {
            VehicleSim& a = *cars_[i].car;
            VehicleSim& b = *cars_[j].car;
            // A pair is skipped only when both cars sleep; one awake car is enough to test the
            // overlap.
            if (a.sleeping() && b.sleeping()) {
                continue;
            }
            const OrientedBox boxA = a.bodyBox();
            const OrientedBox boxB = b.bodyBox();
            // Bounding spheres first: most pairs are far apart.
            const double reach = length(boxA.half) + length(boxB.half);
            if (lengthSquared(boxCentre(boxB) - boxCentre(boxA)) > reach * reach) {
                continue;
            }
            const auto overlap = overlapBoxes(boxA, boxB);
            if (!overlap) {
                continue;
            }
            RigidBody& bodyA = a.body();
            RigidBody& bodyB = b.body();
            const Vec3& n = overlap->normal;
            const Vec3& p = overlap->point;
            // The normal points from A toward B, so a positive value means the two points are
            // approaching.
            const double closing = dot(bodyA.pointVelocity(p) - bodyB.pointVelocity(p), n);
            const double resistance = bodyA.impulseResistance(p, n) + bodyB.impulseResistance(p, n);
            // Above 0.8 m/s of closing speed the impulse gets 8% extra bounce. Example: 1 m/s
            // closing with a combined resistance of 0.002 gives 1 × 1.08 / 0.002 = 540 N·s.
            const double impulse = std::max(0.0, closing) * (closing > 0.8 ? 1.08 : 1.0) / resistance;
            Vec3 total = n * impulse;
            if (impulse > 0) {
                // Friction stops the sliding of the two bodies against each other, up to 0.6 of the push.
                bodyA.applyImpulse(-total, p);
                bodyB.applyImpulse(total, p);
                const Vec3 relative = bodyA.pointVelocity(p) - bodyB.pointVelocity(p);
                const Vec3 sliding = relative - n * dot(relative, n);
                const double slidingSpeed = length(sliding);
                if (slidingSpeed > 1e-9) {
                    const Vec3 direction = sliding * (1.0 / slidingSpeed);
                    const double tangentResistance =
                        bodyA.impulseResistance(p, direction) + bodyB.impulseResistance(p, direction);
                    // Friction is the impulse that would stop the sliding, capped at 0.6 times the
                    // normal impulse.
                    const double friction = std::min(slidingSpeed / tangentResistance, 0.6 * impulse);
                    bodyA.applyImpulse(direction * -friction, p);
                    bodyB.applyImpulse(direction * friction, p);
                    // The reported total includes friction, but the contact record carries only
                    // the normal impulse.
                    total = total + direction * friction;
                }
            }
            // Only a push above 1 N·s wakes the cars and is reported; the positional separation
            // below runs for every overlap.
            if (impulse * impulse > 1) {
                a.vehicleContact(-total, p);
                b.vehicleContact(total, p);
                pushed.push_back(CarPairContact{&a, &b, p, n, impulse});
            }
            // Separate the bodies, shared by inverse mass.
            const double separation = std::min(0.2, 0.6 * std::max(0.0, overlap->depth - 0.002));
            const double inverseA = 1 / bodyA.box.mass;
            const double inverseB = 1 / bodyB.box.mass;
            bodyA.position = bodyA.position - n * (separation * inverseA / (inverseA + inverseB));
            bodyB.position = bodyB.position + n * (separation * inverseB / (inverseA + inverseB));
        }
    }
    return pushed;
}

}  // namespace velk::vehicle

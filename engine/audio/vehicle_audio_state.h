// What the vehicle audio hears of a driven car each frame. The physics fills
// it; the audio rules read nothing else of the car.
#pragma once

#include <vector>

#include "engine/vehicle/part_config.h"
#include "engine/vehicle/vehicle_ground.h"

namespace velk::audio {

struct WheelAudioState {
    bool contact = false;
    double rollingSpeed = 0;  // |wheel spin × radius|, m/s
    double slipSpeed = 0;     // along the wheel, m/s
    double lateralSpeed = 0;  // across the wheel, m/s
    vehicle::SurfaceKind surface = vehicle::SurfaceKind::Road;
    vehicle::Vec3 contactPoint{};  // world
};

// One collision of a physics frame.
struct CollisionHit {
    double speed = 0;    // closing speed, m/s
    double impulse = 0;  // N·s
    vehicle::Vec3 point{};
};

struct VehicleAudioState {
    double time = 0;  // seconds
    double rpm = 0;
    double throttle = 0;  // −1..1
    double speed = 0;     // m/s
    bool engineRunning = false;
    bool cranking = false;     // the starter turns the engine
    double enginePower = 1;    // 0 when the engine has no power (broken, detached)
    vehicle::Matrix4 pose = vehicle::identityMatrix();  // car frame to world
    std::vector<WheelAudioState> wheels;
    std::vector<CollisionHit> collisions;  // since the last update
};

}  // namespace velk::audio

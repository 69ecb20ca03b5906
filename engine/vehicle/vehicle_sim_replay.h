// Replays a recorded drive: a text log of frames (elapsed time and the
// driver's controls) fed to a car on a ground, ending in a digest of the
// whole state. The same log gives the same digest natively and in
// WebAssembly; that is how determinism is checked.
//
// The log is text, one frame per line; '#' starts a comment:
//   DT THROTTLE STEER BRAKE HANDBRAKE [FLAGS] [xCOUNT]
// DT is the frame's elapsed time in seconds, THROTTLE and STEER −1..1 (steer
// positive to the left), BRAKE and HANDBRAKE 0..1. FLAGS is "-" or letters
// held down during the frame: s starter, u gear up, d gear down, n neutral,
// c clutch. xCOUNT repeats the frame COUNT times.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.h"
#include "engine/vehicle/vehicle_sim.h"

namespace velk::vehicle {

struct DriveFrame {
    double seconds = 0;
    VehicleInput input;
};

// "Drive log line {n}: {problem}" for a line that does not read.
Result<std::vector<DriveFrame>> parseDriveLog(std::string_view text);

struct DriveReport {
    std::uint64_t hash = 0;
    std::uint64_t ticks = 0;
    double simulatedSeconds = 0;
    Vec3 position{};
    double heading = 0;   // yaw, rad
    double speed = 0;     // m/s forward
    double rpm = 0;
    int gear = 0;
    std::size_t skidQuads = 0;
    std::size_t smokeParticles = 0;
};

// Places the car at the origin facing −Z, settles it, then runs every frame.
Result<DriveReport> replayDrive(const std::vector<DriveFrame>& frames, const VehicleDesign& design, VehicleGround& ground,
                                double hertz);

// The report as one JSON object on one line.
std::string driveReportJson(const DriveReport& report);

}  // namespace velk::vehicle

// velk-drive LOG [HZ]: the drive replay of `velk-tool drive` as a
// WebAssembly command module (the log's folder preopened as /logs).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/vehicle/plane_ground.h"
#include "engine/vehicle/vehicle_sim_replay.h"
#include "engine/vehicle/vehicle_sim_stock.h"

using namespace velk;

// Reads the whole log, parses it into frames and replays them with the stock drivetrain car on a
// PlaneGround, then prints the report as JSON. A missing LOG exits with 2, and read, parse or
// replay failures exit with 1.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "Usage: velk-drive LOG [HZ]\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "Cannot read %s\n", argv[1]);
        return 1;
    }
    std::string text;
    char chunk[4096];
    // The loop ends when fread returns 0, both at the end of the file and on a read error.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        text.append(chunk, n);
    }
    std::fclose(file);
    // HZ is optional; without it, kCarPhysicsHz is used.
    const double hertz = argc > 2 ? std::strtod(argv[2], nullptr) : vehicle::kCarPhysicsHz;
    auto frames = vehicle::parseDriveLog(text);
    if (!frames) {
        std::fprintf(stderr, "%s\n", frames.error().message().c_str());
        return 1;
    }
    vehicle::PlaneGround ground;
    auto report =
        vehicle::replayDrive(*frames, vehicle::stockCarDesign(vehicle::StockDrive::Drivetrain), ground, hertz);
    if (!report) {
        std::fprintf(stderr, "%s\n", report.error().message().c_str());
        return 1;
    }
    std::printf("%s\n", vehicle::driveReportJson(*report).c_str());
    return 0;
}

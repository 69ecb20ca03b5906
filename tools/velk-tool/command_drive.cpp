// velk-tool drive --input LOG [--hz N]: replays a recorded drive log with
// the stock car on a flat road and prints the state digest and the final
// diagnostics as one JSON line. The same log and rate give the same digest
// in the WebAssembly build (drive_wasm/).
#include <cstdint>
#include <cstdlib>
#include <vector>
#include <string>

#include "engine/vehicle/plane_ground.h"
#include "engine/vehicle/vehicle_sim_replay.h"
#include "engine/vehicle/vehicle_sim_stock.h"
#include "tools/velk-tool/commands.h"
#include "tools/velk-tool/tool_files.h"

namespace velk::tool {
namespace {

Result<std::string> drive(Arguments arguments) {
    std::string logPath;
    double hertz = vehicle::kCarPhysicsHz;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--input" && i + 1 < arguments.size()) {
            logPath = std::string(arguments[++i]);
        } else if (argument == "--hz" && i + 1 < arguments.size()) {
            const std::string text(arguments[++i]);
            char* end = nullptr;
            hertz = std::strtod(text.c_str(), &end);
            if (end != text.c_str() + text.size()) {
                return fail("Physics frequency must be a positive multiple of 60 Hz");
            }
        } else {
            return fail("Usage: velk-tool drive --input LOG [--hz N]");
        }
    }
    if (logPath.empty()) {
        return fail("Usage: velk-tool drive --input LOG [--hz N]");
    }
    const std::vector<std::uint8_t> bytes = TRY(readFileBytes(logPath));
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto frames = TRY(vehicle::parseDriveLog(text));
    vehicle::PlaneGround ground;
    const vehicle::DriveReport report =
        TRY(vehicle::replayDrive(frames, vehicle::stockCarDesign(vehicle::StockDrive::Drivetrain), ground, hertz));
    return vehicle::driveReportJson(report);
}

}  // namespace

int runDrive(Arguments arguments) {
    auto answer = drive(arguments);
    if (!answer) {
        return failWith(answer.error());
    }
    return printAnswer(*answer);
}

}  // namespace velk::tool

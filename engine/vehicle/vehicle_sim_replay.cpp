/*
 * Turns a text drive log into frames and replays them through a freshly created car, producing a
 * report and a state digest. parseDriveLog cuts the text into lines, drops everything after '#',
 * and hands each line to parseLine. parseLine splits the line into words, reads the five numbers,
 * applies any flag words, and copies the frame as many times as an xCOUNT word asks. replayDrive
 * builds a new car, places and settles it at the origin, and advances it once per frame. After
 * each frame it feeds every corner's contact state to a skid effect, then reads the final body,
 * drivetrain and skid counts into the report; driveReportJson prints that report.
 */
#include "engine/vehicle/vehicle_sim_replay.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/base/sim_math.h"
#include "engine/vehicle/skid_marks.h"

namespace velk::vehicle {
namespace {

// Spaces, tabs and carriage returns all separate words, so lines ending in "\r\n" read like plain
// ones, and runs of separators give no empty words. The views point into `line`, so they are only
// valid while the caller's text lives.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// strtod must consume the whole word, so "0.5s" fails because `end` stops at the s. Words such as
// "nan" or "inf" parse but fail the isfinite check.
bool readNumber(std::string_view word, double& value) {
    const std::string text(word);
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// Each letter only sets its field to true, so the frame's defaults stay false for every letter not
// given, and repeated letters are harmless. The first unknown letter fails and is named in the
// message.
Result<void> applyFlags(std::string_view flags, VehicleInput& input) {
    if (flags == "-") return {};
    for (char flag : flags) {
        switch (flag) {
        case 's': input.start = true; break;
        case 'u': input.gearUp = true; break;
        case 'd': input.gearDown = true; break;
        case 'n': input.neutral = true; break;
        case 'c': input.clutch = true; break;
        default: return fail(std::string("unknown flag ") + flag);
        }
    }
    return {};
}

// A blank or comment-only line gives zero frames rather than an error. Only DT is range-checked
// here; BRAKE also sets the boolean brake whenever its axis is above zero. Example: "0.02 0 0 0 0
// s x3" gives three identical frames with the starter held.
Result<std::vector<DriveFrame>> parseLine(std::string_view line) {
    const auto parts = words(line);
    if (parts.empty()) return std::vector<DriveFrame>{};
    if (parts.size() < 5) return fail("expected DT THROTTLE STEER BRAKE HANDBRAKE");
    double values[5];
    for (int i = 0; i < 5; ++i) {
        if (!readNumber(parts[static_cast<std::size_t>(i)], values[i])) {
            return fail("not a finite number: " + std::string(parts[static_cast<std::size_t>(i)]));
        }
    }
    if (values[0] < 0 || values[0] > 10) return fail("frame time outside 0..10 s");
    DriveFrame frame;
    frame.seconds = values[0];
    frame.input.throttle = values[1];
    frame.input.steer = values[2];
    frame.input.brakeAxis = values[3];
    frame.input.brake = values[3] > 0;
    frame.input.handbrakeAxis = values[4];
    std::size_t count = 1;
    for (std::size_t i = 5; i < parts.size(); ++i) {
        // Any word starting with x is taken as a repeat count, so x is never read as a flag
        // letter; if two counts appear, the later one wins.
        if (parts[i].starts_with("x")) {
            double repeat = 0;
            // The count must be a whole number from 1 to 1e6: "x0", "x2.5" and a bare "x" (which
            // reads as 0) all fail.
            if (!readNumber(parts[i].substr(1), repeat) || repeat < 1 || repeat > 1e6 || std::floor(repeat) != repeat) {
                return fail("bad repeat count " + std::string(parts[i]));
            }
            count = static_cast<std::size_t>(repeat);
        } else {
            TRY(applyFlags(parts[i], frame.input));
        }
    }
    return std::vector<DriveFrame>(count, frame);
}

}  // namespace

// Line numbers count every line, including blank and comment lines, so a message points at the
// line as it appears in the text. A final newline ends the loop without an extra empty line.
Result<std::vector<DriveFrame>> parseDriveLog(std::string_view text) {
    std::vector<DriveFrame> frames;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a further newline, the rest of the text is the last line.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        auto parsed = parseLine(line);
        if (!parsed) {
            return fail("Drive log line " + std::to_string(lineNumber) + ": " + parsed.error().message());
        }
        frames.insert(frames.end(), parsed->begin(), parsed->end());
    }
    return frames;
}

// Each call creates its own car, so two replays of the same frames on the same ground start from
// identical states.
Result<DriveReport> replayDrive(const std::vector<DriveFrame>& frames, const VehicleDesign& design, VehicleGround& ground,
                                double hertz) {
    auto car = TRY(VehicleSim::create(design, ground, hertz));
    car->placeAt({0, 0, 0}, 0);
    TRY(car->settleSpawn());
    SkidEffect skids;
    DriveReport report;
    for (const DriveFrame& frame : frames) {
        // Ticks are summed from each advance's step count; the first failing advance ends the
        // replay with its error.
        report.ticks += TRY(car->advance(frame.seconds, frame.input)).steps;
        std::array<SkidWheelInput, 4> wheels;
        for (std::size_t i = 0; i < 4; ++i) {
            const CornerState& c = car->corners()[i];
            wheels[i] = SkidWheelInput{c.contact, c.force, c.slip, c.slipSpeed, c.lateralSpeed,
                                       c.contactPoint, c.contactNormal, c.forward, c.surface};
        }
        // The skid effect is updated with each frame's elapsed time, once per frame rather than
        // once per physics tick.
        skids.update(frame.seconds, car->forwardSpeed(), wheels);
    }
    report.hash = car->stateHash();
    report.simulatedSeconds = car->simulationTime();
    report.position = car->body().position;
    const Vec3 heading = car->body().directionToWorld({0, 0, -1});
    // The car's forward is −Z, so facing −Z gives heading 0; turning the nose toward −X, heading
    // (−1, 0, 0), gives atan2(1, 0) = +π/2.
    report.heading = simAtan2(-heading[0], -heading[2]);
    report.speed = car->forwardSpeed();
    // A car without a drivetrain leaves rpm and gear at their zero defaults.
    if (const Drivetrain* drivetrain = car->drivetrain()) {
        report.rpm = drivetrain->state().rpm;
        report.gear = drivetrain->state().gear;
    }
    // Only the quads written on the road, dirt and grass buffers are counted.
    for (SurfaceKind surface : {SurfaceKind::Road, SurfaceKind::Dirt, SurfaceKind::Grass}) {
        report.skidQuads += skids.buffer(surface).written();
    }
    report.smokeParticles = skids.particles().size();
    return report;
}

// Fixed decimal places and a zero-padded 16-digit hex hash make equal reports print as equal
// strings; kmh is derived from the speed, 3.6 times the m/s value.
std::string driveReportJson(const DriveReport& r) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer,
                  "{\"hash\":\"%016llx\",\"ticks\":%llu,\"seconds\":%.6f,\"position\":[%.6f,%.6f,%.6f],"
                  "\"heading\":%.6f,\"speed\":%.6f,\"kmh\":%.3f,\"rpm\":%.3f,\"gear\":%d,\"skidQuads\":%zu,"
                  "\"smokeParticles\":%zu}",
                  static_cast<unsigned long long>(r.hash), static_cast<unsigned long long>(r.ticks), r.simulatedSeconds,
                  r.position[0], r.position[1], r.position[2], r.heading, r.speed, r.speed * 3.6, r.rpm, r.gear,
                  r.skidQuads, r.smokeParticles);
    return buffer;
}

}  // namespace velk::vehicle

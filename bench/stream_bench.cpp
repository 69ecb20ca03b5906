// The map streamer's work per frame on a city of 20,000 placements in 40
// object groups, on a scripted camera flight straight across it (20 m/s,
// 30 m up, 60 frames a second, 90 s): each frame's stream step (throttled
// full steps every 100 ms, continuations between, loads answered at once)
// timed against the 2 ms frame budget (mean, 99th percentile, and the median
// of the frames in which it stepped); beside it
// the plain way, a pass over every placement each frame with the same
// distance, frustum and far-small tests. Far-small culling on and off: the
// placements drawn per frame. Processor time.
//   velk_bench_stream [SECONDS]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "engine/world/map_stream.h"

namespace {

using namespace velk::world;
using velk::vehicle::Matrix4;
using velk::vehicle::Vec3;

// Forty groups of 500 give the 20,000 placements; kCity is the side of the square in metres, so
// positions fall in [-1000, 1000) on x and z.
constexpr int kGroups = 40;
constexpr int kPerGroup = 500;
constexpr double kCity = 2000;
constexpr double kFrameMs = 1000.0 / 60;
constexpr double kBudgetMs = MapStream::kMapFrameBudgetMs;

// Processor milliseconds on the same clocks as cpuSeconds; fly hands it to the streamer as its
// work clock, so the streamer's budget checks and these frame timings use one measure.
double cpuMs() {
    timespec now{};
#if defined(__wasi__)
    clock_gettime(CLOCK_MONOTONIC, &now);
#else
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
#endif
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// Fixed seed, so every run and both builds lay out the same city; the shift keeps 53 bits and the
// division by 2^53 maps them into [0, 1).
std::uint64_t state = 12345;
double random01() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
}

// Eight sizes that repeat across the groups: group 0 gets 0.5, group 7 gets 14.5, and group 8
// starts again at 0.5. Both fly and flyPlain use it, so both passes cull with the same radii.
double radiusOf(int group) { return 0.5 + (group % 8) * 2.0; }

// Each placement draws x and then z, in group order, so the call order fixes the layout.
std::vector<MapObjectGroup> city() {
    std::vector<MapObjectGroup> groups(kGroups);
    for (int g = 0; g < kGroups; ++g) {
        groups[g].key = "type " + std::to_string(g);
        for (int i = 0; i < kPerGroup; ++i) {
            GroupPlacement p;
            p.position = {random01() * kCity - kCity / 2, 0, random01() * kCity - kCity / 2};
            p.matrix = velk::vehicle::translationMatrix(p.position);
            groups[g].placements.push_back(p);
        }
    }
    return groups;
}

// f is the projection's y scale; it is also returned as the third camera field, which flyPlain
// reads as projectionYY to size objects in pixels.
MapStreamCamera cameraAt(const Vec3& eye, const Vec3& forward) {
    const double f = 1 / std::tan(0.5236), near = 0.1, far = 5000, aspect = 16.0 / 9;
    Matrix4 projection{};
    projection[0] = {f / aspect, 0, 0, 0};
    projection[1] = {0, f, 0, 0};
    projection[2] = {0, 0, (far + near) / (near - far), 2 * far * near / (near - far)};
    projection[3] = {0, 0, -1, 0};
    Vec3 up{0, 1, 0};
    // right is forward × up, normalised because forward points downward. trueUp is right ×
    // forward.
    Vec3 right{forward[1] * up[2] - forward[2] * up[1], forward[2] * up[0] - forward[0] * up[2],
               forward[0] * up[1] - forward[1] * up[0]};
    double size = std::hypot(right[0], right[1], right[2]);
    for (double& v : right) v /= size;
    Vec3 trueUp{right[1] * forward[2] - right[2] * forward[1], right[2] * forward[0] - right[0] * forward[2],
                right[0] * forward[1] - right[1] * forward[0]};
    auto dot = [](const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    // The view rows use right, trueUp and -forward, so the camera looks down its own -z axis.
    Matrix4 view{};
    view[0] = {right[0], right[1], right[2], -dot(right, eye)};
    view[1] = {trueUp[0], trueUp[1], trueUp[2], -dot(trueUp, eye)};
    view[2] = {-forward[0], -forward[1], -forward[2], dot(forward, eye)};
    view[3] = {0, 0, 0, 1};
    return {eye, velk::vehicle::multiply(projection, view), f};
}

// The sums add one value per frame, and main divides them by the frame count.
struct Flight {
    std::vector<double> frameMs;
    std::vector<double> workingFrameMs;  // frames in which the streamer stepped
    double drawnSum = 0;
    double activeSum = 0;
};

// Each call builds a fresh streamer, so the culling-on and culling-off flights both start with
// nothing loaded. Every group is added before the first frame.
Flight fly(const std::vector<MapObjectGroup>& groups, double seconds, double farCullPixels) {
    MapStream stream;
    stream.setFrameBudgetMs(kBudgetMs);
    stream.setWorkClock(cpuMs);
    stream.setFarCullPixels(farCullPixels);
    for (const MapObjectGroup& group : groups) (void)stream.add(group);
    Flight flight;
    // 90 s gives 5,400 frames.
    const int frames = static_cast<int>(seconds * 60);
    const Vec3 forward{0.8, -0.2, 0.5657};
    for (int frame = 0; frame < frames; ++frame) {
        double t = frame * kFrameMs / 1000;
        // The xz part of forward, scaled by 20, gives 16 m/s in x and 11.3 m/s in z, about 19.6
        // m/s. After 90 s the eye moves from (-800, -700) to about (640, 318), so it stays inside
        // the city.
        Vec3 eye{-800 + forward[0] / 0.8 * 16 * t, 30, -700 + forward[2] / 0.8 * 16 * t};
        // If the count rose during the frame, the streamer stepped, and the frame goes into
        // workingFrameMs as well.
        double updatesBefore = stream.profile().value("updates_count");
        double start = cpuMs();
        // Time passed in is derived from the frame index (frame 60 is at 1,000 ms), not read from
        // the clock.
        stream.frame(frame * kFrameMs, eye, cameraAt(eye, forward));
        // Loads are answered inside the timed span, so each frame's cost includes them.
        for (const MapStreamEvent& event : stream.takeEvents()) {
            if (event.kind == MapStreamEvent::Kind::Load) {
                stream.loadFinished(event.group, MapStreamMeshes{{0, 0, 0}, radiusOf(static_cast<int>(event.group)), true, false});
            }
        }
        // The span also covers building the camera, as flyPlain's does.
        flight.frameMs.push_back(cpuMs() - start);
        if (stream.profile().value("updates_count") > updatesBefore) flight.workingFrameMs.push_back(flight.frameMs.back());
        flight.drawnSum += static_cast<double>(stream.visibleCount());
        flight.activeSum += static_cast<double>(stream.activeCount());
    }
    return flight;
}

// Every placement, every frame: the tests the streamer saves.
std::vector<double> flyPlain(const std::vector<MapObjectGroup>& groups, double seconds, std::size_t& drawnTotal) {
    std::vector<double> frameMs;
    const int frames = static_cast<int>(seconds * 60);
    const Vec3 forward{0.8, -0.2, 0.5657};
    drawnTotal = 0;
    for (int frame = 0; frame < frames; ++frame) {
        double t = frame * kFrameMs / 1000;
        Vec3 eye{-800 + forward[0] / 0.8 * 16 * t, 30, -700 + forward[2] / 0.8 * 16 * t};
        double start = cpuMs();
        MapStreamCamera camera = cameraAt(eye, forward);
        MapFrustum frustum(camera.viewProjection);
        // The 1080 is a screen height in pixels. The 4-pixel threshold below matches the 4.0 used
        // by the culling-on flight.
        double pixelScale = camera.projectionYY * 1080;
        std::size_t drawn = 0;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            double radius = radiusOf(static_cast<int>(g));
            for (const GroupPlacement& p : groups[g].placements) {
                // The range test runs first, so most of the city is rejected before the frustum
                // test.
                if (p.streamDistance(eye[0], eye[2]) > MapStream::kDefaultRange) continue;
                if (!frustum.meetsSphere(p.position, radius)) continue;
                if (mapTooSmall(eye, p.position, radius, pixelScale, 4)) continue;
                ++drawn;
            }
        }
        drawnTotal += drawn;
        frameMs.push_back(cpuMs() - start);
    }
    return frameMs;
}

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())));
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric argument reads as 0 and is raised to the 1-second floor.
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 90;
#if defined(__wasi__)
    const char* build = "wasm32-wasi";
#else
    const char* build = "native";
#endif
    const std::vector<MapObjectGroup> groups = city();
    // Computed the same way as in fly and flyPlain, so the averages divide by the number of stored
    // timings.
    const int frames = static_cast<int>(seconds * 60);
    std::printf("stream (%s): %d placements in %d groups, %d frames of a flight across the city\n", build,
                kGroups * kPerGroup, kGroups, frames);
    // Culling on at 4 pixels, then off.
    for (double farCull : {4.0, 0.0}) {
        Flight flight = fly(groups, seconds, farCull);
        double within = static_cast<double>(std::count_if(flight.frameMs.begin(), flight.frameMs.end(),
                                                          [](double ms) { return ms <= kBudgetMs; })) /
                        static_cast<double>(frames);
        double mean = 0;
        // Dividing each term by frames as it is added builds the mean directly.
        for (double ms : flight.frameMs) mean += ms / frames;
        std::printf("streamer, far-small culling %s: mean %.4f ms, p99 %.4f ms, max %.3f ms per frame; in the %zu frames "
                    "it stepped median %.4f ms; %.2f %% of frames within the %.0f ms budget; %.0f placements resident, "
                    "%.0f drawn per frame (mean)\n",
                    farCull > 0 ? "on " : "off", mean, percentile(flight.frameMs, 0.99), percentile(flight.frameMs, 1.0),
                    flight.workingFrameMs.size(), percentile(flight.workingFrameMs, 0.5), within * 100, kBudgetMs,
                    flight.activeSum / frames, flight.drawnSum / frames);
    }
    std::size_t plainDrawn = 0;
    std::vector<double> plain = flyPlain(groups, seconds, plainDrawn);
    double plainMean = 0;
    for (double ms : plain) plainMean += ms / frames;
    std::printf("every placement every frame: mean %.4f ms, median %.4f ms, p99 %.4f ms per frame; %.0f drawn per "
                "frame (mean)\n",
                plainMean, percentile(plain, 0.5), percentile(plain, 0.99), static_cast<double>(plainDrawn) / frames);
    return 0;
}

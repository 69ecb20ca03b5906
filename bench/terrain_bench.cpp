// The map's drivable-surface index against the plain way: one million
// random height queries through the cells and their bounding trees, against
// a scan of every face for the first thousand of the same queries (scaled
// per query). The terrain is a hilly 768 m square of 2 m triangles with
// bridge decks over it; half the queries carry a height limit, as wheels
// under a bridge ask. Both ways must give the same heights for the shared
// queries (checked), and both builds print the same checksum.
//   velk_bench_terrain [ROUNDS]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

#include "bench/process_clock.h"
#include "engine/base/sim_math.h"
#include "engine/world/map_terrain.h"

namespace {

using namespace velk::world;

constexpr int kIndexedQueries = 1000000;
constexpr int kScanQueries = 1000;
constexpr double kSize = 768;
constexpr double kStep = 2;
constexpr double kBar = 1000;

double hill(double x, double z) { return 3 * velk::simSin(x * 0.013) * velk::simCos(z * 0.017) + 0.5 * velk::simSin(x * 0.11 + z * 0.07); }

MapTerrain buildTerrain() {
    MapTerrain terrain;
    const int cells = static_cast<int>(kSize / kStep);
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            double x = i * kStep, z = j * kStep;
            Vec3 a{x, hill(x, z), z}, b{x + kStep, hill(x + kStep, z), z}, c{x + kStep, hill(x + kStep, z + kStep), z + kStep},
                d{x, hill(x, z + kStep), z + kStep};
            terrain.addTriangle(a, b, c, SurfaceKind::Grass);
            terrain.addTriangle(a, c, d, SurfaceKind::Grass);
        }
    }
    // Bridge decks 8 m wide and 60 m long, 7 m up, every 96 m each way.
    for (double x = 40; x < kSize; x += 96) {
        for (double z = 20; z < kSize - 60; z += 96) {
            Vec3 a{x, 7, z}, b{x + 8, 7, z}, c{x + 8, 7, z + 60}, d{x, 7, z + 60};
            terrain.addTriangle(a, b, c, SurfaceKind::Road);
            terrain.addTriangle(a, c, d, SurfaceKind::Road);
        }
    }
    return terrain;
}

struct Query {
    double x, z;
    std::optional<double> limit;
};

std::vector<Query> makeQueries(int count) {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
    };
    std::vector<Query> queries(count);
    for (int i = 0; i < count; ++i) {
        queries[i].x = next() * kSize;
        queries[i].z = next() * kSize;
        if (i % 2 == 1) queries[i].limit = next() * 10 - 2;
    }
    return queries;
}

// Every face, the sampling rules, no index.
std::optional<double> scan(const std::vector<MapTerrainFace>& faces, const Query& q) {
    std::optional<double> best;
    std::uint32_t bestOrder = 0;
    for (const MapTerrainFace& f : faces) {
        if (std::fabs(f.denominator) < 1e-10) continue;
        double u = ((f.bz - f.cz) * (q.x - f.cx) + (f.cx - f.bx) * (q.z - f.cz)) / f.denominator;
        double v = ((f.cz - f.az) * (q.x - f.cx) + (f.ax - f.cx) * (q.z - f.cz)) / f.denominator;
        if (u < -1e-5 || v < -1e-5 || u + v > 1.00001) continue;
        double h = u * f.ay + v * f.by + (1 - u - v) * f.cy;
        if (q.limit && h > *q.limit + 0.5) continue;
        if (!best || h > *best || (h == *best && f.order < bestOrder)) {
            best = h;
            bestOrder = f.order;
        }
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
#if defined(__wasi__)
    const char* build = "wasm32-wasi";
#else
    const char* build = "native";
#endif

    double start = cpuSeconds();
    MapTerrain terrain = buildTerrain();
    double built = cpuSeconds();
    terrain.prepare();
    double prepared = cpuSeconds();
    std::printf("terrain (%s): %zu faces in %zu cells; adding %.1f ms, building every tree %.1f ms\n", build,
                terrain.faceCount(), terrain.cellCount(), (built - start) * 1e3, (prepared - built) * 1e3);

    const std::vector<Query> queries = makeQueries(kIndexedQueries);
    const std::vector<MapTerrainFace> faces = terrain.physicsSnapshot();
    double bestIndexed = 1e30, bestScan = 1e30;
    double indexedChecksum = 0;
    for (int round = 0; round < rounds; ++round) {
        double sum = 0;
        double begin = cpuSeconds();
        for (const Query& q : queries) sum += terrain.height(q.x, q.z, q.limit);
        bestIndexed = std::min(bestIndexed, (cpuSeconds() - begin) / kIndexedQueries);
        indexedChecksum = sum;

        std::vector<double> scanned(kScanQueries);
        begin = cpuSeconds();
        for (int i = 0; i < kScanQueries; ++i) scanned[i] = scan(faces, queries[i]).value_or(MapTerrain::kNoGround);
        bestScan = std::min(bestScan, (cpuSeconds() - begin) / kScanQueries);
        for (int i = 0; i < kScanQueries; ++i) {
            double indexed = terrain.height(queries[i].x, queries[i].z, queries[i].limit);
            if (indexed != scanned[i]) {
                std::fprintf(stderr, "query %d at (%.6f, %.6f): index %.17g, scan %.17g\n", i, queries[i].x, queries[i].z,
                             indexed, scanned[i]);
                return 2;
            }
        }
    }
    double speedUp = bestScan / bestIndexed;
    std::printf("indexed: %d queries, %.3f us per query (best of %d), checksum %.6f\n", kIndexedQueries,
                bestIndexed * 1e6, rounds, indexedChecksum);
    std::printf("scan of every face: %d queries, %.1f us per query, the same %d heights\n", kScanQueries, bestScan * 1e6,
                kScanQueries);
    std::printf("speed-up: %.0fx (bar %.0fx): %s\n", speedUp, kBar, speedUp >= kBar ? "met" : "NOT met");
    return 0;
}

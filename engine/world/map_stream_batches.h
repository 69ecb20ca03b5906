// Static batching: parts of one object group that would draw the same way
// (same material, vertex layout, draw order, shadow flags and layers) and lie
// in the same 128 m cell are merged into one mesh, so that a district of
// small static pieces costs a few draw calls instead of hundreds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/world/map_collision.h"

namespace velk::world {

inline constexpr double kMapBatchCell = 128;
inline constexpr double kMapBatchLargestPart = 256;       // metres across
inline constexpr std::size_t kMapBatchVertices = 100000;  // per part and per batch

// What the decision needs to know of one part mesh.
struct MapBatchPart {
    bool opaque = true;
    bool singleMaterial = true;
    bool fullDrawRange = true;
    bool morphTargets = false;
    bool interleaved = false;
    MapAabb box{};  // world space
    bool boxEmpty = false;
    std::size_t vertices = 0;
    // Everything that must be equal for two parts to draw as one.
    std::string material;
    std::string layout;
    bool indexed = true;
    int drawOrder = 0;
    bool castShadow = false, receiveShadow = false, staticCaster = false;
    std::uint32_t layers = 1;
};

struct MapStaticBatch {
    std::int64_t cellX = 0, cellZ = 0;
    std::string name;  // "merged static <cell x>,<cell z> / <n> parts"
    std::vector<std::size_t> parts;
};

struct MapBatchPlan {
    std::vector<MapStaticBatch> batches;
    std::vector<std::size_t> unmerged;  // parts that stay as they are, in their order
};

MapBatchPlan mapPlanStaticBatches(const std::vector<MapBatchPart>& parts);

}  // namespace velk::world

/*
 * Plans which static mesh parts can be merged into combined batches. Each mergeable part is keyed
 * by the grid cell of its box centre in X and Z, plus its material, layout and draw and shadow
 * settings. Parts sharing a key form one candidate group. A group becomes a batch only if it has
 * at least two parts and its vertex total is within the batch limit. Every other part is listed as
 * unmerged, in input order.
 */
#include "engine/world/map_stream_batches.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "engine/world/map_collision_cells.h"

namespace velk::world {

namespace {

bool mergeable(const MapBatchPart& part) {
    if (!part.opaque || !part.singleMaterial || !part.fullDrawRange || part.morphTargets || part.interleaved ||
        part.boxEmpty || part.vertices > kMapBatchVertices) {
        return false;
    }
    // Each axis extent must be finite, non-negative and within the largest part size, so a box
    // with NaN or inverted bounds is never merged.
    for (int axis = 0; axis < 3; ++axis) {
        double size = part.box.max[axis] - part.box.min[axis];
        if (!std::isfinite(size) || size < 0 || size > kMapBatchLargestPart) return false;
    }
    return true;
}

using BatchKey = std::tuple<std::int64_t, std::int64_t, std::string, std::string, bool, int, bool, bool, bool, std::uint32_t>;

}  // namespace

MapBatchPlan mapPlanStaticBatches(const std::vector<MapBatchPart>& parts) {
    std::map<BatchKey, std::vector<std::size_t>> groups;
    std::vector<bool> merged(parts.size(), false);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const MapBatchPart& part = parts[i];
        if (!mergeable(part)) continue;
        double centreX = (part.box.min[0] + part.box.max[0]) / 2, centreZ = (part.box.min[2] + part.box.max[2]) / 2;
        // Only the centre decides the cell, so a part that straddles a cell edge joins just the
        // cell that holds its centre.
        groups[{mapCellIndex(centreX, kMapBatchCell), mapCellIndex(centreZ, kMapBatchCell), part.material, part.layout,
                part.indexed, part.drawOrder, part.castShadow, part.receiveShadow, part.staticCaster, part.layers}]
            .push_back(i);
    }
    MapBatchPlan plan;
    // The ordered map yields batches sorted by cell X, then cell Z, then the rest of the key.
    for (const auto& [key, members] : groups) {
        std::size_t vertices = 0;
        for (std::size_t index : members) vertices += parts[index].vertices;
        // An oversized group is skipped whole, not split: with a limit of 100, parts of 60 and 50
        // vertices both stay unmerged.
        if (members.size() < 2 || vertices > kMapBatchVertices) continue;
        MapStaticBatch batch;
        batch.cellX = std::get<0>(key);
        batch.cellZ = std::get<1>(key);
        batch.name = "merged static " + std::to_string(batch.cellX) + "," + std::to_string(batch.cellZ) + " / " +
                     std::to_string(members.size()) + " parts";
        batch.parts = members;
        for (std::size_t index : members) merged[index] = true;
        plan.batches.push_back(std::move(batch));
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!merged[i]) plan.unmerged.push_back(i);
    }
    return plan;
}

}  // namespace velk::world

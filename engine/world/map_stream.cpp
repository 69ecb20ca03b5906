/*
 * Decides which placed map objects around a focus point are resident and which are drawn, within a
 * time budget for each frame. Each group from `add` gets a run of placement ids. On a full step,
 * `update` rescans groups when the focus enters a new residency cell or a setting changes. It then
 * orders groups by their nearest wanted placement, starts loads as `Load` events, releases groups
 * unused for long enough, and moves pending placements into the active list. Changed groups are
 * then redrawn into their draw lists. Static, categorised groups can be served from cached cells
 * instead, switched on and off a whole cell at a time. The caller reports load results through
 * `loadFinished` and drains events through `takeEvents`, and every change to a drawn set raises
 * `revision_` for `consumeOcclusionChanges`.
 */
#include "engine/world/map_stream.h"

#include <algorithm>
#include <cmath>

#include "engine/world/map_collision_cells.h"
#include "engine/world/map_collision_math.h"

namespace velk::world {

namespace {

// The largest integer a double holds exactly, so every placement id stays exact as a double.
constexpr std::uint64_t kLargestExactId = 9007199254740991ull;  // 2^53 − 1

// Takes the longest of the three column vectors of the upper 3×3, so that a sphere scaled by it
// still covers a non-uniformly scaled object; a scale of (2, 1, 3) gives 3.
double largestScale(const Matrix4& m) {
    double largest = 0;
    for (int column = 0; column < 3; ++column) {
        largest = std::max(largest, geo::length({m[0][column], m[1][column], m[2][column]}));
    }
    return largest;
}

}  // namespace

Result<std::size_t> MapStream::add(const MapObjectGroup& source) {
    const std::uint64_t count = source.placements.size();
    // Checks by subtraction that the last id, next + count - 1, stays within the limit without
    // overflowing. With next at the limit, one placement passes and two fail. An empty group skips
    // the check and takes no ids.
    if (count > 0 && (nextPlacementId_ > kLargestExactId || count - 1 > kLargestExactId - nextPlacementId_)) {
        return fail("Map placement ID capacity exceeded");
    }
    Group group;
    group.source = source;
    group.firstId = nextPlacementId_;
    // A slot of -1 means the placement is not active; otherwise it is that placement's index in
    // `active`.
    group.slots.assign(source.placements.size(), -1);
    nextPlacementId_ += count;
    groups_.push_back(std::move(group));
    // Marks the stream so the next full step rescans every group.
    dirty_ = true;
    // This index is the one that events carry and that `loadFinished` expects back.
    return groups_.size() - 1;
}

bool MapStream::servedByCells(const Group& group) const {
    return cachedCellsEnabled_ && group.source.category != ObjectCategory::Other &&
           group.source.mobility == Mobility::Static;
}

// A daypart other than Day or Night is never hidden by the time of day.
bool MapStream::hidden(const Group& group) const {
    if (hiddenCategories_.contains(group.source.category)) return true;
    return (night_ && group.source.daypart == Daypart::Day) || (!night_ && group.source.daypart == Daypart::Night);
}

// `loadFinished` keeps the loaded meshes only when this holds; otherwise the group is discarded.
bool MapStream::wanted(const Group& group) const {
    return group.source.pinned || servedByCells(group) || !group.pending.empty() || !group.active.empty();
}

void MapStream::markChanged(std::size_t group) {
    ++revision_;
    occlusionGroups_.insert(group);
}

// 3. Residency of one group: drop what left the hysteresis band, queue what
// came within range, nearest first.
void MapStream::scan(Group& group, const Vec3& focus) {
    profileCount(&profile_, "residency_scans_count");
    const std::vector<GroupPlacement>& placements = group.source.placements;
    // Cell groups keep no pending list; their priority is just the distance to their nearest
    // placement, which `startLoads` compares with the range.
    if (servedByCells(group)) {
        group.pending.clear();
        group.priority = std::numeric_limits<double>::infinity();
        for (const GroupPlacement& placement : placements) {
            group.priority = std::min(group.priority, placement.streamDistance(focus[0], focus[2]));
        }
        return;
    }
    // Removes by swapping in the last element, so `i` is not advanced and the moved element is
    // checked next. Setting `slots[last]` before `slots[placement]` keeps the result right when
    // the placement is itself the last element.
    for (std::size_t i = 0; i < group.active.size();) {
        std::uint32_t placement = group.active[i];
        // Placements leave only beyond range plus `kHysteresis` but join within range, so an
        // object at the edge does not flip on every scan.
        if (placements[placement].streamDistance(focus[0], focus[2]) > range_ + kHysteresis) {
            std::uint32_t last = group.active.back();
            group.active[i] = last;
            group.slots[last] = static_cast<std::int64_t>(i);
            group.active.pop_back();
            group.slots[placement] = -1;
            group.boundsDirty = true;
        } else {
            ++i;
        }
    }
    // The pending list is rebuilt from scratch from inactive placements within range, sorted by
    // distance and then by index.
    std::vector<std::pair<double, std::uint32_t>> near;
    for (std::uint32_t i = 0; i < placements.size(); ++i) {
        if (group.slots[i] >= 0) continue;
        double distance = placements[i].streamDistance(focus[0], focus[2]);
        if (distance <= range_) near.emplace_back(distance, i);
    }
    std::sort(near.begin(), near.end());
    group.pending.clear();
    for (const auto& [distance, index] : near) group.pending.push_back(index);
    group.priority = near.empty() ? std::numeric_limits<double>::infinity() : near.front().first;
}

void MapStream::startLoads(bool pinnedOnly) {
    // Counts the loads already in flight, so `kParallelLoads` caps the total across calls and not
    // just those started here.
    std::size_t running = static_cast<std::size_t>(
        std::count_if(groups_.begin(), groups_.end(), [](const Group& g) { return g.loading; }));
    auto consider = [&](std::size_t index) {
        Group& group = groups_[index];
        // Groups that already have meshes, are loading, or have failed are skipped; a failed group
        // is never retried here.
        if (running >= kParallelLoads || group.meshes || group.loading || group.failed) return;
        bool needed = group.source.pinned || !group.pending.empty() ||
                      (servedByCells(group) && group.priority <= range_);
        if (!needed) return;
        group.loading = true;
        ++running;
        profileCount(&profile_, "loads_started_count");
        events_.push_back({MapStreamEvent::Kind::Load, index, {}});
    };
    // Pinned groups first, then the nearest.
    for (std::size_t index = 0; index < groups_.size(); ++index) {
        // A pinned group is considered again in the loop below, but by then it is loading or over
        // the cap, so it is not started twice.
        if (groups_[index].source.pinned) consider(index);
    }
    if (pinnedOnly) return;
    for (std::size_t index : order_) consider(index);
}

void MapStream::preparePinnedModels() { startLoads(true); }

// A blocking form of a full step: it scans every group at once and clears the scan queue. It
// stores the current cell so the next `update` does not rescan, and activates with no budget. It
// returns true while any group is loading or still needs a load.
bool MapStream::prepareNear(const Vec3& focus) {
    for (std::size_t index = 0; index < groups_.size(); ++index) scan(groups_[index], focus);
    scanQueue_.clear();
    lastCell_ = MapCellKey::at(focus[0], focus[2], kResidencyCell).text();
    dirty_ = false;
    order_.resize(groups_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::size_t a, std::size_t b) { return groups_[a].priority < groups_[b].priority; });
    startLoads();
    activate(std::numeric_limits<std::size_t>::max());
    return std::any_of(groups_.begin(), groups_.end(), [&](const Group& g) {
        return g.loading || (!g.meshes && !g.failed && !g.pending.empty());
    });
}

// Drops the meshes and cached cells and always emits `Release`. It marks an occlusion change only
// if something was being drawn. The index comes from pointer arithmetic, so the group must be an
// element of `groups_`.
void MapStream::release(Group& group) {
    group.meshes.reset();
    group.unusedSince.reset();
    group.cachedCells.clear();
    std::size_t index = static_cast<std::size_t>(&group - groups_.data());
    if (!group.draw.placements.empty() || !group.draw.shadowOnly.empty()) {
        group.draw.placements.clear();
        group.draw.placementIds.clear();
        group.draw.shadowOnly.clear();
        group.draw.lodLevels.clear();
        ++group.draw.version;
        markChanged(index);
    }
    events_.push_back({MapStreamEvent::Kind::Release, index, {}});
}

// A group is released only after it has stayed unused for more than `kReleaseAfterMs`. The first
// unused step stamps the time, and any used step clears the stamp. A group still queued for
// scanning counts as used, because its lists may be stale.
void MapStream::releaseUnused(double nowMs) {
    for (std::size_t index = 0; index < groups_.size(); ++index) {
        Group& group = groups_[index];
        bool unused = group.meshes && !group.source.pinned && !scanQueue_.contains(index) && !servedByCells(group) &&
                      group.active.empty() && group.pending.empty() && !group.loading;
        if (!unused) {
            group.unusedSince.reset();
            continue;
        }
        if (!group.unusedSince) {
            group.unusedSince = nowMs;
        } else if (nowMs - *group.unusedSince > kReleaseAfterMs) {
            release(group);
        }
    }
}

// The budget counts placements across groups in priority order. `taken` also counts already-active
// entries that are skipped, and everything taken is erased at once after the loop. Groups without
// meshes keep their pending list.
void MapStream::activate(std::size_t budget) {
    for (std::size_t index : order_) {
        Group& group = groups_[index];
        if (!group.meshes || servedByCells(group)) continue;
        std::size_t taken = 0;
        while (budget > 0 && taken < group.pending.size()) {
            std::uint32_t placement = group.pending[taken++];
            if (group.slots[placement] >= 0) continue;
            group.slots[placement] = static_cast<std::int64_t>(group.active.size());
            group.active.push_back(placement);
            group.boundsDirty = true;
            --budget;
            profileCount(&profile_, "placements_activated_count");
        }
        group.pending.erase(group.pending.begin(), group.pending.begin() + static_cast<std::ptrdiff_t>(taken));
        if (budget == 0) break;
    }
}

// Sorts placements into square cells by their x and z, and bounds each cell by the union of its
// placements' bounding-sphere boxes. Before the meshes are loaded the radius is 0, so the boxes
// shrink to points.
void MapStream::buildCells(Group& group) {
    group.cachedCells.clear();
    const double radius = group.meshes ? group.meshes->sphereRadius : 0;
    for (std::uint32_t i = 0; i < group.source.placements.size(); ++i) {
        const GroupPlacement& placement = group.source.placements[i];
        MapCellKey key = MapCellKey::at(placement.position[0], placement.position[2], cachedCellSize_);
        auto found = group.cachedCells.find(key.view());
        double r = radius * largestScale(placement.matrix);
        MapAabb sphereBox{geo::sub(placement.position, {r, r, r}), geo::add(placement.position, {r, r, r})};
        if (found == group.cachedCells.end()) {
            found = group.cachedCells.emplace(key.text(), CachedCell{}).first;
            found->second.x = mapCellIndex(placement.position[0], cachedCellSize_);
            found->second.z = mapCellIndex(placement.position[2], cachedCellSize_);
            found->second.bounds = sphereBox;
        }
        CachedCell& cell = found->second;
        cell.placements.push_back(i);
        for (int axis = 0; axis < 3; ++axis) {
            cell.bounds.min[axis] = std::min(cell.bounds.min[axis], sphereBox.min[axis]);
            cell.bounds.max[axis] = std::max(cell.bounds.max[axis], sphereBox.max[axis]);
        }
    }
}

// Measures from the focus to the nearest point of the cell square in XZ, which is zero inside the
// cell. With a size of 64 and x index 2 the cell spans 128 to 192, so a focus at x = 100 gives dx
// = 28.
void MapStream::drawCells(Group& group, const Vec3& focus, const std::optional<MapFrustum>& frustum) {
    bool changed = false;
    for (auto& [key, cell] : group.cachedCells) {
        double cellX = static_cast<double>(cell.x) * cachedCellSize_;
        double cellZ = static_cast<double>(cell.z) * cachedCellSize_;
        double dx = std::max({cellX - focus[0], 0.0, focus[0] - (cellX + cachedCellSize_)});
        double dz = std::max({cellZ - focus[2], 0.0, focus[2] - (cellZ + cachedCellSize_)});
        double distance = std::hypot(dx, dz);
        bool active = distance <= range_ && !hidden(group);
        // Without a frustum, or while inspecting residency, every active cell counts as primary.
        bool primary = active && (inspectResident_ || !frustum || frustum->meetsBox(cell.bounds));
        bool shadow = active && shadowRange_ > 0 && distance <= shadowRange_;
        if (active != cell.active || primary != cell.primary || shadow != cell.shadow) changed = true;
        cell.active = active;
        cell.primary = primary;
        cell.shadow = shadow;
    }
    // Only a change in a cell's flags marks the group, so an unchanged view leaves the occlusion
    // state alone.
    if (changed) markChanged(static_cast<std::size_t>(&group - groups_.data()));
}

// Builds a fresh draw list and swaps it in only when it differs from the current one, raising its
// version. A cell group builds an empty list here, which clears any list left from before it
// switched to cells.
void MapStream::drawGroup(std::size_t index, const Vec3& focus, const std::optional<MapStreamCamera>& camera,
                          const std::optional<MapFrustum>& frustum) {
    Group& group = groups_[index];
    group.boundsDirty = false;
    profileCount(&profile_, "draw_groups_processed_count");
    if (!group.meshes) return;
    MapStreamDraw next;
    std::vector<std::uint32_t> shadowCandidates;
    if (servedByCells(group)) {
        drawCells(group, focus, frustum);
    } else if (!hidden(group) && !group.meshes->empty) {
        const double pixelScale = camera ? std::fabs(camera->projectionYY) * screenHeight_ : 0;
        // Shadows reach no farther than the residency range, even when the shadow range is larger.
        const double shadowReach = std::min(range_, shadowRange_);
        for (std::uint32_t placement : group.active) {
            const GroupPlacement& p = group.source.placements[placement];
            double distance = p.streamDistance(focus[0], focus[2]);
            Vec3 centre = vehicle::transformPoint(p.matrix, group.meshes->sphereCentre);
            double radius = group.meshes->sphereRadius * largestScale(p.matrix);
            bool primary = distance <= range_;
            // `update` builds a frustum whenever there is a camera, so the frustum is dereferenced
            // only under that condition.
            if (primary && camera) {
                primary = (!tightFrustum_ || frustum->meetsSphere(centre, radius)) &&
                          !mapTooSmall(camera->position, centre, radius, pixelScale, farCullPixels_);
            }
            // Inspecting residency keeps every active placement whatever the culling, and skips
            // level-of-detail choice.
            if (primary || inspectResident_) {
                next.placements.push_back(placement);
                next.placementIds.push_back(group.firstId + placement);
                if (lodChooser_ && camera && !inspectResident_) {
                    // The 1e-9 floor avoids dividing by zero when the eye sits at the centre; the
                    // chooser receives the projected size in pixels. Level entries are only filled
                    // when there is a chooser, a camera and no inspection, so `lodLevels` may be
                    // empty while `placements` is not.
                    double eyeDistance = std::max(1e-9, geo::length(geo::sub(centre, camera->position)));
                    next.lodLevels.push_back(lodChooser_(index, placement, eyeDistance, radius * pixelScale / eyeDistance));
                }
            }
            if (shadowRange_ > 0 && group.meshes->castsShadows && distance <= shadowReach) {
                shadowCandidates.push_back(placement);
            }
        }
        // Shadow-only placements are the candidates not already drawn; the linear search makes
        // this quadratic in the number of candidates.
        for (std::uint32_t placement : shadowCandidates) {
            if (std::find(next.placements.begin(), next.placements.end(), placement) == next.placements.end()) {
                next.shadowOnly.push_back(placement);
            }
        }
    }
    // The shadow revision rises whenever the set of candidates changes, even if the draw list does
    // not.
    if (shadowCandidates != group.shadowCandidates) {
        group.shadowCandidates = std::move(shadowCandidates);
        ++shadowRevision_;
    }
    if (next.placements != group.draw.placements || next.shadowOnly != group.draw.shadowOnly ||
        next.lodLevels != group.draw.lodLevels) {
        next.version = group.draw.version + 1;
        profileCount(&profile_, "batches_repacked_count");
        profileCount(&profile_, "matrices_written_count", static_cast<double>(next.placements.size()));
        group.draw = std::move(next);
        markChanged(index);
    }
}

void MapStream::update(double nowMs, const Vec3& focus, const std::optional<MapStreamCamera>& camera,
                       bool continuation) {
    profileCount(&profile_, "updates_count");
    const double stepStart = workNow();

    // 1. The view's focal length in pixels.
    double pixelScale = camera ? std::fabs(camera->projectionYY) * screenHeight_ : 0;
    // A zoom or a change of screen height changes the scale, which forces a redraw.
    if (pixelScale != lastPixelScale_) viewDirty_ = true;
    lastPixelScale_ = pixelScale;

    // 2. A new residency cell, or anything that changed what is near, rescans every group.
    if (!continuation) {
        std::string cell = MapCellKey::at(focus[0], focus[2], kResidencyCell).text();
        if (cell != lastCell_ || dirty_) {
            for (std::size_t i = 0; i < groups_.size(); ++i) scanQueue_.insert(i);
            lastCell_ = cell;
            dirty_ = false;
        }
    }

    // 3. Scans in the first part of the frame budget, at least one.
    bool scanned = false;
    while (!scanQueue_.empty()) {
        // `scanned` guarantees at least one scan per call, even over budget; scans may use only
        // the `kScanShare` part of the budget.
        if (scanned && workNow() - stepStart >= frameBudgetMs_ * kScanShare) {
            profileCount(&profile_, "budget_yields_count");
            break;
        }
        // The queues are ordered sets, so the lowest group index is taken first.
        std::size_t index = *scanQueue_.begin();
        scanQueue_.erase(scanQueue_.begin());
        scan(groups_[index], focus);
        scanned = true;
    }

    const double scansDone = workNow();
    profileCount(&profile_, "scan_ms", scansDone - stepStart);

    // 4. The groups by the distance of their nearest pending placement.
    if (scanned || order_.size() != groups_.size()) {
        order_.resize(groups_.size());
        for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::size_t a, std::size_t b) { return groups_[a].priority < groups_[b].priority; });
    }

    // 5. Loads, releases and activations on full steps.
    if (!continuation) {
        startLoads();
        releaseUnused(nowMs);
        activate();
    }
    const double residencyDone = workNow();
    profileCount(&profile_, "residency_ms", residencyDone - scansDone);

    // 6. Whether the view changed.
    bool viewChanged = viewDirty_ || camera.has_value() != hadCamera_ || !lastFocus_ || *lastFocus_ != focus ||
                       (camera && (!lastViewProjection_ || *lastViewProjection_ != camera->viewProjection));
    viewDirty_ = false;
    hadCamera_ = camera.has_value();
    lastFocus_ = focus;
    if (camera) lastViewProjection_ = camera->viewProjection;
    std::optional<MapFrustum> frustum;
    if (camera) frustum.emplace(camera->viewProjection);

    // 7. Draws in the rest of the budget, at least one.
    for (std::size_t index = 0; index < groups_.size(); ++index) {
        const Group& group = groups_[index];
        // On a continuation step only groups with dirty bounds are queued; a view change alone
        // waits for the next full step.
        if (group.meshes && ((viewChanged && !continuation) || group.boundsDirty)) drawQueue_.insert(index);
    }
    bool drew = false;
    while (!drawQueue_.empty()) {
        // Draws may run until the whole budget, measured from the start of the step, is spent.
        if (drew && workNow() - stepStart >= frameBudgetMs_) {
            profileCount(&profile_, "budget_yields_count");
            break;
        }
        std::size_t index = *drawQueue_.begin();
        drawQueue_.erase(drawQueue_.begin());
        drawGroup(index, focus, camera, frustum);
        drew = true;
    }
    profileCount(&profile_, "draw_ms", workNow() - residencyDone);
}

void MapStream::frame(double nowMs, const Vec3& focus, const std::optional<MapStreamCamera>& camera) {
    // When throttled, a full step runs at most once every `kStreamIntervalMs`, and frames in
    // between continue only if work is left. When not throttled, every frame is a full step.
    if (!throttled_ || nowMs - lastFullStepMs_ >= kStreamIntervalMs) {
        lastFullStepMs_ = nowMs;
        update(nowMs, focus, camera, false);
    } else if (hasPendingWork()) {
        update(nowMs, focus, camera, true);
    }
}

// Late results for an unknown index, or for a group that is no longer loading, are dropped. A
// failure marks the group failed, so `startLoads` never starts it again. Meshes the group no
// longer wants are handed back through a `Discard` event and leave it without meshes.
void MapStream::loadFinished(std::size_t index, Result<MapStreamMeshes> meshes) {
    if (index >= groups_.size()) return;
    Group& group = groups_[index];
    if (!group.loading) return;  // released or disposed meanwhile
    group.loading = false;
    if (!meshes) {
        group.failed = true;
        events_.push_back({MapStreamEvent::Kind::Failed, index, "Map object stream: " + meshes.error().message()});
        return;
    }
    if (!wanted(group)) {
        events_.push_back({MapStreamEvent::Kind::Discard, index, {}});
        return;
    }
    group.meshes = *meshes;
    // Empty meshes mark the stream, so the next full step rescans.
    if (meshes->empty) dirty_ = true;
    if (servedByCells(group)) buildCells(group);
    group.boundsDirty = true;
}

std::vector<MapStreamEvent> MapStream::takeEvents() {
    std::vector<MapStreamEvent> taken;
    // Swapping hands over every event and leaves `events_` empty for the next ones.
    taken.swap(events_);
    return taken;
}

// A new range forces both a rescan and a redraw.
Result<void> MapStream::setRange(double metres) {
    if (!std::isfinite(metres) || metres <= 0) return fail("Invalid map stream range");
    range_ = metres;
    dirty_ = true;
    viewDirty_ = true;
    return {};
}

void MapStream::setFarCullPixels(double pixels) {
    // Bad values are ignored without an error, unlike `setRange`.
    if (!std::isfinite(pixels) || pixels < 0) return;
    farCullPixels_ = pixels;
    viewDirty_ = true;
}

void MapStream::setShadowRange(double metres) {
    if (!std::isfinite(metres) || metres < 0) return;
    shadowRange_ = metres;
    viewDirty_ = true;
}

void MapStream::setNight(bool night) {
    if (night == night_) return;
    night_ = night;
    viewDirty_ = true;
}

void MapStream::setCategoryHidden(ObjectCategory category, bool hide) {
    // Only an insert or erase that actually changed the set forces a redraw.
    bool changed = hide ? hiddenCategories_.insert(category).second : hiddenCategories_.erase(category) > 0;
    if (changed) viewDirty_ = true;
}

Result<void> MapStream::setCachedCells(bool on, double size) {
    // The size must be 64 or 128 even when cells are being turned off; an unchanged setting does
    // nothing.
    if (size != 64 && size != 128) return fail("Cached map cell size must be 64 or 128 m");
    if (on == cachedCellsEnabled_ && size == cachedCellSize_) return {};
    cachedCellsEnabled_ = on;
    cachedCellSize_ = size;
    for (std::size_t index = 0; index < groups_.size(); ++index) {
        Group& group = groups_[index];
        // Groups that are now served by cells give up their active and pending placements and
        // rebuild their cells if loaded. The others drop their cells, and the rescan forced by
        // `dirty_` fills their lists again.
        if (servedByCells(group)) {
            // Its placements are drawn from cells now.
            for (std::uint32_t placement : group.active) group.slots[placement] = -1;
            group.active.clear();
            group.pending.clear();
            if (group.meshes) buildCells(group);
        } else {
            group.cachedCells.clear();
        }
        group.boundsDirty = true;
    }
    dirty_ = true;
    viewDirty_ = true;
    return {};
}

void MapStream::placementsMoved(std::size_t index, const std::vector<std::pair<std::uint32_t, Matrix4>>& moves) {
    Group& group = groups_[index];
    for (const auto& [placement, matrix] : moves) {
        if (placement >= group.source.placements.size()) continue;
        GroupPlacement& p = group.source.placements[placement];
        p.matrix = matrix;
        // The translation is read from the fourth column of the matrix. Out-of-range placements
        // are skipped, and only a redraw is queued.
        p.position = {matrix[0][3], matrix[1][3], matrix[2][3]};
    }
    group.boundsDirty = true;
}

// Reports the changes since the last call, then starts afresh from the current revision;
// `occlusionFull_` is cleared only here.
MapStreamOcclusionChanges MapStream::consumeOcclusionChanges() {
    MapStreamOcclusionChanges changes;
    changes.fromRevision = occlusionFrom_;
    changes.revision = revision_;
    changes.full = occlusionFull_;
    changes.groups.assign(occlusionGroups_.begin(), occlusionGroups_.end());
    occlusionFrom_ = revision_;
    occlusionFull_ = false;
    occlusionGroups_.clear();
    return changes;
}

// Matches what a continuation step would process: queued scans or draws, or loaded groups with
// dirty bounds.
bool MapStream::hasPendingWork() const {
    if (!scanQueue_.empty() || !drawQueue_.empty()) return true;
    return std::any_of(groups_.begin(), groups_.end(),
                       [](const Group& g) { return g.boundsDirty && g.meshes.has_value(); });
}

std::size_t MapStream::activeCount() const {
    std::size_t total = 0;
    for (const Group& group : groups_) total += group.active.size();
    return total;
}

// Cell-served groups add the placements of every primary cell, since their draw lists are empty.
std::size_t MapStream::visibleCount() const {
    std::size_t total = 0;
    for (const Group& group : groups_) {
        total += group.draw.placements.size();
        for (const auto& [key, cell] : group.cachedCells) {
            if (cell.primary) total += cell.placements.size();
        }
    }
    return total;
}

std::size_t MapStream::totalCount() const {
    std::size_t total = 0;
    for (const Group& group : groups_) total += group.source.placements.size();
    return total;
}

// Releasing emits `Release` events, and `events_` is not cleared, so the caller can still take
// them. A `loadFinished` arriving after this finds no group and is ignored.
void MapStream::dispose() {
    for (Group& group : groups_) {
        if (group.meshes) release(group);
        group.loading = false;
    }
    groups_.clear();
    scanQueue_.clear();
    drawQueue_.clear();
    order_.clear();
}

}  // namespace velk::world

// Which of a map's placed objects are resident and which are drawn, decided
// frame by frame on the core's clock. A city has tens of thousands of
// placements: the streamer keeps the ones near the focus resident (with
// hysteresis, so that objects at the edge do not come and go), asks for a
// group's meshes when one of its placements first comes within range,
// releases them when nothing of the group has been near for 5 s, and keeps
// its work per frame under a time budget. Of the resident placements it draws
// those in range, in the view and not too small, by the time of day and the
// hidden categories; categorised static groups may instead be drawn from
// precached cells. The shell turns its decisions into instanced meshes.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/result.h"
#include "engine/world/map_collision_profile.h"
#include "engine/world/map_placement.h"
#include "engine/world/map_stream_view.h"

namespace velk::world {

struct MapStreamCamera {
    Vec3 position{};
    Matrix4 viewProjection{};
    double projectionYY = 1;  // |projection[1][1]|: the vertical focal length in half-screens
};

// What a finished load tells about the group's meshes.
struct MapStreamMeshes {
    Vec3 sphereCentre{};       // union of the parts' bounding spheres, in the placement's frame
    double sphereRadius = 0;
    bool castsShadows = false;
    bool empty = false;        // the group has nothing to draw
};

// The streamer's requests to its owner, collected per update.
struct MapStreamEvent {
    enum class Kind : std::uint8_t { Load, Release, Discard, Failed };
    Kind kind;
    std::size_t group;
    std::string message;  // for Failed

    friend bool operator==(const MapStreamEvent&, const MapStreamEvent&) = default;
};

// What a group's instanced draws show after an update.
struct MapStreamDraw {
    std::vector<std::uint32_t> placements;   // primary-visible placement indices, in activation order
    std::vector<std::uint64_t> placementIds;  // their stream-wide ids
    std::vector<std::uint32_t> shadowOnly;   // shadow candidates not drawn
    std::vector<std::uint8_t> lodLevels;     // per drawn placement, with automatic LOD
    std::uint64_t version = 0;               // increases whenever the lists change (a repack)
};

struct MapStreamOcclusionChanges {
    std::uint64_t fromRevision = 0;
    std::uint64_t revision = 0;
    bool full = false;
    std::vector<std::size_t> groups;  // groups whose draws changed
};

// Chooses a placement's level of detail from its distance and its size on
// screen (radius in pixels); level 0 is the full model.
using MapLodChooser = std::function<std::uint8_t(std::size_t group, std::uint32_t placement, double distance,
                                                 double pixelRadius)>;

class MapStream {
public:
    static constexpr double kDefaultRange = 500;
    static constexpr double kHysteresis = 100;      // resident until range + this
    static constexpr double kResidencyCell = 25;    // a rescan when the focus changes cell
    static constexpr double kReleaseAfterMs = 5000;
    static constexpr std::size_t kActivationBudget = 48;
    static constexpr std::size_t kParallelLoads = 4;
    static constexpr double kScanShare = 0.35;      // of the frame budget
    static constexpr double kMapFrameBudgetMs = 2;
    static constexpr double kStreamIntervalMs = 100;

    // Registers a group; its placements get fresh ids. Fails with "Map
    // placement ID capacity exceeded" past the largest exact integer.
    Result<std::size_t> add(const MapObjectGroup& group);

    // One frame: a full step at most every stream interval, continuation
    // steps in between while work is pending.
    void frame(double nowMs, const Vec3& focus, const std::optional<MapStreamCamera>& camera);
    // One streaming step.
    void update(double nowMs, const Vec3& focus, const std::optional<MapStreamCamera>& camera, bool continuation = false);

    // Asks for every pinned group's meshes (four loads at a time).
    void preparePinnedModels();
    // Before the first frame of a drive: scans every group, asks for the
    // meshes of those with a placement in range (four at a time) and
    // activates everything in range of the loaded ones, without the per-step
    // budgets. Whether something near is still waiting for its meshes: the
    // owner answers the loads and calls again until it is not.
    bool prepareNear(const Vec3& focus);

    // The owner's answer to a Load event.
    void loadFinished(std::size_t group, Result<MapStreamMeshes> meshes);
    std::vector<MapStreamEvent> takeEvents();

    // Settings.
    Result<void> setRange(double metres);
    double range() const { return range_; }
    void setFrameBudgetMs(double ms) { frameBudgetMs_ = ms; }
    // Measures the work of a step against the frame budget; without it the
    // budget is not enforced (every queued group is handled).
    void setWorkClock(std::function<double()> clock) { workClock_ = std::move(clock); }
    void setScreenHeight(double pixels) { screenHeight_ = pixels; viewDirty_ = true; }
    void setFarCullPixels(double pixels);
    void setShadowRange(double metres);
    void setNight(bool night);
    void setCategoryHidden(ObjectCategory category, bool hidden);
    void setTreesHidden(bool hidden) { setCategoryHidden(ObjectCategory::Trees, hidden); }
    Result<void> setCachedCells(bool on, double size);
    void setInspectResident(bool on) { inspectResident_ = on; viewDirty_ = true; }
    void setTightFrustum(bool on) { tightFrustum_ = on; viewDirty_ = true; }
    void setAutoLod(MapLodChooser chooser) { lodChooser_ = std::move(chooser); viewDirty_ = true; }
    void setThrottled(bool on) { throttled_ = on; }

    // Movable props moved: their groups redraw.
    void placementsMoved(std::size_t group, const std::vector<std::pair<std::uint32_t, Matrix4>>& moves);

    // The occlusion systems ask what changed since they last asked.
    MapStreamOcclusionChanges consumeOcclusionChanges();
    void invalidateOcclusion() { occlusionFull_ = true; }

    // State.
    bool hasPendingWork() const;
    std::size_t groupCount() const { return groups_.size(); }
    const MapStreamDraw& draw(std::size_t group) const { return groups_[group].draw; }
    std::vector<std::uint32_t> active(std::size_t group) const { return groups_[group].active; }
    const std::vector<std::uint32_t>& pending(std::size_t group) const { return groups_[group].pending; }
    bool loaded(std::size_t group) const { return groups_[group].meshes.has_value(); }
    bool loading(std::size_t group) const { return groups_[group].loading; }
    std::uint64_t placementId(std::size_t group, std::uint32_t placement) const {
        return groups_[group].firstId + placement;
    }
    std::size_t activeCount() const;
    std::size_t visibleCount() const;
    std::size_t totalCount() const;
    std::uint64_t revision() const { return revision_; }
    std::uint64_t shadowRevision() const { return shadowRevision_; }
    // Cached-cell draws: per cell key, whether drawn (primary) or shadow-only.
    struct CachedCell {
        std::int64_t x = 0, z = 0;  // cell indices
        std::vector<std::uint32_t> placements;
        MapAabb bounds{};
        bool active = false, primary = false, shadow = false;
    };
    const std::map<std::string, CachedCell, std::less<>>& cachedCells(std::size_t group) const {
        return groups_[group].cachedCells;
    }

    // Counts per kind of work, and with a work clock the milliseconds of
    // each phase ("scan_ms", "residency_ms" for loads, releases and
    // activations, "draw_ms").
    MapQueryProfile& profile() { return profile_; }
    void dispose();

private:
    struct Group {
        MapObjectGroup source;
        std::uint64_t firstId = 0;
        std::vector<std::uint32_t> active;
        std::vector<std::int64_t> slots;  // placement → position in active, −1 when not
        std::vector<std::uint32_t> pending;
        double priority = std::numeric_limits<double>::infinity();
        bool loading = false;
        bool failed = false;
        std::optional<MapStreamMeshes> meshes;
        std::optional<double> unusedSince;
        bool boundsDirty = false;
        MapStreamDraw draw;
        std::vector<std::uint32_t> shadowCandidates;
        std::map<std::string, CachedCell, std::less<>> cachedCells;
    };

    bool servedByCells(const Group& group) const;
    bool hidden(const Group& group) const;
    bool wanted(const Group& group) const;
    void scan(Group& group, const Vec3& focus);
    void startLoads(bool pinnedOnly = false);
    void releaseUnused(double nowMs);
    void activate(std::size_t budget = kActivationBudget);
    void drawGroup(std::size_t index, const Vec3& focus, const std::optional<MapStreamCamera>& camera,
                   const std::optional<MapFrustum>& frustum);
    void drawCells(Group& group, const Vec3& focus, const std::optional<MapFrustum>& frustum);
    void buildCells(Group& group);
    void release(Group& group);
    void markChanged(std::size_t group);
    double workNow() const { return workClock_ ? workClock_() : 0; }

    std::vector<Group> groups_;
    std::uint64_t nextPlacementId_ = 1;
    double range_ = kDefaultRange;
    double frameBudgetMs_ = std::numeric_limits<double>::infinity();
    std::function<double()> workClock_;
    double screenHeight_ = 1080;
    double farCullPixels_ = 4;
    double shadowRange_ = 0;
    bool night_ = false;
    std::set<ObjectCategory> hiddenCategories_;
    bool cachedCellsEnabled_ = false;
    double cachedCellSize_ = 128;
    bool inspectResident_ = false;
    bool tightFrustum_ = true;
    bool throttled_ = true;
    MapLodChooser lodChooser_;

    std::set<std::size_t> scanQueue_;
    std::set<std::size_t> drawQueue_;
    std::vector<std::size_t> order_;  // groups by priority
    std::optional<std::string> lastCell_;
    bool dirty_ = true;
    bool viewDirty_ = true;
    std::optional<Vec3> lastFocus_;
    std::optional<Matrix4> lastViewProjection_;
    bool hadCamera_ = false;
    double lastPixelScale_ = 0;
    double lastFullStepMs_ = -std::numeric_limits<double>::infinity();

    std::uint64_t revision_ = 0;
    std::uint64_t shadowRevision_ = 0;
    std::uint64_t occlusionFrom_ = 0;
    bool occlusionFull_ = true;
    std::set<std::size_t> occlusionGroups_;
    std::vector<MapStreamEvent> events_;
    MapQueryProfile profile_;
};

}  // namespace velk::world

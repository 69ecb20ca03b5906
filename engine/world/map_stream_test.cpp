/*
 * Drives MapStream through its public calls, using object groups placed at chosen x–z points. Most
 * tests use Streamer, whose step runs update and then answers every Load event at once. A group is
 * therefore asked for in one step and its placements are activated in a later one. Outcomes are
 * read through active, draw, loaded, cachedCells, profile counters and the collected events.
 * Together the tests cover residency cells, range hysteresis, the release delay, culling, budgets,
 * pinned groups, day and night, refused settings and occlusion changes.
 */
#include "engine/world/map_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace velk::world {
namespace {

using Kind = MapStreamEvent::Kind;

// Sets the matrix and the position to the same point, and y defaults to 0, so distances in these
// tests are horizontal.
GroupPlacement placedAt(double x, double z, double y = 0) {
    GroupPlacement placement;
    placement.matrix = vehicle::translationMatrix({x, y, z});
    placement.position = {x, y, z};
    return placement;
}

MapObjectGroup groupOf(std::vector<GroupPlacement> placements, ObjectCategory category = ObjectCategory::Other,
                       Daypart daypart = Daypart::Always) {
    MapObjectGroup group;
    group.key = "test";
    group.category = category;
    group.daypart = daypart;
    group.placements = std::move(placements);
    return group;
}

// A camera at the origin looking down −z, 60° of vertical view, square.
MapStreamCamera lookingDownMinusZ(Vec3 position = {0, 0, 0}) {
    // f = 1 ÷ tan(30°) ≈ 1.732 gives a 60° vertical view. The same factor is used on x, so the
    // view is square and the horizontal half-angle is also 30°.
    const double f = 1 / std::tan(std::numbers::pi / 6);
    const double near = 0.1, far = 5000;
    Matrix4 projection{};
    projection[0] = {f, 0, 0, 0};
    projection[1] = {0, f, 0, 0};
    projection[2] = {0, 0, (far + near) / (near - far), 2 * far * near / (near - far)};
    projection[3] = {0, 0, -1, 0};
    MapStreamCamera camera;
    camera.position = position;
    // The view is only a translation by −position, so the camera looks down −z from wherever it
    // stands.
    camera.viewProjection = vehicle::multiply(projection, vehicle::translationMatrix({-position[0], -position[1], -position[2]}));
    camera.projectionYY = f;
    return camera;
}

// The streamer with an owner that answers every load at once.
struct Streamer {
    MapStream stream;
    MapStreamMeshes meshes{{0, 0, 0}, 0.5, true, false};
    std::vector<MapStreamEvent> seen;

    // Throttling is turned off for every Streamer; only the throttling test below keeps it, and
    // that test steps through frame.
    Streamer() { stream.setThrottled(false); }
    void step(double nowMs, Vec3 focus, std::optional<MapStreamCamera> camera = std::nullopt) {
        stream.update(nowMs, focus, camera);
        for (const MapStreamEvent& event : stream.takeEvents()) {
            seen.push_back(event);
            // Answering inside the loop puts the meshes in place before the next update, which
            // lets that update activate placements.
            if (event.kind == Kind::Load) stream.loadFinished(event.group, meshes);
        }
    }
    int count(Kind kind) const {
        return static_cast<int>(std::count_if(seen.begin(), seen.end(), [&](const MapStreamEvent& e) { return e.kind == kind; }));
    }
    double counter(const char* name) { return stream.profile().value(name); }
};

// There are two groups, so each rescan adds 2 to residency_scans_count. (2, 2) and (22, 24) share
// a cell, while (26, 24) and (-1, 24) each enter a new one.
TEST(MapStream, RescansOnlyWhenTheFocusChangesResidencyCell) {
    Streamer s;
    ASSERT_TRUE(s.stream.add(groupOf({placedAt(0, 0)})).has_value());
    ASSERT_TRUE(s.stream.add(groupOf({placedAt(100, 0)})).has_value());
    s.step(0, {2, 0, 2});
    EXPECT_EQ(s.counter("residency_scans_count"), 2);
    s.step(100, {22, 0, 24});  // 20 m within the cell 0,0
    EXPECT_EQ(s.counter("residency_scans_count"), 2);
    s.step(200, {26, 0, 24});  // into cell 1,0
    EXPECT_EQ(s.counter("residency_scans_count"), 4);
    s.step(300, {-1, 0, 24});  // into cell −1,0
    EXPECT_EQ(s.counter("residency_scans_count"), 6);
}

TEST(MapStream, ResidentWithHysteresisDrawnOnlyInRange) {
    struct Case {
        double focusX;
        bool resident;
        bool drawn;
    };
    // A group is drawn up to 499 m but not at 550 m. It is still resident at 599 m and gone by 601
    // m, so residency outlasts drawing by a margin.
    for (const Case& c : {Case{0, true, true}, Case{499, true, true}, Case{550, true, false}, Case{599, true, false},
                          Case{601, false, false}}) {
        SCOPED_TRACE(c.focusX);
        Streamer s;
        std::size_t group = *s.stream.add(groupOf({placedAt(0, 0)}));
        s.step(0, {0, 0, 0});
        s.step(100, {0, 0, 0});
        ASSERT_EQ(s.stream.active(group).size(), 1u);
        s.step(200, {c.focusX, 0, 0});
        EXPECT_EQ(s.stream.active(group).size(), c.resident ? 1u : 0u);
        EXPECT_EQ(s.stream.draw(group).placements.size(), c.drawn ? 1u : 0u);
    }
    // Coming into range from afar makes it resident, not before.
    Streamer s;
    std::size_t group = *s.stream.add(groupOf({placedAt(0, 0)}));
    // Starting 550 m away gives no load: the wider margin only keeps what is already resident.
    s.step(0, {550, 0, 0});
    s.step(100, {550, 0, 0});
    EXPECT_EQ(s.count(Kind::Load), 0);
    EXPECT_TRUE(s.stream.active(group).empty());
}

TEST(MapStream, ReleasedFiveSecondsAfterLastUseNotBefore) {
    Streamer s;
    std::size_t group = *s.stream.add(groupOf({placedAt(0, 0)}));
    s.step(0, {0, 0, 0});
    s.step(100, {0, 0, 0});
    ASSERT_TRUE(s.stream.loaded(group));
    // The release delay is counted from 1000 ms, the first step out of range.
    s.step(1000, {1000, 0, 0});  // out of range: unused from now
    // 6000 − 1000 = 5000 ms is not yet past the delay, while 6001 ms is.
    s.step(6000, {1000, 0, 0});  // exactly 5 s
    EXPECT_TRUE(s.stream.loaded(group));
    EXPECT_EQ(s.count(Kind::Release), 0);
    s.step(6001, {1000, 0, 0});
    EXPECT_FALSE(s.stream.loaded(group));
    EXPECT_EQ(s.count(Kind::Release), 1);

    // Back within 5 s: no second load.
    Streamer back;
    std::size_t again = *back.stream.add(groupOf({placedAt(0, 0)}));
    back.step(0, {0, 0, 0});
    back.step(100, {0, 0, 0});
    back.step(1000, {1000, 0, 0});
    // The group is back in range at 5900 ms, 4900 ms after leaving, so it is kept and reused
    // without a new Load.
    back.step(5900, {10, 0, 0});
    back.step(7000, {10, 0, 0});
    EXPECT_TRUE(back.stream.loaded(again));
    EXPECT_EQ(back.count(Kind::Load), 1);
    EXPECT_EQ(back.count(Kind::Release), 0);
    EXPECT_EQ(back.stream.draw(again).placements.size(), 1u);
}

TEST(MapStream, FarSmallCulling) {
    struct Case {
        const char* name;
        double distance;  // straight ahead
        double radius;
        double farCullPixels;
        bool drawn;
    };
    // The pixel scale is 1.732 × 1080 ≈ 1871 px.
    const Case cases[] = {
        {"a 1 m object at 300 m", 300, 0.5, 4, false},   // 3.1 px
        {"a 1 m object at 35 m", 35, 0.5, 4, true},      // nearer than 40 m
        {"a 1 m object at 200 m", 200, 0.5, 4, true},    // 4.7 px
        {"a 4 m object at 300 m", 300, 2, 4, true},      // 12.5 px
        {"culling off", 300, 0.5, 0, true},
        {"a stricter threshold", 200, 0.5, 5, false},
    };
    // The pixel figures in the cases are 1871 × radius ÷ distance, compared with farCullPixels. At
    // 200 m, a 0.5 m radius gives 4.7 px, which is kept at 4 and culled at 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Streamer s;
        s.meshes.sphereRadius = c.radius;
        s.stream.setFarCullPixels(c.farCullPixels);
        std::size_t group = *s.stream.add(groupOf({placedAt(0, -c.distance)}));
        // The camera is passed on both steps: the first asks for the load, and the second
        // activates and culls.
        s.step(0, {0, 0, 0}, lookingDownMinusZ());
        s.step(100, {0, 0, 0}, lookingDownMinusZ());
        ASSERT_EQ(s.stream.active(group).size(), 1u);
        EXPECT_EQ(s.stream.draw(group).placements.size(), c.drawn ? 1u : 0u);
    }
}

TEST(MapStream, FrustumCulling) {
    Streamer s;
    // At 50 m ahead, a 30° half-angle reaches about 28.9 m to each side. Index 0 at x 0 and index
    // 3 at x 20 are inside, index 2 at x 200 is outside, and index 1 is behind the camera.
    std::size_t group = *s.stream.add(groupOf({placedAt(0, -50), placedAt(0, 50), placedAt(200, -50), placedAt(20, -50)}));
    s.step(0, {0, 0, 0}, lookingDownMinusZ());
    s.step(100, {0, 0, 0}, lookingDownMinusZ());
    EXPECT_EQ(s.stream.draw(group).placements, (std::vector<std::uint32_t>{0, 3}));  // ahead, within the view
    // Culling affects drawing only; all four placements stay active.
    EXPECT_EQ(s.stream.active(group).size(), 4u);
    // With setTightFrustum(false), the draw list holds all four placements, including the one
    // behind and the one 200 m aside.
    s.stream.setTightFrustum(false);
    s.step(200, {0, 0, 0}, lookingDownMinusZ());
    EXPECT_EQ(s.stream.draw(group).placements.size(), 4u);
}

TEST(MapStream, ActivationBudgetAndNearestFirst) {
    Streamer s;
    std::vector<GroupPlacement> placements;
    // Placement i is 100 − i metres away, so index 99 at 1 m is nearest and index 0 at 100 m is
    // farthest.
    for (int i = 0; i < 100; ++i) placements.push_back(placedAt(0, 100 - i));  // the last is nearest
    std::size_t group = *s.stream.add(groupOf(placements));
    s.step(0, {0, 0, 0});
    EXPECT_TRUE(s.stream.active(group).empty());  // the load was asked for and answered
    s.step(100, {0, 0, 0});
    // Placements are activated 48 per step, nearest first: 48, then 96, then the last 4.
    ASSERT_EQ(s.stream.active(group).size(), 48u);
    EXPECT_EQ(s.stream.active(group).front(), 99u);
    s.step(200, {0, 0, 0});
    EXPECT_EQ(s.stream.active(group).size(), 96u);
    s.step(300, {0, 0, 0});
    EXPECT_EQ(s.stream.active(group).size(), 100u);
    EXPECT_EQ(s.counter("placements_activated_count"), 100);
    // The first drawn id belongs to placement 99, the first one activated.
    EXPECT_EQ(s.stream.draw(group).placementIds.front(), s.stream.placementId(group, 99));
}

TEST(MapStream, PrepareNearLoadsAndActivatesEverythingInRange) {
    MapStream stream;
    std::vector<GroupPlacement> many;
    // Six groups of 200 placements lie along x from 0 to 199 m, all in range, plus one group 3000
    // m away.
    for (int i = 0; i < 200; ++i) many.push_back(placedAt(i, 0));
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(stream.add(groupOf(many)).has_value());
    std::size_t far = *stream.add(groupOf({placedAt(3000, 0)}));
    int rounds = 0;
    // prepareNear is called until it returns false, and the cap stops the test after 10 rounds if
    // it keeps returning true.
    while (stream.prepareNear({0, 0, 0}) && rounds < 10) {
        ++rounds;
        for (const MapStreamEvent& event : stream.takeEvents()) {
            EXPECT_NE(event.group, far);
            stream.loadFinished(event.group, MapStreamMeshes{{0, 0, 0}, 1, false, false});
        }
    }
    EXPECT_EQ(rounds, 2);  // four loads, then the other two
    // 6 × 200 = 1200: unlike update's 48 per step, every placement is active after two rounds.
    EXPECT_EQ(stream.activeCount(), 6u * 200u);
    EXPECT_FALSE(stream.loaded(far));
}

TEST(MapStream, PinnedGroupsLoadFirstAndStay) {
    Streamer s;
    MapObjectGroup ground = groupOf({placedAt(5000, 5000)});
    ground.pinned = true;
    std::size_t pinned = *s.stream.add(ground);
    std::size_t near = *s.stream.add(groupOf({placedAt(0, 0)}));
    // Only the pinned group's load is asked for, before any update, even though it lies about 7 km
    // from the origin.
    s.stream.preparePinnedModels();
    std::vector<MapStreamEvent> events = s.stream.takeEvents();
    EXPECT_EQ(events, (std::vector<MapStreamEvent>{{Kind::Load, pinned, {}}}));
    s.stream.loadFinished(pinned, s.meshes);
    s.step(0, {0, 0, 0});
    s.step(100, {0, 0, 0});
    // 20000 ms is far past the 5 s release delay.
    s.step(20000, {0, 0, 0});
    EXPECT_TRUE(s.stream.loaded(pinned));  // never released, though far away
    EXPECT_TRUE(s.stream.loaded(near));
    EXPECT_EQ(s.count(Kind::Release), 0);
}

TEST(MapStream, AtMostFourLoadsNearestFirst) {
    MapStream stream;
    stream.setThrottled(false);
    // Group i sits at z = 300 − 50i, so group 5 at 50 m is nearest, and groups 5, 4, 3 and 2 are
    // the first four asked for.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(stream.add(groupOf({placedAt(0, 300 - 50.0 * i)})).has_value());
    stream.update(0, {0, 0, 0}, std::nullopt);
    std::vector<MapStreamEvent> events = stream.takeEvents();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0], (MapStreamEvent{Kind::Load, 5, {}}));
    EXPECT_EQ(events[3], (MapStreamEvent{Kind::Load, 2, {}}));
    stream.update(100, {0, 0, 0}, std::nullopt);
    EXPECT_TRUE(stream.takeEvents().empty());  // all four still loading
    // Finishing group 4 frees one of the four slots, and the next update asks for group 1, the
    // nearest group not yet loading.
    stream.loadFinished(4, MapStreamMeshes{});
    stream.update(200, {0, 0, 0}, std::nullopt);
    EXPECT_EQ(stream.takeEvents(), (std::vector<MapStreamEvent>{{Kind::Load, 1, {}}}));
    // A failed load is reported once and not tried again.
    stream.loadFinished(1, fail("SCX: truncated"));
    EXPECT_EQ(stream.takeEvents(), (std::vector<MapStreamEvent>{{Kind::Failed, 1, "Map object stream: SCX: truncated"}}));
    stream.update(300, {0, 0, 0}, std::nullopt);
    // Group 1 is not asked for again, so the freed slot goes to group 0 at 300 m.
    EXPECT_EQ(stream.takeEvents(), (std::vector<MapStreamEvent>{{Kind::Load, 0, {}}}));
}

TEST(MapStream, AGroupWithNothingToDrawStaysLoadedAndUndrawn) {
    Streamer s;
    s.meshes.empty = true;
    std::size_t group = *s.stream.add(groupOf({placedAt(0, 0)}));
    s.step(0, {0, 0, 0});
    s.step(100, {0, 0, 0});
    s.step(200, {0, 0, 0});
    EXPECT_TRUE(s.stream.loaded(group));
    EXPECT_EQ(s.count(Kind::Load), 1);  // not asked for again
    EXPECT_TRUE(s.stream.draw(group).placements.empty());
}

TEST(MapStream, ALoadNoLongerWantedIsDiscarded) {
    MapStream stream;
    stream.setThrottled(false);
    std::size_t group = *stream.add(groupOf({placedAt(0, 0)}));
    stream.update(0, {0, 0, 0}, std::nullopt);
    ASSERT_EQ(stream.takeEvents().size(), 1u);
    stream.update(100, {2000, 0, 0}, std::nullopt);  // gone before the meshes came
    // The load is answered after the group stopped being wanted, which gives a Discard event and
    // leaves the group unloaded.
    stream.loadFinished(group, MapStreamMeshes{});
    EXPECT_EQ(stream.takeEvents(), (std::vector<MapStreamEvent>{{Kind::Discard, group, {}}}));
    EXPECT_FALSE(stream.loaded(group));
}

TEST(MapStream, DayNightAndHiddenCategories) {
    struct Case {
        const char* name;
        ObjectCategory category;
        Daypart daypart;
        bool night;
        bool hideTrees;
        bool drawn;
    };
    const Case cases[] = {
        {"always, by day", ObjectCategory::Other, Daypart::Always, false, false, true},
        {"always, by night", ObjectCategory::Other, Daypart::Always, true, false, true},
        {"day lamp, by day", ObjectCategory::Streetlights, Daypart::Day, false, false, true},
        {"day lamp, by night", ObjectCategory::Streetlights, Daypart::Day, true, false, false},
        {"night lamp, by day", ObjectCategory::Streetlights, Daypart::Night, false, false, false},
        {"night lamp, by night", ObjectCategory::Streetlights, Daypart::Night, true, false, true},
        {"trees hidden", ObjectCategory::Trees, Daypart::Always, false, true, false},
        {"bins when trees are hidden", ObjectCategory::Bins, Daypart::Always, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Streamer s;
        std::size_t group = *s.stream.add(groupOf({placedAt(0, 10)}, c.category, c.daypart));
        // Drawn first under the opposite time of day, then switched.
        s.stream.setNight(!c.night);
        s.step(0, {0, 0, 0});
        s.step(100, {0, 0, 0});
        ASSERT_EQ(s.stream.active(group).size(), 1u);
        // Day placements are drawn only by day and night ones only by night, and hiding trees
        // affects Trees but not Bins.
        s.stream.setNight(c.night);
        s.stream.setTreesHidden(c.hideTrees);
        s.step(200, {0, 0, 0});
        EXPECT_EQ(s.stream.draw(group).placements.size(), c.drawn ? 1u : 0u);
        EXPECT_EQ(s.stream.active(group).size(), 1u);  // hidden is not released
    }
}

TEST(MapStream, NonFinitePlacementsAndFocusAreNeverNear) {
    Streamer s;
    ASSERT_TRUE(s.stream.setCachedCells(true, 128).has_value());
    const double nan = std::nan("");
    // Each group has one placement with a NaN coordinate and a sound one at (5, 5).
    std::size_t plain = *s.stream.add(groupOf({placedAt(nan, 0), placedAt(5, 5)}));
    std::size_t trees = *s.stream.add(groupOf({placedAt(0, nan), placedAt(5, 5)}, ObjectCategory::Trees));
    // A NaN focus is near nothing, so no load is asked for. The next two steps, from the origin,
    // load and activate.
    s.step(0, {nan, 0, 0});
    EXPECT_EQ(s.count(Kind::Load), 0);
    s.step(100, {0, 0, 0});
    s.step(200, {0, 0, 0});
    EXPECT_EQ(s.stream.active(plain), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(s.stream.cachedCells(trees).size(), 2u);  // the sound one, and the one nowhere
    EXPECT_TRUE(s.stream.cachedCells(trees).at("0,0").primary);
}

TEST(MapStream, SettingsThatAreRefused) {
    MapStream stream;
    // Zero, negative, NaN and infinite ranges are all refused, and each refusal leaves the range
    // at its default.
    for (double range : {0.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        Result<void> refused = stream.setRange(range);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message(), "Invalid map stream range");
    }
    EXPECT_EQ(stream.range(), MapStream::kDefaultRange);
    // 100 m is refused as well as 0 and 32, because only 64 and 128 are accepted.
    for (double size : {100.0, 0.0, 32.0}) {
        Result<void> refused = stream.setCachedCells(true, size);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message(), "Cached map cell size must be 64 or 128 m");
    }
    EXPECT_TRUE(stream.setCachedCells(true, 64).has_value());
    EXPECT_TRUE(stream.setRange(250).has_value());
}

TEST(MapStream, PrecachedCellsByDistance) {
    Streamer s;
    ASSERT_TRUE(s.stream.setCachedCells(true, 64).has_value());
    ASSERT_TRUE(s.stream.setRange(200).has_value());
    s.stream.setShadowRange(100);
    // With 64 m cells, (10, 10) and (20, 30) share cell 0,0, (150, 10) falls in 2,0 and (500, 10)
    // in 7,0. Range 200 activates cells 0,0 and 2,0, and shadow range 100 reaches only 0,0.
    std::size_t trees = *s.stream.add(groupOf({placedAt(10, 10), placedAt(20, 30), placedAt(150, 10), placedAt(500, 10)},
                                               ObjectCategory::Trees));
    std::size_t plain = *s.stream.add(groupOf({placedAt(10, 10)}));
    s.step(0, {0, 0, 0});
    s.step(100, {0, 0, 0});
    EXPECT_TRUE(s.stream.active(trees).empty());  // not streamed one by one
    EXPECT_EQ(s.stream.active(plain).size(), 1u);
    const auto& cells = s.stream.cachedCells(trees);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells.at("0,0").placements.size(), 2u);
    EXPECT_TRUE(cells.at("0,0").primary);
    EXPECT_TRUE(cells.at("0,0").shadow);
    EXPECT_TRUE(cells.at("2,0").active);   // 128 m away
    EXPECT_FALSE(cells.at("2,0").shadow);
    EXPECT_FALSE(cells.at("7,0").active);  // 448 m away
    // This counts the three tree placements in active cells plus the plain group's one.
    EXPECT_EQ(s.stream.visibleCount(), 3u + 1u);
    s.stream.setTreesHidden(true);
    s.step(200, {0, 0, 0});
    EXPECT_FALSE(s.stream.cachedCells(trees).at("0,0").active);
}

TEST(MapStream, WorkStaysWithinTheFrameBudget) {
    MapStream stream;
    stream.setThrottled(false);
    double clock = 0;
    // The clock advances 0.1 ms on every read, so the budget is spent by the number of reads, not
    // by real time.
    stream.setWorkClock([&] { return clock += 0.1; });  // every look at the clock costs 0.1 ms
    stream.setFrameBudgetMs(MapStream::kMapFrameBudgetMs);
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(stream.add(groupOf({placedAt(i * 5.0, 0)})).has_value());
    stream.update(0, {0, 0, 0}, std::nullopt);
    double scans = stream.profile().value("residency_scans_count");
    EXPECT_GE(scans, 1);
    EXPECT_LE(scans, 8);  // 35 % of 2 ms at 0.1 ms a look
    // The first update stops once it is over budget and counts one yield, leaving work pending.
    EXPECT_EQ(stream.profile().value("budget_yields_count"), 1);
    EXPECT_TRUE(stream.hasPendingWork());
    int steps = 1;
    while (stream.hasPendingWork() && steps < 100) {
        // Later updates carry on with the pending scans until each of the 40 groups has been
        // scanned, which takes more than five steps.
        stream.update(steps * 16.0, {0, 0, 0}, std::nullopt, true);
        ++steps;
    }
    EXPECT_EQ(stream.profile().value("residency_scans_count"), 40);
    EXPECT_GT(steps, 5);
    // The scans' time is kept, from the work clock.
    EXPECT_GE(stream.profile().value("scan_ms"), 0.1 * steps);
}

TEST(MapStream, ThrottledFullStepsAndContinuations) {
    MapStream stream;
    ASSERT_TRUE(stream.add(groupOf({placedAt(0, 0)})).has_value());
    // 30, 60 and 99 ms are under 100 ms after the step at 0, and 150 ms is only 50 ms after the
    // step at 100.
    for (double now : {0.0, 30.0, 60.0, 99.0, 100.0, 150.0, 210.0}) stream.frame(now, {0, 0, 0}, std::nullopt);
    // Full steps at 0, 100 and 210; nothing pending in between.
    EXPECT_EQ(stream.profile().value("updates_count"), 3);
}

TEST(MapStream, OcclusionHearsWhatChanged) {
    Streamer s;
    std::size_t first = *s.stream.add(groupOf({placedAt(0, 0)}));
    std::size_t second = *s.stream.add(groupOf({placedAt(300, 0)}));
    s.step(0, {0, 0, 0});
    s.step(100, {0, 0, 0});
    MapStreamOcclusionChanges changes = s.stream.consumeOcclusionChanges();
    // The first report after loading is full and lists both groups.
    EXPECT_TRUE(changes.full);
    EXPECT_EQ(changes.groups, (std::vector<std::size_t>{first, second}));
    EXPECT_EQ(changes.revision, s.stream.revision());
    s.step(200, {0, 0, 0});
    changes = s.stream.consumeOcclusionChanges();
    EXPECT_FALSE(changes.full);
    EXPECT_TRUE(changes.groups.empty());
    // With nothing changed, the report is incremental and empty, and its revision range has zero
    // width.
    EXPECT_EQ(changes.fromRevision, changes.revision);
    // Moving placement 0 of the first group to z = 900 reports only that group and takes the
    // placement out of draw range.
    s.stream.placementsMoved(first, {{0, vehicle::translationMatrix({0, 0, 900})}});
    s.step(300, {0, 0, 0});
    changes = s.stream.consumeOcclusionChanges();
    EXPECT_EQ(changes.groups, (std::vector<std::size_t>{first}));
    EXPECT_TRUE(s.stream.draw(first).placements.empty());  // moved out of range
}

TEST(MapStream, AutomaticLevelOfDetail) {
    Streamer s;
    std::vector<double> seenPixels;
    // The callback receives each placement's distance and on-screen size, and here it returns
    // level 2 beyond 100 m.
    s.stream.setAutoLod([&](std::size_t, std::uint32_t, double distance, double pixels) {
        seenPixels.push_back(pixels);
        return static_cast<std::uint8_t>(distance > 100 ? 2 : 0);
    });
    std::size_t group = *s.stream.add(groupOf({placedAt(0, -50), placedAt(0, -150)}));
    s.meshes.sphereRadius = 5;
    s.step(0, {0, 0, 0}, lookingDownMinusZ());
    s.step(100, {0, 0, 0}, lookingDownMinusZ());
    ASSERT_EQ(s.stream.draw(group).placements.size(), 2u);
    std::vector<std::uint8_t> levels = s.stream.draw(group).lodLevels;
    ASSERT_EQ(levels.size(), 2u);
    // The placements sit at 50 m and 150 m, so one level is 0 and the other is 2. Checking the sum
    // does not depend on the order of lodLevels.
    EXPECT_EQ(levels[0] + levels[1], 2);  // one near, one far
    ASSERT_FALSE(seenPixels.empty());
}

}  // namespace
}  // namespace velk::world

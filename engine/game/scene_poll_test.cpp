#include "engine/game/scene_poll.h"

#include <gtest/gtest.h>

#include <vector>

namespace velk::game {
namespace {

// Records builds; a build ends when the test says so.
class RecordingBuilder final : public SceneBuilder {
public:
    std::vector<std::string> built;
    std::size_t tearDowns = 0;
    std::size_t refreshes = 0;
    std::function<void(Result<void>)> pending;
    bool finishAtOnce = true;

    void build(const SceneRequest& request, std::function<void(Result<void>)> done) override {
        built.push_back(sceneKey(request));
        if (finishAtOnce) done({});
        else pending = std::move(done);
    }
    void refresh(const SceneRequest&) override { ++refreshes; }
    void tearDown() override { ++tearDowns; }
};

struct Fixture {
    RecordingBuilder builder;
    std::vector<std::string> reports;
    ScenePoll poll{builder, [](std::string_view pack) { return pack != "maps/gone.rpk"; },
                   [this](std::string message) { reports.push_back(std::move(message)); }};
};

int stateA = 0, stateB = 0;

SceneRequest menuWithMap(const void* state, std::string pack = "maps/Harbor.rpk") {
    SceneRequest request;
    request.stateObject = state;
    request.mapPack = std::move(pack);
    request.mapResourceId = 1;
    request.ready = true;
    return request;
}

TEST(ScenePoll, KeysWriteThreeDecimalsAndLeaveWhatIsMissingEmpty) {
    SceneRequest request = menuWithMap(&stateA);
    EXPECT_EQ(sceneKey(request), "maps/Harbor.rpk:1|||");
    EXPECT_EQ(carPoseKey(request), "no car");
    request.chassis = SceneResource{"cars/racers/Vespera.rpk", 1};
    request.start = ScenePose{1, 2.5, -3.25, 0.125};
    request.carPose = ScenePose{0.0004, 0, 0, 1};
    EXPECT_EQ(sceneKey(request), "maps/Harbor.rpk:1|cars/racers/Vespera.rpk|1|1.000,2.500,-3.250,0.125");
    EXPECT_EQ(carPoseKey(request), "0.000,0.000,0.000,1.000");
}

TEST(ScenePoll, BuildsOnlyWhatStoodStillFor450Milliseconds) {
    Fixture f;
    const SceneRequest a = menuWithMap(&stateA);
    SceneRequest b = menuWithMap(&stateB);
    b.mapResourceId = 2;
    // The state flips every poll for a second: nothing is built.
    double now = 0;
    for (int i = 0; i < 7; ++i, now += kScenePollPeriodMs) f.poll.poll(now, i % 2 ? b : a);
    EXPECT_TRUE(f.builder.built.empty());
    EXPECT_TRUE(f.poll.loading(a));
    // Flipping back within 450 ms restarts the wait as well (the loop ended on `a`).
    f.poll.poll(now, b);
    f.poll.poll(now + 300, b);
    f.poll.poll(now + 400, a);
    f.poll.poll(now + 600, a);
    EXPECT_TRUE(f.builder.built.empty());
    // Standing still: built once, 450 ms after it was first seen.
    f.poll.poll(now + 849, a);
    EXPECT_TRUE(f.builder.built.empty());
    f.poll.poll(now + 850, a);
    ASSERT_EQ(f.builder.built, std::vector<std::string>{"maps/Harbor.rpk:1|||"});
    EXPECT_FALSE(f.poll.loading(a));
    // The same request again only refreshes the scene.
    f.poll.poll(now + 1000, a);
    EXPECT_EQ(f.builder.built.size(), 1u);
    EXPECT_EQ(f.builder.refreshes, 1u);
}

TEST(ScenePoll, ACarPoseThatMovesOrIsMissingKeepsTheSceneWaiting) {
    Fixture f;
    SceneRequest request = menuWithMap(&stateA);
    request.chassis = SceneResource{"cars/racers/Vespera.rpk", 1};
    // A chassis without a car pose waits however long it stands.
    for (double now = 0; now <= 1500; now += kScenePollPeriodMs) f.poll.poll(now, request);
    EXPECT_TRUE(f.builder.built.empty());
    // A car that still moves restarts the wait on every poll.
    for (double now = 1500, x = 0; now <= 3000; now += kScenePollPeriodMs, x += 1) {
        request.carPose = ScenePose{x, 0, 0, 0};
        f.poll.poll(now, request);
    }
    EXPECT_TRUE(f.builder.built.empty());
    // Not ready (the car is not in the map yet) waits too.
    request.ready = false;
    for (double now = 3000; now <= 4000; now += kScenePollPeriodMs) f.poll.poll(now, request);
    EXPECT_TRUE(f.builder.built.empty());
    request.ready = true;
    for (double now = 4000; now <= 4500; now += kScenePollPeriodMs) f.poll.poll(now, request);
    EXPECT_EQ(f.builder.built.size(), 1u);
}

TEST(ScenePoll, AMissingMapPackBuildsNothingAndReportsNothing) {
    Fixture f;
    SceneRequest track = menuWithMap(&stateA, "maps/gone.rpk");
    track.driving = true;
    for (double now = 0; now <= 2000; now += kScenePollPeriodMs) f.poll.poll(now, track);
    EXPECT_TRUE(f.builder.built.empty());
    EXPECT_TRUE(f.reports.empty());
    // Without a usable map, a track still counts as loading; a menu does not.
    EXPECT_TRUE(f.poll.loading(track));
    EXPECT_FALSE(f.poll.loading(menuWithMap(&stateA, "maps/gone.rpk")));
    EXPECT_FALSE(f.poll.loading(std::nullopt));
}

TEST(ScenePoll, ANewStateTearsTheSceneDownAndAFailedBuildIsReported) {
    Fixture f;
    const SceneRequest a = menuWithMap(&stateA);
    f.poll.poll(0, a);
    f.poll.poll(450, a);
    ASSERT_EQ(f.builder.built.size(), 1u);
    // Another state object with the same key: the built scene goes at once.
    SceneRequest b = a;
    b.stateObject = &stateB;
    f.poll.poll(600, b);
    EXPECT_EQ(f.builder.tearDowns, 1u);
    EXPECT_FALSE(f.poll.built());
    EXPECT_TRUE(f.poll.loading(b));

    // A build that is still running counts as loading; its failure is reported.
    f.builder.finishAtOnce = false;
    f.poll.poll(1050, b);
    ASSERT_EQ(f.builder.built.size(), 2u);
    EXPECT_TRUE(f.poll.building());
    EXPECT_TRUE(f.poll.loading(b));
    f.builder.pending(std::unexpected(Error("No map geometry loaded from maps/Harbor.rpk: none")));
    EXPECT_EQ(f.reports, std::vector<std::string>{"Java scene rendering: No map geometry loaded from maps/Harbor.rpk: none"});
    EXPECT_FALSE(f.poll.built());

    // A build that ends after a tear-down is ignored.
    f.poll.poll(1500, b);
    f.poll.poll(1950, b);
    ASSERT_EQ(f.builder.built.size(), 3u);
    f.poll.tearDown();
    f.builder.pending({});
    EXPECT_FALSE(f.poll.built());
}

}  // namespace
}  // namespace velk::game

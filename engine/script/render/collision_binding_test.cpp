/*
 * Checks composePoses against hand-worked chains of poses. It also checks that CollisionBinding
 * calls the map collision only when boxes are added, changed or gone, and that destroying the
 * binding removes what is left.
 */
#include "engine/script/render/collision_binding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <string>
#include <vector>

namespace velk::script::render {
namespace {

constexpr double kQuarter = std::numbers::pi / 2;

// Logs each call as text such as "add 1", so tests can compare both the kind and the order of
// calls.
class RecordingCollision final : public MapCollision {
public:
    std::vector<std::string> calls;
    void addBox(std::uint32_t key, const CollisionBox&) override { calls.push_back("add " + std::to_string(key)); }
    void replaceBox(std::uint32_t key, const CollisionBox&) override {
        calls.push_back("replace " + std::to_string(key));
    }
    void removeBox(std::uint32_t key) override { calls.push_back("remove " + std::to_string(key)); }
};

// Compares each component within 1e-9 and labels failures with the case name.
void expectNear(const geometry::Vec3& actual, const geometry::Vec3& expected, const char* name) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << name;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << name;
    EXPECT_NEAR(actual.z, expected.z, 1e-9) << name;
}

TEST(CollisionBinding, WorldTransformsComposeFromTheRootDown) {
    // In "turned parent", the parent sits at (10,0,0) and yaws a quarter turn. The child's offset
    // (0,0,-2) turns into (-2,0,0), so its origin lands at (8,0,0) and its forward points along
    // (-1,0,0).
    const struct {
        const char* name;
        std::vector<Pose> chain;
        geometry::Vec3 origin;   // where the last pose's origin lands
        geometry::Vec3 forward;  // where its (0, 0, -1) points
    } cases[] = {
        {"empty chain", {}, {0, 0, 0}, {0, 0, -1}},
        {"one pose", {{{1, 2, 3}, {0, 0, 0}}}, {1, 2, 3}, {0, 0, -1}},
        // The parent turns a quarter left: the child's offset ahead of it turns along.
        {"turned parent", {{{10, 0, 0}, {kQuarter, 0, 0}}, {{0, 0, -2}, {0, 0, 0}}}, {8, 0, 0}, {-1, 0, 0}},
        // Pitch applies after yaw, in the turned frame.
        {"yaw then pitch", {{{0, 0, 0}, {kQuarter, kQuarter, 0}}}, {0, 0, 0}, {0, 1, 0}},
        {"three levels",
         {{{0, 1, 0}, {0, 0, 0}}, {{0, 0, 0}, {kQuarter, 0, 0}}, {{0, 0, -1}, {-kQuarter, 0, 0}}},
         {-1, 1, 0},
         {0, 0, -1}},
    };
    // Forward is the rotation applied to (0,0,-1), which checks the orientation apart from the
    // translation.
    for (const auto& c : cases) {
        const WorldTransform world = composePoses(c.chain);
        expectNear(world.translation, c.origin, c.name);
        expectNear(geometry::transform(world.rotation, {0, 0, -1}), c.forward, c.name);
    }
}

TEST(CollisionBinding, EntriesFollowTheBoxesAddedMovedAndGone) {
    RecordingCollision collision;
    // One-pose chains with default angles give pure translations for both boxes.
    CollisionBox a{composePoses(std::vector<Pose>{{{1, 0, 0}, {}}}), {1, 1, 1}};
    CollisionBox b{composePoses(std::vector<Pose>{{{0, 0, 5}, {}}}), {0.5f, 2, 0.5f}};
    {
        // The map node id 42 is only stored and read back here.
        CollisionBinding binding(collision, 42);
        EXPECT_EQ(binding.mapNode(), 42u);
        std::vector<std::pair<std::uint32_t, CollisionBox>> boxes{{1, a}, {2, b}};
        binding.update(boxes);
        EXPECT_EQ(collision.calls, (std::vector<std::string>{"add 1", "add 2"}));

        // Unchanged boxes keep their entries.
        collision.calls.clear();
        // Passing the same vector again makes no calls, because equal world transforms and half
        // extents compare equal.
        binding.update(boxes);
        EXPECT_TRUE(collision.calls.empty());

        // A resized box is replaced, a box that went is removed, a new one added.
        collision.calls.clear();
        CollisionBox grown = b;
        grown.halfExtents[1] = 3;
        std::vector<std::pair<std::uint32_t, CollisionBox>> next{{2, grown}, {3, a}};
        binding.update(next);
        // The replace and add come from the first pass in input order, and the removal of box 1
        // comes from the second pass.
        EXPECT_EQ(collision.calls, (std::vector<std::string>{"replace 2", "add 3", "remove 1"}));
        EXPECT_EQ(binding.entryCount(), 2u);

        // A moved box is replaced too.
        collision.calls.clear();
        // Changing only the y translation is enough to make operator== differ and trigger a
        // replace.
        next[1].second.world.translation.y = 0.25;
        binding.update(next);
        EXPECT_EQ(collision.calls, (std::vector<std::string>{"replace 3"}));
        // Clearing here leaves only the destructor's removals in the log.
        collision.calls.clear();
    }
    // Ending the binding removes what it added.
    std::sort(collision.calls.begin(), collision.calls.end());
    // The log is sorted first, because the destructor removes entries in unordered_map order,
    // which is unspecified.
    EXPECT_EQ(collision.calls, (std::vector<std::string>{"remove 2", "remove 3"}));
}

}  // namespace
}  // namespace velk::script::render

/*
 * Tests the native part tree on small definitions written as CFG text: that an installed part's
 * slot frame coincides with its carrier's, how repeated slot ids and wheel-frame slots place a
 * child, which installs are refused and with which message, that detaching keeps a part in place
 * and refreshing follows overrides, and the part limit, disposal, condition range and fixed-step
 * clock. Each test builds its own world; only the other-world case keeps a static world across
 * calls.
 */
#include "engine/vehicle/part_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/vehicle/part_fixture.h"

namespace velk::vehicle {
namespace {

using testing::looseDefinition;

// Compares each of the three axes to within 1e-9 and labels any failure with the point's name and
// axis.
void expectNear(const Vec3& actual, const Vec3& expected, const char* what) {
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(actual[axis], expected[axis], 1e-9) << what << " axis " << axis;
}

// Two parts: a carrier with a turned, tilted slot and a part whose own slot
// sits off its origin. Installed, the part's slot point and directions must
// coincide with the carrier's slot point and directions in the world.
TEST(PartWorld, InstalledPartsSlotCoincidesWithTheCarrierSlot) {
    PartWorld world;
    // In a slot line the first six numbers are position and rotation, the same values as the Pose
    // below, and the last is the slot id, here 7.
    VehiclePart* carrier = MUST(world.create(looseDefinition("slot 1 2 3 0.5 0.2 -0.1 7\n")));
    VehiclePart* child = MUST(world.create(looseDefinition("slot 0.1 -0.3 0.2 0 0.3 0 1\n", 2)));
    // The carrier gets a non-identity pose so the check also covers the parent's world matrix.
    carrier->local = poseMatrix(Pose{{5, 0, -2}, {0.25, 0, 0}});
    ASSERT_TRUE(world.install(*carrier, 7, *child, 1).has_value());

    const Matrix4 carrierSlot = multiply(carrier->worldMatrix(), poseMatrix(Pose{{1, 2, 3}, {0.5, 0.2, -0.1}}));
    const Matrix4 childSlot = multiply(child->worldMatrix(), poseMatrix(Pose{{0.1, -0.3, 0.2}, {0, 0.3, 0}}));
    // Comparing the origin and the three unit points checks the position and all three axis
    // directions of both slot frames.
    for (const Vec3& point : {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
        expectNear(transformPoint(childSlot, point), transformPoint(carrierSlot, point), "slot frame");
    }
    EXPECT_EQ(child->parent, carrier);
    EXPECT_EQ(child->parentSlot, 7u);
    EXPECT_EQ(child->ownSlot, 1u);
    EXPECT_EQ(carrier->children.at(7), child);
}

TEST(PartWorld, AnIdThatRepeatsAttachesByTheSlotWithEntries) {
    PartWorld world;
    // Both slots have id 4; the child landing at z = 9 shows that the second slot, the one
    // followed by a compatible line, is used rather than the first.
    VehiclePart* carrier = MUST(world.create(looseDefinition(
        "slot 1 0 0 0 0 0 4\n"
        "slot 0 0 9 0 0 0 4\n"
        "compatible 0x2 1\n")));
    VehiclePart* child = MUST(world.create(looseDefinition("slot 0 0 0 0 0 0 1\n", 2)));
    ASSERT_TRUE(world.install(*carrier, 4, *child, 1).has_value());
    expectNear(transformPoint(child->worldMatrix(), {0, 0, 0}), {0, 0, 9}, "origin");
}

TEST(PartWorld, WheelFrameSlotsFollowTheWheelAndTheOffsets) {
    PartWorld world;
    VehiclePart* car = MUST(world.create(looseDefinition(
        "wheel -0.7 0.3 -1.2 0 0 0\n"
        "wheel 0.7 0.3 -1.2 3.141592653589793 0 0\n"
        "slot 0 0 0 0 0 0 201\nslottype 201\n"
        "slot 0.1 0 0 0 0 0 202\nslottype 202\n")));
    car->slotOverrides.wheelFrameOffsets = {{0.05, 0, 0}, {-0.05, 0, 0}};
    car->slotOverrides.wheelFrameOffsetY = 0.14;
    VehiclePart* left = MUST(world.create(looseDefinition("slot 0 0 0 0 0 0 1\n", 2)));
    VehiclePart* right = MUST(world.create(looseDefinition("slot 0 0 0 0 0 0 1\n", 3)));
    ASSERT_TRUE(world.install(*car, 201, *left, 1).has_value());
    ASSERT_TRUE(world.install(*car, 202, *right, 1).has_value());
    // Left: -0.7 + 0.05 on x, 0.3 + 0.14 on y and -1.2 on z give (-0.65, 0.44, -1.2).
    expectNear(transformPoint(left->worldMatrix(), {0, 0, 0}), {-0.65, 0.44, -1.2}, "left mount");
    // The right wheel frame is turned half a turn: the slot's +x points to the car's -x.
    expectNear(transformPoint(right->worldMatrix(), {0, 0, 0}), {0.65 - 0.1, 0.44, -1.2}, "right mount");
    expectNear(transformDirection(right->worldMatrix(), {1, 0, 0}), {-1, 0, 0}, "right x axis");
}

TEST(PartWorld, InstallRefusesWhatWouldBreakTheTree) {
    const auto slots = "slot 0 0 0 0 0 0 1\nslot 0 1 0 0 0 0 2\n";
    struct Case {
        const char* name;
        // Sets up and returns the install to try: (parent, parent slot, child, own slot).
        std::function<Result<void>(PartWorld&, std::vector<VehiclePart*>&)> attempt;
        const char* message;
    };
    const Case cases[] = {
        {"part on itself", [](PartWorld& w, auto& p) { return w.install(*p[0], 2, *p[0], 1); }, "Attachment cycle"},
        {"part below itself",
         [](PartWorld& w, auto& p) {
             // Builds the chain p0 → p1 → p2; hanging p0 under p2 would then close a loop.
             MUST(w.install(*p[0], 2, *p[1], 1));
             MUST(w.install(*p[1], 2, *p[2], 1));
             return w.install(*p[2], 2, *p[0], 1);
         },
         "Attachment cycle"},
        {"taken carrier slot",
         [](PartWorld& w, auto& p) {
             MUST(w.install(*p[0], 2, *p[1], 1));
             return w.install(*p[0], 2, *p[2], 1);
         },
         "Occupied attachment"},
        {"child already installed",
         [](PartWorld& w, auto& p) {
             MUST(w.install(*p[0], 2, *p[1], 1));
             return w.install(*p[2], 2, *p[1], 1);
         },
         "Occupied attachment"},
        {"own slot carries a part",
         [](PartWorld& w, auto& p) {
             // p1's own slot 1 already carries p2, so p1 cannot also hang by slot 1.
             MUST(w.install(*p[1], 1, *p[2], 1));
             return w.install(*p[0], 2, *p[1], 1);
         },
         "Occupied attachment"},
        {"carrier slot missing", [](PartWorld& w, auto& p) { return w.install(*p[0], 9, *p[1], 1); },
         "Missing attachment slot"},
        {"own slot missing", [](PartWorld& w, auto& p) { return w.install(*p[0], 2, *p[1], 9); },
         "Missing attachment slot"},
        {"part of another world",
         [](PartWorld& w, auto& p) {
             // Static, so the other world and its part survive after the lambda returns; the
             // stranger is live there but not in w.
             static PartWorld other;
             VehiclePart* stranger = MUST(other.create(p[0]->definition));
             return w.install(*p[0], 2, *stranger, 1);
         },
         "Part outside live world"},
    };
    // Every case starts from a fresh world of three parts, each with slots 1 and 2, so cases
    // cannot affect each other.
    for (const Case& c : cases) {
        PartWorld world;
        std::vector<VehiclePart*> parts;
        for (int i = 0; i < 3; ++i) parts.push_back(MUST(world.create(looseDefinition(slots, i + 1))));
        const auto result = c.attempt(world, parts);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().message(), c.message) << c.name;
    }
}

TEST(PartWorld, DetachingKeepsThePartWhereItIs) {
    PartWorld world;
    VehiclePart* carrier = MUST(world.create(looseDefinition("slot 0.5 1 2 0.3 0 0 3\n")));
    VehiclePart* child = MUST(world.create(looseDefinition("slot 0 0 0.4 0 0 0 1\n", 2)));
    // The carrier is moved so the child's world matrix differs from its local.
    carrier->local = translationMatrix({1, 0, 0});
    MUST(world.install(*carrier, 3, *child, 1));
    const Matrix4 before = child->worldMatrix();
    ASSERT_TRUE(world.detach(*child).has_value());
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_EQ(child->ownSlot, 0u);
    EXPECT_FALSE(carrier->children.contains(3));
    const Matrix4 after = child->worldMatrix();
    // A tolerance as tight as 1e-12 holds because detach copies the computed world matrix into
    // local.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(after[r][c], before[r][c], 1e-12);
    }
    // And the freed slot takes a part again.
    EXPECT_TRUE(world.install(*carrier, 3, *child, 1).has_value());
}

TEST(PartWorld, RefreshingFollowsChangedSlotOverrides) {
    PartWorld world;
    VehiclePart* carrier = MUST(world.create(looseDefinition("slot 0 1 0 0 0 0 3\n")));
    VehiclePart* child = MUST(world.create(looseDefinition("slot 0 0 0 0 0 0 1\n", 2)));
    MUST(world.install(*carrier, 3, *child, 1));
    // Moves slot 3 from y = 1 to y = 2.5; local is recomputed only by refreshAttachment, so the
    // child stays at y = 1 until then.
    carrier->slotOverrides.positions[3] = {0, 2.5, 0};
    expectNear(transformPoint(child->worldMatrix(), {0, 0, 0}), {0, 1, 0}, "before refresh");
    ASSERT_TRUE(world.refreshAttachment(*child).has_value());
    expectNear(transformPoint(child->worldMatrix(), {0, 0, 0}), {0, 2.5, 0}, "after refresh");
}

TEST(PartWorld, HoldsAtMostTenThousandPartsAndNothingOnceDisposed) {
    PartWorld world;
    const DefinitionRef definition = looseDefinition("slot 0 0 0 0 0 0 1\n");
    // Fills the world to exactly 10000 parts.
    for (std::size_t i = 0; i < PartWorld::kMaxParts; ++i) ASSERT_TRUE(world.create(definition).has_value()) << i;
    const auto over = world.create(definition);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().message(), "World part limit");
    // Erasing one makes room for one; ids are never reused.
    MUST(world.erase(*world.part(5)));
    // The erased part was id 5, yet the next id is 10001, since the counter keeps counting.
    EXPECT_EQ(MUST(world.create(definition))->id, PartWorld::kMaxParts + 1);

    world.dispose();
    EXPECT_TRUE(world.parts().empty());
    EXPECT_EQ(world.create(definition).error().message(), "World disposed");
    EXPECT_EQ(world.advance(0.1).error().message(), "World disposed");
}

TEST(PartWorld, ConditionStaysBetweenZeroAndOne) {
    PartWorld world;
    VehiclePart* part = MUST(world.create(looseDefinition("slot 0 0 0 0 0 0 1\n")));
    for (double good : {0.0, 0.5, 1.0}) EXPECT_TRUE(part->setCondition(good).has_value()) << good;
    // NaN and infinity fail like the values just outside the range.
    for (double bad : {-0.01, 1.01, std::nan(""), double(INFINITY)}) {
        const auto result = part->setCondition(bad);
        ASSERT_FALSE(result.has_value()) << bad;
        EXPECT_EQ(result.error().message(), "Invalid part condition");
    }
    // The failed sets leave the last accepted value, 1.0.
    EXPECT_EQ(part->condition(), 1.0);
}

TEST(PartWorld, TheClockStepsAtSixtyHertzAndAtMostEightStepsAtATime) {
    PartWorld world;
    struct Step {
        double seconds;
        int steps;
        std::uint64_t backlog;
    };
    // 2.5 frames: two steps and half a frame left; then 1 s: 8 steps, the rest backlog.
    const Step steps[] = {{2.5 / 60, 2, 0}, {1.0, 8, 52}, {0, 8, 44}};
    std::uint64_t tick = 0;
    for (const Step& step : steps) {
        const ClockAdvance advance = MUST(world.advance(step.seconds));
        EXPECT_EQ(advance.steps, step.steps) << step.seconds;
        EXPECT_EQ(advance.backlogTicks, step.backlog) << step.seconds;
        tick += step.steps;
        EXPECT_EQ(world.clock().tick, tick);
    }
    // Negative time is refused like non-finite time.
    EXPECT_EQ(world.advance(-1).error().message(), "Invalid elapsed time");
}

}  // namespace
}  // namespace velk::vehicle

/*
 * Tests the pose, slot-frame and native-property rules of part_config.h. The pose test builds each
 * expected matrix from rotations written out here, compares it element by element within 1e-12,
 * and then traces two worked points. The slot test runs a table of slot types against a config
 * with two wheels, with and without a steering frame, and checks both the accepted frames and the
 * exact error texts. It then probes the wheel-mount and corner helpers at their boundaries. The
 * native test runs a table of property values through parseNativeProperty and ends with a path
 * that must fail.
 */
#include "engine/vehicle/part_config.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velk::vehicle {
namespace {

// The elementary rotations, written out here independently of the engine's
// closed form.
Matrix4 rotationAbout(int axis, double angle) {
    // Axis 0, 1 and 2 are X, Y and Z, and a, b are the other two axes in cyclic order. For Y (axis
    // 1), a = 2 and b = 0, so x' = c·x + s·z and z' = −s·x + c·z, the right-handed rotation about
    // Y.
    Matrix4 m = identityMatrix();
    const double c = std::cos(angle), s = std::sin(angle);
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;  // the plane the rotation turns
    m[a][a] = c;
    m[a][b] = -s;
    m[b][a] = s;
    m[b][b] = c;
    return m;
}

void expectNear(const Matrix4& actual, const Matrix4& expected) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual[r][c], expected[r][c], 1e-12) << r << "," << c;
    }
}

TEST(PartConfigPose, MatrixIsTranslationTimesYawPitchRoll) {
    const Pose pose{{1.5, -2, 0.25}, {0.7, -0.3, 1.1}};
    // This mirrors the documented order: translation × Ry(rotation[0]) · Rx(rotation[1]) ·
    // Rz(rotation[2]), with axis index 1 for Y and 0 for X.
    const Matrix4 expected = multiply(
        translationMatrix(pose.position),
        multiply(rotationAbout(1, 0.7), multiply(rotationAbout(0, -0.3), rotationAbout(2, 1.1))));
    expectNear(poseMatrix(pose), expected);
    // The centimetre scale must be applied first, so it sits on the right of the pose matrix.
    expectNear(meshMatrix(pose), multiply(expected, scaleMatrix(0.01)));

    // Yaw a quarter turn: the car's forward (−Z) turns to −X; a mesh point of
    // 100 cm lands one metre away from the pose's position.
    const Pose yaw{{0, 0, 0}, {M_PI / 2, 0, 0}};
    // With c = 0 and s = 1, the Y rotation sends (0, 0, −1) to x = s·z = −1 and z = c·z = 0.
    const Vec3 forward = transformDirection(poseMatrix(yaw), {0, 0, -1});
    EXPECT_NEAR(forward[0], -1, 1e-12);
    EXPECT_NEAR(forward[2], 0, 1e-12);
    // (100, 0, 0) cm times 0.01 is (1, 0, 0) m; adding the position (1, 2, 3) gives x = 2 and y =
    // 2.
    const Vec3 point = transformPoint(meshMatrix(Pose{{1, 2, 3}, {}}), {100, 0, 0});
    EXPECT_NEAR(point[0], 2, 1e-12);
    EXPECT_NEAR(point[1], 2, 1e-12);
}

TEST(PartConfigSlots, FrameOfEachSlotType) {
    PartConfig config;
    // With two wheels, wheel indices 0 and 1 resolve and index 2 (type 103) does not. steered is
    // the same config plus a steering frame, used only for the rows marked true.
    config.wheels.resize(2);
    PartConfig steered = config;
    steered.steering = Pose{};
    const auto slotOfType = [](std::optional<std::uint32_t> type) {
        SlotConfig slot;
        slot.type = type;
        return slot;
    };
    const struct {
        std::optional<std::uint32_t> type;
        bool steering;
        std::optional<SlotFrame> frame;
        const char* message;
    } cases[] = {
        {std::nullopt, false, SlotFrame{}, ""},
        {0, false, SlotFrame{}, ""},
        {11, true, SlotFrame{SlotFrameKind::Steering, 0}, ""},
        {11, false, std::nullopt, "slottype 11 requires a steering frame"},
        {101, false, SlotFrame{SlotFrameKind::Wheel, 0}, ""},
        {102, false, SlotFrame{SlotFrameKind::Wheel, 1}, ""},
        {103, false, std::nullopt, "slottype 103: wheel frame missing"},
        {202, false, SlotFrame{SlotFrameKind::Wheel, 1}, ""},
        {301, false, SlotFrame{SlotFrameKind::Wheel, 0}, ""},
        {205, false, std::nullopt, "Unsupported slot frame type 205"},
        {100, false, std::nullopt, "Unsupported slot frame type 100"},
        {12, false, std::nullopt, "Unsupported slot frame type 12"},
    };
    for (const auto& c : cases) {
        const auto frame = slotFrame(c.steering ? steered : config, slotOfType(c.type));
        if (c.frame) {
            ASSERT_TRUE(frame.has_value()) << c.type.value_or(0) << ": " << frame.error().message();
            EXPECT_EQ(*frame, *c.frame) << c.type.value_or(0);
        } else {
            ASSERT_FALSE(frame.has_value()) << c.type.value_or(0);
            EXPECT_EQ(frame.error().message(), c.message);
        }
    }
    // wheelMountIndex covers only 101-199, so 199 gives 98 and 201 gives nothing. slotCorner is
    // (type − 101) mod 10: 303 gives 202 mod 10 = 2 and 400 gives 299 mod 10 = 9, while 100 and
    // 401 fall outside its range.
    EXPECT_EQ(wheelMountIndex(101), 0u);
    EXPECT_EQ(wheelMountIndex(199), 98u);
    EXPECT_FALSE(wheelMountIndex(201));
    EXPECT_EQ(slotCorner(204), 3u);
    EXPECT_EQ(slotCorner(303), 2u);
    EXPECT_EQ(slotCorner(400), 9u);
    EXPECT_FALSE(slotCorner(401));
    EXPECT_FALSE(slotCorner(100));
}

TEST(PartConfigNative, PropertyNamesTheCfgFile) {
    const struct {
        const char* value;
        std::optional<NativeCfgRef> ref;
    } cases[] = {
        {"car cars/racers/Rovuda_data/Rovuda.cfg", NativeCfgRef{NativeKind::Car, "cars/racers/rovuda_data/rovuda.cfg"}},
        {"  PART\t parts\\engines\\V8.CFG ", NativeCfgRef{NativeKind::Part, "parts/engines/v8.cfg"}},
        {"part a b.cfg", NativeCfgRef{NativeKind::Part, "a b.cfg"}},
        {"part parts/engine.scx", std::nullopt},
        {"part", std::nullopt},
        {"object parts/x.cfg", std::nullopt},
        {"partparts/x.cfg", std::nullopt},
        {"", std::nullopt},
    };
    // Every row parses without an error. The nullopt rows show that a value of the wrong form (no
    // .cfg ending, no path, an unknown kind word, no space, empty) yields no reference rather than
    // a failure. Accepted paths come back trimmed, lower-cased and with forward slashes, and inner
    // spaces are kept.
    for (const auto& c : cases) {
        const auto ref = parseNativeProperty(c.value);
        ASSERT_TRUE(ref.has_value()) << c.value;
        EXPECT_EQ(*ref, c.ref) << c.value;
    }
    // A path that climbs above the root breaks the game path rules, so it is reported as an error
    // instead of as no reference.
    const auto escape = parseNativeProperty("part ../outside.cfg");
    ASSERT_FALSE(escape.has_value());
    EXPECT_EQ(escape.error().message(), "Invalid relative asset path");
}

}  // namespace
}  // namespace velk::vehicle

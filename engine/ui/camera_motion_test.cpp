/*
 * Tests CameraMotion and its parsers through a SceneFixture that plays a camera object's command
 * table and the world's object poses. Each test sends command texts, builds a CameraScene and
 * checks the position, look and view settings frame returns. Several tests run many frames on one
 * CameraMotion to check what it remembers. The expected numbers follow from the offsets, clamps
 * and periods traced in the comments below.
 */
#include "engine/ui/camera_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

namespace velk::ui {
namespace {

// A scene over a table of commands, as a camera object would hold them.
struct SceneFixture {
    // Keyed by the command's first word; the transparent comparator lets find take the string_view
    // that the command callback receives.
    std::map<std::string, std::string, std::less<>> commands;
    CameraScene scene;

    // A later text with the same word replaces the earlier one, and a text with no space is stored
    // whole under itself. Motion words also update newestMotion, as the scene's field expects.
    SceneFixture& send(std::string text) {
        const std::string word = text.substr(0, text.find(' '));
        commands[word] = text;
        if (word == "angle" || word == "force" || word == "move") scene.newestMotion = word;
        return *this;
    }
    CameraScene build() {
        CameraScene out = scene;
        // The lambda captures this, so lookups read the table as it is at call time, and the
        // fixture must outlive the built scene.
        out.command = [this](std::string_view word) -> std::optional<std::string> {
            auto found = commands.find(word);
            return found == commands.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
        // Only object 5 is known, at (10,0,0) turned a quarter about Y; every other id falls back
        // to the world frame.
        out.objectPose = [](double id) -> std::optional<CameraPose> {
            if (id == 5) return CameraPose{Vec3{10, 0, 0}, Angles{std::numbers::pi / 2, 0, 0}};
            return std::nullopt;
        };
        return out;
    }
};

// Compares each coordinate within 1e-9 and labels any failure with the case's text.
void expectNear(const Vec3& actual, const Vec3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-9) << what;
}

TEST(CameraMotion, PointCommands) {
    struct Case {
        const char* text;
        std::optional<Vec3> point;
    };
    // The 0.25 case shows the time limit is inclusive. The failing cases cover a missing part, an
    // extra part, a non-numeric id, a NaN part and a lone word.
    const Case cases[] = {
        {"move 0 1,2,3", Vec3{1, 2, 3}},
        {"move 0 1,2,3 0.25 1,1,1", Vec3{2, 3, 4}},
        {"move 0 1,2,3 0.5 1,1,1", Vec3{1, 2, 3}},  // too late to count
        {"look 5 0,0,-1", Vec3{9, 0, 0}},           // in the frame of object 5, turned a quarter
        {"look 5 0,2,0", Vec3{10, 2, 0}},
        {"move 0 1,2", std::nullopt},
        {"move 0 1,2,3,4", std::nullopt},
        {"move x 1,2,3", std::nullopt},
        {"move 0 1,nan,3", std::nullopt},
        {"move", std::nullopt},
    };
    SceneFixture f;
    const CameraScene scene = f.build();
    for (const Case& c : cases) {
        // Only the pose lookup is passed in; commandPoint never checks the first word, so move and
        // look texts parse alike.
        const std::optional<Vec3> point = commandPoint(c.text, scene.objectPose);
        ASSERT_EQ(point.has_value(), c.point.has_value()) << c.text;
        if (point) expectNear(*point, *c.point, c.text);
    }
}

TEST(CameraMotion, DistanceRanges) {
    EXPECT_EQ(distanceRange("dist 2 5"), (std::pair{2.0, 5.0}));
    EXPECT_EQ(distanceRange("dist 2 2"), (std::pair{2.0, 2.0}));
    EXPECT_EQ(distanceRange("dist 2 1"), std::nullopt);
    EXPECT_EQ(distanceRange("dist 0 4"), std::nullopt);
    EXPECT_EQ(distanceRange("dist 1"), std::nullopt);
    // "inf" parses as a number but is rejected as not finite.
    EXPECT_EQ(distanceRange("dist 1 inf"), std::nullopt);
}

TEST(CameraMotion, PositionKeepsItsOffsetFromTheMovePoint) {
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        Vec3 position;
    };
    // Move point (0,2,-10) and camera (0,5,10) give offset (0,3,20), which is horizontal 20 at
    // height 3. "dist 2 5" shrinks the horizontal 20 to 5, so z = -10 + 5 = -5. "height 7" and
    // "height -4" (raised to 0.1) add to the base's 2.
    const Case cases[] = {
        {"remembered offset", {}, Vec3{0, 5, 10}},
        {"clamped by dist", {"dist 2 5"}, Vec3{0, 5, -5}},
        {"dist max below min is ignored", {"dist 2 1"}, Vec3{0, 5, 10}},
        {"height", {"height 7"}, Vec3{0, 9, 10}},
        {"height at least 0.1", {"height -4"}, Vec3{0, 2.1, 10}},
    };
    for (const Case& c : cases) {
        SceneFixture f;
        f.scene.camera.position = Vec3{0, 5, 10};
        f.scene.poseRevision = 1;
        f.send("move 0 0,2,-10").send("look 0 0,0,0");
        for (const std::string& text : c.extra) f.send(text);
        CameraMotion motion;
        const std::optional<ScriptCamera> camera = motion.frame(f.build());
        ASSERT_TRUE(camera) << c.name;
        expectNear(camera->position, c.position, c.name);
        expectNear(camera->look, Vec3{0, 0, 0}, c.name);
    }
}

TEST(CameraMotion, TheOffsetIsRememberedUntilThePoseOrMoveChanges) {
    SceneFixture f;
    f.scene.camera.position = Vec3{0, 1, 4};
    f.scene.poseRevision = 1;
    // The first frame records offset (0,1,4) at revision 1. Moving the camera object to z 40 is
    // ignored until the revision changes.
    f.send("move 0 0,0,0");
    CameraMotion motion;
    ASSERT_TRUE(motion.frame(f.build()));
    f.send("move 0 0,0,0");  // same command: the remembered offset
    f.scene.camera.position = Vec3{0, 1, 40};
    expectNear(motion.frame(f.build())->position, Vec3{0, 1, 4}, "same revision");
    f.scene.poseRevision = 2;
    expectNear(motion.frame(f.build())->position, Vec3{0, 1, 40}, "new revision");
    f.scene.camera.position = Vec3{1, 0, 0};  // zero offset: one unit behind along the camera's yaw
    // The changed move text forces a new offset, which is zero, so the camera falls back to one
    // unit along yaw 0 at the 0.1 minimum height.
    f.send("move 0 1,0,0");
    expectNear(motion.frame(f.build())->position, Vec3{1, 0.1, 1}, "zero offset");
}

TEST(CameraMotion, TrackModes) {
    const CameraPose target{Vec3{100, 0, 0}, Angles{0, 0, 0}};
    struct Case {
        const char* name;
        std::int32_t mode;
        bool playerCar;
        std::vector<std::string> commands;
        std::optional<Vec3> position;
        bool pathChase = false;
    };
    // All cases share a target at (100,0,0) with yaw 0 and a camera object at (3,3,3). Mode 1 off
    // the player's car sits 7 along +Z at track height 2.5. Mode 3's relative part (t 0.1) lifts
    // its move point to (1,2,1). Mode 2 keeps the horizontal offset (3,0,3) at height 2.5.
    const Case cases[] = {
        {"mode 5: none", 5, false, {"move 0 1,1,1", "look 0 0,0,0"}, std::nullopt},
        {"mode 1 on the player's car: the engine's", 1, true, {}, std::nullopt},
        {"mode 1 on another target", 1, false, {}, Vec3{100, 2.5, 7}},
        {"mode 3 without look: none", 3, false, {"move 0 1,1,1"}, std::nullopt},
        {"mode 3 at the move point", 3, false, {"move 0 1,1,1 0.1 0,1,0", "look 0 0,0,0"}, Vec3{1, 2, 1}, true},
        {"mode 4 at the move point", 4, false, {"move 0 1,1,1", "look 0 0,0,0"}, Vec3{1, 1, 1}},
        {"mode 6 stays", 6, false, {"move 0 1,1,1", "look 0 0,0,0"}, Vec3{3, 3, 3}},
        {"mode 2 height 2.5", 2, false, {"move 0 0,0,0"}, Vec3{3, 2.5, 3}},
    };
    for (const Case& c : cases) {
        SceneFixture f;
        f.scene.track = true;
        f.scene.mode = c.mode;
        f.scene.target = target;
        f.scene.targetIsPlayerCar = c.playerCar;
        f.scene.camera.position = Vec3{3, 3, 3};
        for (const std::string& text : c.commands) f.send(text);
        CameraMotion motion;
        const std::optional<ScriptCamera> camera = motion.frame(f.build());
        ASSERT_EQ(camera.has_value(), c.position.has_value()) << c.name;
        if (!camera) continue;
        expectNear(camera->position, *c.position, c.name);
        EXPECT_EQ(camera->pathChase, c.pathChase) << c.name;
        if (c.mode == 1) expectNear(camera->look, Vec3{100, 1.1, 0}, c.name);
    }
}

TEST(CameraMotion, OrbitTurnsOncePerPeriod) {
    SceneFixture f;
    f.scene.camera.position = Vec3{0, 0, 10};
    f.send("look 0 0,0,0").send("angle 0 4");
    CameraMotion motion;
    f.scene.seconds = 3;
    // The orbit starts at 3 seconds, so no time has elapsed and the camera is unturned.
    expectNear(motion.frame(f.build())->position, Vec3{0, 0, 10}, "start");
    f.scene.seconds = 4;
    // One second of a 4-second period is a quarter turn, from (0,0,10) about the origin to
    // (10,0,0).
    expectNear(motion.frame(f.build())->position, Vec3{10, 0, 0}, "a quarter period");
    f.send("angle 0 4 0.5");  // a new command starts again, at its elevation
    // Timing restarts from the unorbited camera at (0,0,10), so only the fixed elevation 0.5
    // changes it.
    const Vec3 raised = motion.frame(f.build())->position;
    EXPECT_NEAR(raised.y, 10 * std::sin(0.5), 1e-9);
    f.send("move 0 0,0,5");  // the newest motion is no longer the angle
    f.send("angle 0 -1");
    f.scene.seconds = 9;
    // The move point (0,0,5) and the camera at (0,0,10) give offset (0,0,5) with zero height,
    // which is raised to 0.1; the angle text with a negative period would not orbit anyway.
    expectNear(motion.frame(f.build())->position, Vec3{0, 0.1, 10}, "not orbiting, at least 0.1 above the base");
}

TEST(CameraMotion, ViewSettingsAreClamped) {
    struct Case {
        std::vector<std::string> commands;
        double fov, nearPlane, farPlane, smoothing;
    };
    // The second case shows far becomes near plus one (0.001 + 1) rather than keeping 0.5; the
    // last shows that unreadable or missing numbers keep the defaults.
    const Case cases[] = {
        {{}, 60, 0.05, 1000, 0},
        {{"zoom 500", "nearplane 0", "farplane 0.5", "smooth -3"}, 179, 0.001, 1.001, 0},
        {{"zoom 0.2", "nearplane 2", "farplane 10", "smooth 0.5"}, 1, 2, 10, 0.5},
        {{"zoom x", "nearplane", "farplane nan"}, 60, 0.05, 1000, 0},
    };
    for (const Case& c : cases) {
        SceneFixture f;
        for (const std::string& text : c.commands) f.send(text);
        CameraMotion motion;
        const std::optional<ScriptCamera> camera = motion.frame(f.build());
        ASSERT_TRUE(camera);
        EXPECT_DOUBLE_EQ(camera->fieldOfView, c.fov);
        EXPECT_DOUBLE_EQ(camera->nearPlane, c.nearPlane);
        EXPECT_DOUBLE_EQ(camera->farPlane, c.farPlane);
        EXPECT_DOUBLE_EQ(camera->smoothing, c.smoothing);
        // Without a look point the camera looks one unit ahead (-Z).
        expectNear(camera->look, Vec3{0, 0, -1}, "forward");
    }
}

TEST(CameraMotion, UserMotionOrbitsTheLookPointAndIsKept) {
    SceneFixture f;
    f.scene.camera.position = Vec3{0, 0, 10};
    f.send("look 0 0,0,0");
    CameraMotion motion;
    // x = 1 turns the azimuth by -0.3, and zoom 2 adds 0.5 × 2 = 1 to the distance of 10.
    f.scene.user = UserCameraMotion{1, 0, 2};
    std::optional<CameraPose> written;
    const Vec3 moved = motion.frame(f.build(), &written)->position;
    expectNear(moved, Vec3{11 * std::sin(-0.3), 0, 11 * std::cos(-0.3)}, "turned and zoomed out");
    ASSERT_TRUE(written);
    expectNear(written->position, moved, "written back");
    // With no motion and unchanged commands, the kept offset holds the camera where the user left
    // it.
    f.scene.user = UserCameraMotion{};
    expectNear(motion.frame(f.build())->position, moved, "kept while the commands stay");
    // Huge inputs hit the 1.4 radian elevation limit and the 0.5 minimum distance.
    f.scene.user = UserCameraMotion{0, 100, -100};
    const Vec3 clamped = motion.frame(f.build())->position;
    EXPECT_NEAR(std::atan2(clamped.y, std::hypot(clamped.x, clamped.z)), 1.4, 1e-9);
    EXPECT_NEAR(std::hypot(clamped.x, clamped.y, clamped.z), 0.5, 1e-9);
    f.send("look 0 0,0,1");  // new commands: the kept offset goes
    f.scene.user = UserCameraMotion{};
    // The offset is taken afresh from (0,0,10) about the new look point (0,0,1), so the camera
    // returns there.
    expectNear(motion.frame(f.build())->position, Vec3{0, 0, 10}, "new look");
}

TEST(CameraMotion, UserMotionWithoutALookPointTurnsInPlace) {
    SceneFixture f;
    f.scene.camera.position = Vec3{0, 0, 0};
    // With no look point, zoom -2 moves the camera 0.5 × 2 = 1 unit along its default facing of
    // -Z, and that motion alone makes frame write the pose back.
    f.scene.user = UserCameraMotion{0, 0, -2};
    CameraMotion motion;
    std::optional<CameraPose> written;
    const std::optional<ScriptCamera> camera = motion.frame(f.build(), &written);
    expectNear(camera->position, Vec3{0, 0, -1}, "moved along the view");
    ASSERT_TRUE(written);
}

// Whole numbers print without decimals, and "path" is appended only when pathChase is set.
TEST(CameraMotion, TheChangeListingLineCarriesEveryFieldOfTheCamera) {
    ScriptCamera camera;
    camera.resourceId = 12;
    camera.position = Vec3{1, 2.5, -3};
    camera.look = Vec3{0, 0, -1};
    camera.fieldOfView = 45;
    camera.nearPlane = 0.1;
    camera.farPlane = 800;
    camera.smoothing = 0.25;
    EXPECT_EQ(scriptCameraLine(camera), "camera 12 at 1 2.5 -3 look 0 0 -1 fov 45 near 0.1 far 800 smooth 0.25");
    camera.pathChase = true;
    EXPECT_EQ(scriptCameraLine(camera), "camera 12 at 1 2.5 -3 look 0 0 -1 fov 45 near 0.1 far 800 smooth 0.25 path");
    EXPECT_EQ(scriptCameraLine(std::nullopt), "camera engine");
}

}  // namespace
}  // namespace velk::ui

// The script camera: where the 3D view looks from and to, computed each
// frame from the commands the scripts sent their camera game object ("move",
// "look", "angle", "dist", "height", "zoom", ...), the game state's camera
// mode and target, and the user's own camera motion.
//
// The computation only reads a CameraScene; game/ gathers it from the
// running game and sends the result to the page.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/script/natives/geometry_natives.h"

namespace velk::ui {

using script::geometry::Angles;
using script::geometry::Vec3;

struct CameraPose {
    Vec3 position;
    Angles orientation;
};

// The user's own camera motion of this frame (controller axes 7, 8 and 10 + 11).
struct UserCameraMotion {
    double x = 0;
    double y = 0;
    double zoom = 0;
};

struct CameraScene {
    bool track = false;         // the game state is a Track
    std::int32_t mode = 1;      // the state's cameraMode
    std::optional<CameraPose> target;  // the state's cameraTarget
    bool targetIsPlayerCar = false;
    std::uint32_t resourceId = 0;      // the camera object's
    CameraPose camera;                 // the camera object's pose
    std::uint64_t poseRevision = 0;    // of the camera object's pose
    // The latest command text of a word on the camera object.
    std::function<std::optional<std::string>(std::string_view word)> command;
    // Which of "angle", "force" and "move" came last (empty: none).
    std::string newestMotion;
    // The pose of the game object a point command names (its resource id).
    std::function<std::optional<CameraPose>(double objectId)> objectPose;
    double seconds = 0;  // game time
    std::optional<UserCameraMotion> user;
};

struct ScriptCamera {
    std::uint32_t resourceId = 0;
    Vec3 position;
    Vec3 look;
    double fieldOfView = 60;  // degrees
    double nearPlane = 0.05;
    double farPlane = 1000;
    double smoothing = 0;
    bool pathChase = false;

    friend bool operator==(const ScriptCamera& a, const ScriptCamera& b) {
        const auto same = [](const Vec3& p, const Vec3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
        return a.resourceId == b.resourceId && same(a.position, b.position) && same(a.look, b.look) &&
               a.fieldOfView == b.fieldOfView && a.nearPlane == b.nearPlane && a.farPlane == b.farPlane &&
               a.smoothing == b.smoothing && a.pathChase == b.pathChase;
    }
};

class CameraMotion {
public:
    // The camera of this frame; nothing when the engine keeps the camera.
    // `writeBack` receives the pose the user's motion gave the camera
    // object, when it moved it.
    std::optional<ScriptCamera> frame(const CameraScene& scene, std::optional<CameraPose>* writeBack = nullptr);
    // Forgets what was remembered (a new game, a new camera object).
    void reset() { *this = CameraMotion(); }

private:
    struct Remembered {
        std::uint64_t revision = 0;
        std::string move;
        Vec3 offset;
    };
    struct Orbit {
        std::string command;
        double startSeconds = 0;
    };
    struct UserOffset {
        std::string commands;  // the commands it was made under
        Vec3 offset;           // camera position minus the look point
    };
    std::optional<Remembered> remembered_;
    std::optional<Orbit> orbit_;
    std::optional<UserOffset> user_;
};

// "{word} {object id} {x},{y},{z} [{t} {dx},{dy},{dz}]": the point in the
// object's frame; the relative part (t at most 0.25) is added first.
std::optional<Vec3> commandPoint(std::string_view text,
                                 const std::function<std::optional<CameraPose>(double)>& objectPose);
// "dist {min} {max}": the range when min > 0 and max >= min.
std::optional<std::pair<double, double>> distanceRange(std::string_view text);

// The camera as the command line's change listing prints it:
//   camera 12 at 1 2 3 look 0 0 -1 fov 60 near 0.05 far 1000 smooth 0[ path]
// or "camera engine" when the engine keeps the camera.
std::string scriptCameraLine(const std::optional<ScriptCamera>& camera);

}  // namespace velk::ui

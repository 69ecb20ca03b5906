/*
 * Turns a read-only CameraScene into the script camera of one frame. Helper parsers split command
 * texts into words and read points, distance ranges and orbit commands; they reject any text that
 * is not fully numeric and finite. CameraMotion::frame then picks the look point, the position and
 * any orbit by track mode, applies the user's motion and clamps the view settings. Three
 * remembered values carry over between calls: the offset from the base point, the orbit's start
 * time and the user's offset. Each is dropped when the pose or commands it was made under change,
 * and reset clears all three.
 */
#include "engine/ui/camera_motion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <vector>

namespace velk::ui {

namespace {

using script::geometry::facing;
using script::geometry::rotationMatrix;
using script::geometry::transform;

// Height above the base point on a track when no "height" command gives one.
constexpr double kTrackHeight = 2.5;
// Floor for the height above the base, whichever source gave it.
constexpr double kMinimumHeight = 0.1;
// Smallest orbit radius, so a camera sitting on its look point still circles it.
constexpr double kMinimumDistance = 0.1;
constexpr double kTurnPerUnit = 0.3;       // radians per unit of user motion
constexpr double kZoomPerUnit = 0.5;       // metres per unit of user zoom
constexpr double kElevationLimit = 1.4;    // radians
// Lower bound of the user's zoom distance when no "dist" range is set; the upper bound is then
// infinite.
constexpr double kUserMinimumDistance = 0.5;
constexpr double kTrackTargetLookHeight = 1.1;
// Largest t for which a point command's relative part is added. The bound is inclusive and there
// is no lower limit.
constexpr double kRelativeTimeLimit = 0.25;

// Splits on any run of whitespace, so leading, trailing or repeated spaces give no empty words:
// "move  0 1,2,3 " has three words.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        const std::size_t start = at;
        while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        if (at > start) out.push_back(text.substr(start, at - start));
    }
    return out;
}

// A word as a number; not a number when it spells none (entirely).
double number(std::string_view word) {
    if (word.empty()) return NAN;
    // The copy gives strtod a terminated string. A word with any trailing character, such as "2x",
    // yields NaN, while "inf" and "nan" parse and are left to the callers' finiteness checks.
    const std::string copy(word);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    return end == copy.c_str() + copy.size() ? value : NAN;
}

std::optional<Vec3> triple(std::string_view word) {
    double parts[3];
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = word.find(',');
        // The first two parts must end at a comma and the third must hold none. So "1,2" fails at
        // the second part and "1,2,3,4" at the third.
        if ((i < 2) != (comma != std::string_view::npos)) return std::nullopt;
        parts[i] = number(i < 2 ? word.substr(0, comma) : word);
        if (!std::isfinite(parts[i])) return std::nullopt;
        if (i < 2) word.remove_prefix(comma + 1);
    }
    return Vec3{parts[0], parts[1], parts[2]};
}

// The first number after the command word; nothing when there is none.
std::optional<double> firstNumber(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::vector<std::string_view> w = words(*text);
    // A bare word such as "nearplane" gives nothing, and so does an unreadable number; callers
    // then fall back to their value_or defaults.
    if (w.size() < 2) return std::nullopt;
    const double value = number(w[1]);
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 scale(const Vec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double length(const Vec3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// (x, 0, z) turned about the vertical axis by the yaw.
Vec3 turned(const Vec3& v, double yaw) { return transform(rotationMatrix(Angles{yaw, 0, 0}), v); }

// The offset of the given azimuth (about Y, from +Z), elevation and distance.
Vec3 spherical(double azimuth, double elevation, double distance) {
    // Azimuth 0 points along +Z and π/2 along +X, matching how frame reads it back with atan2(x,
    // z); elevation lifts toward +Y.
    return {distance * std::cos(elevation) * std::sin(azimuth), distance * std::sin(elevation),
            distance * std::cos(elevation) * std::cos(azimuth)};
}

// A parsed "angle {angle} {period} [{elevation}]": the azimuth added in radians, the seconds per
// full turn and an optional fixed elevation.
struct OrbitCommand {
    double angle = 0;
    double period = 0;
    std::optional<double> elevation;
};

std::optional<OrbitCommand> orbitCommand(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::vector<std::string_view> w = words(*text);
    if (w.size() < 3) return std::nullopt;
    OrbitCommand orbit{number(w[1]), number(w[2]), std::nullopt};
    // A missing, non-finite, zero or negative period rejects the command, which also keeps frame's
    // division by the period away from zero.
    if (!std::isfinite(orbit.angle) || !std::isfinite(orbit.period) || orbit.period <= 0) return std::nullopt;
    // An unreadable fourth word is ignored rather than rejecting the whole command.
    if (w.size() > 3 && std::isfinite(number(w[3]))) orbit.elevation = number(w[3]);
    return orbit;
}

// The orientation that looks from `from` to `to`, without roll.
Angles facingTowards(const Vec3& from, const Vec3& to) {
    return script::geometry::anglesFacing(sub(to, from));
}

}  // namespace

std::optional<Vec3> commandPoint(std::string_view text,
                                 const std::function<std::optional<CameraPose>(double)>& objectPose) {
    const std::vector<std::string_view> w = words(text);
    if (w.size() < 3) return std::nullopt;
    // The id must read as a number even when the object later turns out to be unknown.
    const double objectId = number(w[1]);
    std::optional<Vec3> local = triple(w[2]);
    if (!std::isfinite(objectId) || !local) return std::nullopt;
    if (w.size() >= 5) {
        const double t = number(w[3]);
        const std::optional<Vec3> delta = triple(w[4]);
        // Any t up to 0.25, negative values included, adds the delta. A late t or a bad delta
        // drops only this part, not the point.
        if (std::isfinite(t) && t <= kRelativeTimeLimit && delta) local = add(*local, *delta);
    }
    const std::optional<CameraPose> frame = objectPose ? objectPose(objectId) : std::nullopt;
    if (!frame) return local;  // no such object: the world's frame
    // Rotated by the object's orientation, then moved to its position: object 5 at (10,0,0),
    // turned a quarter, maps (0,0,-1) to (9,0,0).
    return add(transform(rotationMatrix(frame->orientation), *local), frame->position);
}

std::optional<std::pair<double, double>> distanceRange(std::string_view text) {
    const std::vector<std::string_view> w = words(text);
    if (w.size() < 3) return std::nullopt;
    const double low = number(w[1]);
    const double high = number(w[2]);
    // Negated comparisons make NaN fail, so "dist nan 4" and "dist 2 1" both give nothing, as does
    // an infinite max.
    if (!(low > 0) || !(high >= low) || !std::isfinite(high)) return std::nullopt;
    return std::pair{low, high};
}

std::optional<ScriptCamera> CameraMotion::frame(const CameraScene& scene, std::optional<CameraPose>* writeBack) {
    // With no command source every word reads as absent.
    const auto command = [&scene](std::string_view word) {
        return scene.command ? scene.command(word) : std::optional<std::string>();
    };
    const bool track = scene.track;
    const std::int32_t mode = scene.mode;
    // 1. A track in mode 5 shows no script camera.
    if (track && mode == 5) return std::nullopt;

    const std::optional<std::string> moveText = command("move");
    const std::optional<std::string> lookText = command("look");
    const std::optional<Vec3> movePoint = moveText ? commandPoint(*moveText, scene.objectPose) : std::nullopt;
    const std::optional<Vec3> lookCommandPoint = lookText ? commandPoint(*lookText, scene.objectPose) : std::nullopt;
    const std::optional<std::pair<double, double>> range =
        command("dist") ? distanceRange(*command("dist")) : std::nullopt;

    // 3. Orbiting, when "angle" is the newest motion command.
    const std::optional<std::string> angleText = command("angle");
    // A later "move" or "force" turns orbiting off even while an "angle" command is still held.
    const std::optional<OrbitCommand> orbit = scene.newestMotion == "angle" ? orbitCommand(angleText) : std::nullopt;

    // 4. The engine's own chase camera.
    if (track && mode == 1 && !orbit && (!scene.target || scene.targetIsPlayerCar)) return std::nullopt;

    // 6. The look point (before the position: without one a path camera has nothing to show).
    std::optional<Vec3> look;
    // Mode 6 never has a look point, mode 1 looks just above the target, and every other case uses
    // the "look" command's point. Mode 3 is only rejected for lacking one after this choice.
    if (track && mode == 6) {
        look = std::nullopt;
    } else if (track && mode == 1) {
        // Mode 1 gets here without a target only when an orbit is set; no look point exists then,
        // so the orbit does nothing.
        if (scene.target) look = add(scene.target->position, Vec3{0, kTrackTargetLookHeight, 0});
    } else {
        look = lookCommandPoint;
    }
    if (track && mode == 3 && !look) return std::nullopt;

    // 5. The position from the base point.
    Vec3 position = scene.camera.position;
    std::optional<Vec3> base;
    if (track && mode == 1) {
        if (scene.target) base = scene.target->position;
    } else if (!(track && mode == 6)) {
        base = movePoint;
    }
    // Modes 3 and 4 put the camera exactly on the move point, with no offset, distance clamp or
    // height; without a move point they keep the camera object's position.
    if (track && (mode == 3 || mode == 4)) {
        if (movePoint) position = *movePoint;
    } else if (base) {
        const std::string moveKey = moveText.value_or("");
        // The offset is taken anew only when there is none yet, the pose revision changed, or the
        // move text differs. A camera object moved under the same revision and command therefore
        // does not pull the view.
        if (!remembered_ || remembered_->revision != scene.poseRevision || remembered_->move != moveKey) {
            // In mode 1 base exists only with a target, so the dereference is covered. Here 7
            // units along +Z are turned by the target's yaw, giving (100, 2.5, 7) for a target at
            // (100,0,0) with yaw 0.
            const Vec3 offset = track && mode == 1 ? turned(Vec3{0, 0, 7}, scene.target->orientation.yaw)
                                                   : sub(scene.camera.position, *base);
            remembered_ = Remembered{scene.poseRevision, moveKey, offset};
        }
        const Vec3& offset = remembered_->offset;
        Vec3 horizontal{offset.x, 0, offset.z};
        double distance = length(horizontal);
        // A camera straight above or on the base has no horizontal direction, so one unit along
        // the camera's yaw is used. For example, camera (1,0,0) over move point (1,0,0) with yaw 0
        // ends at (1,0.1,1).
        if (distance == 0) {
            horizontal = turned(Vec3{0, 0, 1}, scene.camera.orientation.yaw);
            distance = 1;
        }
        // Clamps only the horizontal distance: offset (0,3,20) under "dist 2 5" shrinks to 5 in
        // the same direction.
        const double wanted = range ? std::clamp(distance, range->first, range->second) : distance;
        horizontal = scale(horizontal, wanted / distance);
        // The "height" number wins, then 2.5 on a track, then the offset's own height; any result
        // below 0.1 becomes 0.1.
        const double height =
            std::max(kMinimumHeight, firstNumber(command("height")).value_or(track ? kTrackHeight : offset.y));
        position = Vec3{base->x + horizontal.x, base->y + height, base->z + horizontal.z};
    }

    // 7. Orbiting the look point.
    if (orbit && look) {
        // The same angle text keeps its start time and so keeps turning smoothly, while a changed
        // text starts again from zero elapsed time.
        if (!orbit_ || orbit_->command != *angleText) orbit_ = Orbit{*angleText, scene.seconds};
        const Vec3 d = sub(position, *look);
        // Measured from this frame's unorbited position. With the camera 10 units along +Z, a
        // period of 4 and one second elapsed, the azimuth 0 + π/2 puts it at (10,0,0).
        const double azimuth = std::atan2(d.x, d.z) + orbit->angle +
                               2 * std::numbers::pi * (scene.seconds - orbit_->startSeconds) / orbit->period;
        const double elevation = orbit->elevation.value_or(std::atan2(d.y, std::hypot(d.x, d.z)));
        position = add(*look, spherical(azimuth, elevation, std::max(kMinimumDistance, length(d))));
    } else {
        // Clearing it lets an identical angle command, sent again later, start timing afresh.
        orbit_.reset();
    }

    // 8. The user's own motion.
    Angles orientation = look ? facingTowards(position, *look) : scene.camera.orientation;
    if (scene.user) {
        const UserCameraMotion& user = *scene.user;
        // Any change in these five texts drops the kept user offset.
        const std::string signature = moveText.value_or("") + "\n" + lookText.value_or("") + "\n" +
                                      angleText.value_or("") + "\n" + command("dist").value_or("") + "\n" +
                                      command("height").value_or("");
        if (look) {
            // While the key matches, the kept offset replaces the computed one, so the user's
            // turns and zooms add up over frames.
            const Vec3 d = user_ && user_->commands == signature ? user_->offset : sub(position, *look);
            // From offset (0,0,10), x = 1 gives azimuth -0.3, and zoom 2 gives distance 10 + 1 =
            // 11.
            const double azimuth = std::atan2(d.x, d.z) - kTurnPerUnit * user.x;
            const double elevation = std::clamp(std::atan2(d.y, std::hypot(d.x, d.z)) + kTurnPerUnit * user.y,
                                                -kElevationLimit, kElevationLimit);
            const double low = range ? range->first : kUserMinimumDistance;
            const double high = range ? range->second : std::numeric_limits<double>::infinity();
            const double distance = std::clamp(length(d) + kZoomPerUnit * user.zoom, low, high);
            const Vec3 offset = spherical(azimuth, elevation, distance);
            user_ = UserOffset{signature, offset};
            position = add(*look, offset);
            orientation = facingTowards(position, *look);
        } else {
            // With nothing to circle, the camera turns in place, and zoom moves it along its view:
            // zoom -2 moves it one unit forward.
            orientation.yaw -= kTurnPerUnit * user.x;
            orientation.pitch = std::clamp(orientation.pitch + kTurnPerUnit * user.y, -kElevationLimit, kElevationLimit);
            position = add(position, scale(facing(orientation), -kZoomPerUnit * user.zoom));
            user_.reset();
        }
        // With a look point the pose is always written, since the camera is repositioned around it
        // even without input; otherwise it is written only when some axis moved.
        if (writeBack && (user.x != 0 || user.y != 0 || user.zoom != 0 || look)) {
            *writeBack = CameraPose{position, orientation};
        }
    } else {
        // Without user input, later motion starts again from the computed position.
        user_.reset();
    }

    // 9. The frame's camera.
    ScriptCamera camera;
    camera.resourceId = scene.resourceId;
    camera.position = position;
    // Without a look point the camera looks one unit along its orientation.
    camera.look = look ? *look : add(position, facing(orientation));
    // Missing or unreadable values take their defaults before clamping: field of view 1 to 179,
    // near at least 0.001, far at least one beyond near, smoothing at least 0.
    camera.fieldOfView = std::clamp(firstNumber(command("zoom")).value_or(60), 1.0, 179.0);
    camera.nearPlane = std::max(0.001, firstNumber(command("nearplane")).value_or(0.05));
    camera.farPlane = std::max(camera.nearPlane + 1, firstNumber(command("farplane")).value_or(1000));
    camera.smoothing = std::max(0.0, firstNumber(command("smooth")).value_or(0));
    // Only mode 3 marks a path chase, and an orbit cancels it.
    camera.pathChase = track && mode == 3 && !orbit;
    return camera;
}

}  // namespace velk::ui

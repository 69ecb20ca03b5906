// The script camera in the command line's change listing, one line per
// change, numbers as the batch's JSON writes them.
#include "engine/base/number_text.h"
#include "engine/ui/camera_motion.h"

namespace velk::ui {

namespace {

void appendNumber(std::string& line, double value) {
    line += ' ';
    appendShortest(line, static_cast<float>(value));
}

void appendPoint(std::string& line, const Vec3& point) {
    appendNumber(line, point.x);
    appendNumber(line, point.y);
    appendNumber(line, point.z);
}

}  // namespace

std::string scriptCameraLine(const std::optional<ScriptCamera>& camera) {
    if (!camera) return "camera engine";
    std::string line = "camera " + std::to_string(camera->resourceId) + " at";
    appendPoint(line, camera->position);
    line += " look";
    appendPoint(line, camera->look);
    line += " fov";
    appendNumber(line, camera->fieldOfView);
    line += " near";
    appendNumber(line, camera->nearPlane);
    line += " far";
    appendNumber(line, camera->farPlane);
    line += " smooth";
    appendNumber(line, camera->smoothing);
    if (camera->pathChase) line += " path";
    return line;
}

}  // namespace velk::ui

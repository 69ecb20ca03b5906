/*
 * Builds the text keys the scene poll compares: sceneKey for map, chassis and start, and
 * carPoseKey for the car. Numbers are written with three decimals, so 0.0004 and 0 give the same
 * key.
 */
#include "engine/game/scene_request.h"

#include <format>

namespace velk::game {

namespace {

std::string poseText(const ScenePose& pose) {
    return std::format("{:.3f},{:.3f},{:.3f},{:.3f}", pose.x, pose.y, pose.z, pose.yaw);
}

}  // namespace

std::string sceneKey(const SceneRequest& request) {
    std::string key = std::format("{}:{}|", request.mapPack, request.mapResourceId);
    // Two empty fields keep the separators in place, e.g. "maps/Harbor.rpk:1|||".
    if (request.chassis) key += std::format("{}|{}|", request.chassis->pack, request.chassis->id);
    else key += "||";
    if (request.start) key += poseText(*request.start);
    return key;
}

std::string carPoseKey(const SceneRequest& request) {
    return request.carPose ? poseText(*request.carPose) : std::string("no car");
}

}  // namespace velk::game

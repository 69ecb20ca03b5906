// What the scripts want on screen, as the scene poll reads it from them: the
// map of the current game state, the car and where they start. The map and
// car rooms build the scene from it (SceneBuilder); until they do, the
// request is only reported.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/base/result.h"

namespace velk::game {

struct ScenePose {
    double x = 0, y = 0, z = 0, yaw = 0;
    friend bool operator==(const ScenePose&, const ScenePose&) = default;
};

struct SceneResource {
    std::string pack;
    std::uint32_t id = 0;
    friend bool operator==(const SceneResource&, const SceneResource&) = default;
};

struct SceneRequest {
    const void* stateObject = nullptr;  // identity of the game state object the request was read from
    std::string mapPack;                // empty: the state names no map
    std::uint32_t mapResourceId = 0;    // low 16 bits of the map's type identity
    std::optional<SceneResource> chassis;
    std::optional<ScenePose> start;
    std::optional<ScenePose> carPose;
    bool driving = false;  // the state is a track
    bool ready = false;    // not driving, or no car, or the car stands in the map
};

// "{map pack}:{map id}|{chassis pack}|{chassis id}|{x},{y},{z},{yaw}", numbers
// with three decimals, empty parts where there is no chassis or start.
std::string sceneKey(const SceneRequest& request);
// "{x},{y},{z},{yaw}" with three decimals, or "no car".
std::string carPoseKey(const SceneRequest& request);

// Builds and tears down the scene a request names; the map and car rooms
// implement it. `done` is called once the build ends (at once or later).
class SceneBuilder {
public:
    virtual ~SceneBuilder() = default;
    virtual void build(const SceneRequest& request, std::function<void(Result<void>)> done) = 0;
    // The request's key equals the built scene's: only traffic types and
    // scene updates are refreshed.
    virtual void refresh(const SceneRequest& request) {}
    virtual void tearDown() = 0;
};

}  // namespace velk::game

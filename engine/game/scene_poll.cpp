#include "engine/game/scene_poll.h"

namespace velk::game {

ScenePoll::ScenePoll(SceneBuilder& builder, std::function<bool(std::string_view)> packExists,
                     std::function<void(std::string)> report)
    : builder_(builder), packExists_(std::move(packExists)), report_(std::move(report)) {}

void ScenePoll::tearDown() {
    if (builtKey_ || building_) builder_.tearDown();
    builtKey_.reset();
    builtState_ = nullptr;
    building_ = false;
    settlingKey_.reset();
    ++generation_;
}

void ScenePoll::poll(double nowMs, const std::optional<SceneRequest>& request) {
    // 1. A scene built for another game state object goes.
    if (builtKey_ && (!request || request->stateObject != builtState_)) tearDown();
    // 2. Without a map that exists there is no scene.
    if (!request || request->mapPack.empty() || !packExists_(request->mapPack)) {
        tearDown();
        return;
    }
    // 3. (Traffic advancing distant rivals belongs to the traffic room.)
    // 4. The same scene as built: only refresh it.
    const std::string key = sceneKey(*request);
    if (builtKey_ && *builtKey_ == key) {
        settlingKey_.reset();
        builder_.refresh(*request);
        return;
    }
    if (building_) return;
    // 5. A request that is not ready, or names a car without its pose, waits;
    //    otherwise it must stand still for the settling time.
    if (!request->ready || (request->chassis && !request->carPose)) {
        settlingKey_.reset();
        return;
    }
    const std::string carPose = carPoseKey(*request);
    if (!settlingKey_ || *settlingKey_ != key || settlingCarPose_ != carPose) {
        settlingKey_ = key;
        settlingCarPose_ = carPose;
        settlingSinceMs_ = nowMs;
        return;
    }
    if (nowMs - settlingSinceMs_ < kSceneSettleMs) return;

    if (builtKey_) builder_.tearDown();
    builtKey_.reset();
    settlingKey_.reset();
    building_ = true;
    ++buildsStarted_;
    const std::size_t generation = ++generation_;
    const std::string builtKey = key;
    const void* state = request->stateObject;
    builder_.build(*request, [this, generation, builtKey, state](Result<void> done) {
        if (generation != generation_) return;
        building_ = false;
        if (!done) {
            report_("Java scene rendering: " + done.error().message());
            return;
        }
        builtKey_ = builtKey;
        builtState_ = state;
    });
}

bool ScenePoll::loading(const std::optional<SceneRequest>& request) const {
    if (!request) return false;
    // A map that is not in the game folder counts as none.
    if (request->mapPack.empty() || !packExists_(request->mapPack)) return request->driving;
    return building_ || !builtKey_ || request->stateObject != builtState_ || sceneKey(*request) != *builtKey_;
}

}  // namespace velk::game

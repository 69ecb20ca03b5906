// The scene poll: every 150 ms the engine compares what the scripts want on
// screen with the scene it has built, and builds a new one once the request
// has stood still for 450 ms (menus flip the game state back and forth while
// they settle; building each passing state would load maps for nothing).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/game/scene_request.h"

namespace velk::game {

inline constexpr double kScenePollPeriodMs = 150;
inline constexpr double kSceneSettleMs = 450;

class ScenePoll {
public:
    // `packExists` tells whether a map pack is in the game folder; `report`
    // takes failures ("Java scene rendering: {message}").
    ScenePoll(SceneBuilder& builder, std::function<bool(std::string_view pack)> packExists,
              std::function<void(std::string message)> report);

    // One poll at `nowMs` with the request read from the scripts (nothing:
    // there is no game state object).
    void poll(double nowMs, const std::optional<SceneRequest>& request);
    // The loading reader: whether the scene the scripts want is still loading.
    bool loading(const std::optional<SceneRequest>& request) const;

    bool building() const { return building_; }
    bool built() const { return builtKey_.has_value(); }
    const std::optional<std::string>& builtKey() const { return builtKey_; }
    std::size_t buildsStarted() const { return buildsStarted_; }

    // Tears down any scene and forgets the settling request.
    void tearDown();

private:
    SceneBuilder& builder_;
    std::function<bool(std::string_view)> packExists_;
    std::function<void(std::string)> report_;

    bool building_ = false;
    std::optional<std::string> builtKey_;
    const void* builtState_ = nullptr;
    // The request waiting to settle: its key and car pose, and since when.
    std::optional<std::string> settlingKey_;
    std::string settlingCarPose_;
    double settlingSinceMs_ = 0;
    std::size_t buildsStarted_ = 0;
    // Builds that end after a tear-down (or a newer build) are ignored.
    std::size_t generation_ = 0;
};

}  // namespace velk::game

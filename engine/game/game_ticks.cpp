// The periodic ticks that drive the scripts once start-up has ended, the
// execution blocking they keep up to date, and the scene request they read.
#include <cmath>

#include "engine/game/game_runtime.h"
#include "engine/game/game_runtime_pieces.h"
#include "engine/script/natives/native_support.h"

namespace velk::game {

namespace {

using java::intern;
using java::JavaValue;

constexpr std::string_view kGameLogic = "java.game.GameLogic";

// An object's field, or null when it has none (a script that never set it).
JavaValue fieldOf(const JavaValue& object, std::string_view name) {
    java::JavaObject* target = object.object();
    if (!target) return JavaValue();
    const JavaValue* field = target->find(intern(name));
    return field ? *field : JavaValue();
}

double numberField(const JavaValue& object, std::string_view name) {
    return script::numberArgument(fieldOf(object, name));
}

}  // namespace

void GameRuntime::startTicks() {
    PeriodicTasks& ticks = *pieces_->ticks;
    ticks.every("input", kTickPeriodMs, [this] { return inputTick(); });
    ticks.every("animate", kTickPeriodMs, [this] {
        animateTick();
        return true;
    });
    ticks.every("scene", kScenePollPeriodMs, [this] {
        scenePollTick();
        return true;
    });
    ticks.every("osd-sync", kTickPeriodMs, [this] {
        osdSyncTick();
        return true;
    });
}

void GameRuntime::osdSyncTick() { pieces_->osd->sync(); }

void GameRuntime::osdTick() {
    // Wakes every script waiting on Frontend.render (the loading screen among
    // them) through the monitor natives themselves: the engine's own call
    // does not depend on how the game declares GfxEngine.
    java::JavaContext context{scripts().machine(), 0, false};
    const std::optional<java::HostResult> woken = scripts().natives().invoke(
        context, intern("java.lang.Object"), intern("notifyAll"), render_, {}, nullptr);
    if (woken && woken->kind() == java::HostResult::Kind::Error) {
        report("error", "Java OSD: " + woken->failure().message());
    }
}

bool GameRuntime::inputTick() {
    // Horn updates join this tick with the sound room.
    const bool wasBlocked = blocked_;
    blocked_ = pieces_->scenePoll->loading(sceneRequest_) || loadingDialogOpen();
    ui::InputSystem& input = *pieces_->input;
    input.state().setDisabled(blocked_);
    // Nothing pressed before execution blocks counts once it goes on.
    if (blocked_ && !wasBlocked) input.clearPhysicalInput();
    if (!blocked_) input.pollCooperative();
    return true;
}

void GameRuntime::animateTick() {
    const bool ran = objects().animateCallbacks([this](std::string_view level, std::string message) {
        report(level, "Java animate: " + message);
    });
    if (!ran) ++skippedAnimateTicks_;
}

void GameRuntime::scenePollTick() {
    sceneRequest_ = readSceneRequest();
    pieces_->scenePoll->poll(now(), sceneRequest_);
}

bool GameRuntime::loadingDialogOpen() const {
    const JavaValue dialog = fieldOf(loadingScreen_, "loadingDialog");
    return loadingScreen_.object() && !dialog.isNull() && dialog.object();
}

std::optional<SceneRequest> GameRuntime::readSceneRequest() {
    script::JavaRuntime& runtime = scripts();
    // Only a game that has loaded its GameLogic has a state to read.
    if (!runtime.findClass(intern(kGameLogic))) return std::nullopt;
    const JavaValue logic = JavaValue::classValue(intern(kGameLogic));
    Result<JavaValue> state = runtime.get(logic, "actualState");
    if (!state || !state->object()) return std::nullopt;

    script::GameObjectStore& store = objects();
    SceneRequest request;
    request.stateObject = state->object();
    request.driving = runtime.isInstance(*state, intern("java.game.Track"));

    const script::ObjectNode* map = store.nodeOf(fieldOf(*state, "map"));
    if (map) {
        request.mapPack = map->resourcePack;
        if (request.mapPack.empty()) {
            if (const std::optional<ResourceLocation> type = store.typeResource(*map)) request.mapPack = type->packPath;
        }
        request.mapResourceId = std::uint32_t(map->typeId) & 0xFFFF;
    }
    const JavaValue start = fieldOf(*state, "posStart");
    if (start.object()) {
        const JavaValue orientation = fieldOf(*state, "oriStart");
        request.start = ScenePose{numberField(start, "x"), numberField(start, "y"), numberField(start, "z"),
                                  numberField(orientation, "y")};
    }

    Result<JavaValue> player = runtime.get(logic, "player");
    const JavaValue car = player ? fieldOf(*player, "car") : JavaValue();
    const script::ObjectNode* carNode = store.nodeOf(car);
    if (carNode && carNode->isLiveGameObject()) {
        const script::GameObjectState& pose = *carNode->gameObject;
        request.carPose = ScenePose{pose.position.x, pose.position.y, pose.position.z, pose.orientation.yaw};
    } else {
        carNode = nullptr;
    }
    if (const script::ObjectNode* chassis = store.nodeOf(fieldOf(car, "chassis"))) {
        if (const std::optional<ResourceLocation> type = store.typeResource(*chassis)) {
            request.chassis = SceneResource{type->packPath, type->id};
        }
    }
    request.ready = !request.driving || !carNode || (map && carNode->parent == map->id);
    return request;
}

}  // namespace velk::game

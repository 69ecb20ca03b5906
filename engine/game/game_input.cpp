// The page's keyboard and pointer reaching the running game, and the
// script camera each batch carries when it changed.
#include <cmath>

#include "engine/game/game_runtime.h"
#include "engine/game/game_runtime_pieces.h"
#include "engine/ui/input_keys.h"

namespace velk::game {

namespace {

using java::intern;
using java::JavaValue;

constexpr std::string_view kGameLogic = "java.game.GameLogic";
constexpr std::string_view kInput = "java.io.Input";
// The controller's virtual axes of the user's camera motion.
constexpr std::int32_t kCameraX = 7;
constexpr std::int32_t kCameraY = 8;
constexpr std::int32_t kCameraZoomIn = 10;
constexpr std::int32_t kCameraZoomOut = 11;
// Keys move the camera in steps, the mouse continuously: a key counts more.
constexpr double kKeyboardWeight = 4;

// Yields an empty value when the value holds no object or the field is missing, so a broken chain
// of lookups just ends empty.
JavaValue fieldOf(const JavaValue& object, std::string_view name) {
    java::JavaObject* target = object.object();
    if (!target) return JavaValue();
    const JavaValue* field = target->find(intern(name));
    return field ? *field : JavaValue();
}

// A class that is not loaded, or a failed get, gives an empty value instead of an error.
JavaValue staticField(script::JavaRuntime& runtime, std::string_view className, std::string_view field) {
    if (!runtime.findClass(intern(className))) return JavaValue();
    Result<JavaValue> value = runtime.get(JavaValue::classValue(intern(className)), field);
    return value ? *value : JavaValue();
}

std::optional<ui::CameraPose> poseOf(const script::ObjectNode* node) {
    if (!node || !node->isLiveGameObject()) return std::nullopt;
    return ui::CameraPose{node->gameObject->position, node->gameObject->orientation};
}

// The user's camera motion from the controller, resetting the mouse axes it read.
ui::UserCameraMotion userMotion(ui::InputSystem& input, const JavaValue& controller) {
    // Adds the axis reading taken without a device to four times its keyboard reading: readings of
    // 0.5 and 1 make 0.5 + 4 × 1 = 4.5.
    const auto read = [&](std::int32_t axis) {
        return input.virtualAxis(controller, axis) + kKeyboardWeight * input.virtualAxis(controller, axis, ui::kKeyboardDevice);
    };
    // Zoom is the sum of the zoom-in and zoom-out axes.
    ui::UserCameraMotion motion{read(kCameraX), read(kCameraY), read(kCameraZoomIn) + read(kCameraZoomOut)};
    if (Result<ui::ControllerState*> state = input.controllerOf(controller); state) {
        for (const ui::ControllerBinding& binding : (*state)->bindings()) {
            const bool camera = binding.virtualAxis == kCameraX || binding.virtualAxis == kCameraY ||
                                binding.virtualAxis == kCameraZoomIn || binding.virtualAxis == kCameraZoomOut;
            // Only the camera axes' mouse bindings within the mouse axis range are zeroed, and
            // only after the motion above was read.
            if (camera && binding.device == ui::kMouseDevice && binding.physicalAxis >= ui::kMouseX &&
                binding.physicalAxis <= ui::kMouseWheel) {
                (void)input.state().setPhysicalAxis(ui::kMouseDevice, binding.physicalAxis, 0, 0);
            }
        }
    }
    return motion;
}

}  // namespace

void GameRuntime::keyEvent(std::string_view code, std::string_view key, std::uint32_t flags) {
    if (!pieces_->input) return;
    // The input system or a slider taking the key sets preventKey; it stays set until takeChanges
    // starts a new batch.
    if (pieces_->input->key(code, key, flags)) batch_.preventKey = true;
    // An arrow key on a pointed slider steps it (the key still reaches the scripts' input).
    if (pieces_->osd && pieces_->osd->arrowKey(code, flags)) batch_.preventKey = true;
}

void GameRuntime::pointerEvent(double viewX, double viewY, std::uint32_t buttons, double wheel) {
    if (pieces_->input) pieces_->input->pointer(viewX, viewY, buttons, wheel);
}

void GameRuntime::focusLost() {
    if (pieces_->input) pieces_->input->focusLost();
}

// Outside a running, undisposed game the camera stays empty, which sends null once if a camera was
// sent before.
void GameRuntime::takeCameraChange() {
    std::optional<ui::ScriptCamera> camera;
    if (!disposed_ && state_ == GameState::Running) {
        script::JavaRuntime& runtime = scripts();
        script::GameObjectStore& store = objects();
        // 1. The game state's camera object, while it renders.
        const JavaValue state = staticField(runtime, kGameLogic, "actualState");
        JavaValue cameraObject = fieldOf(state, "cam");
        // Falls back to the "camera" field when "cam" holds no object the store knows.
        if (!store.nodeOf(cameraObject)) cameraObject = fieldOf(state, "camera");
        script::ObjectNode* node = store.nodeOf(cameraObject);
        if (state.object() && node && node->isLiveGameObject() && node->gameObject->cameraRendering) {
            ui::CameraScene scene;
            scene.track = runtime.isInstance(state, intern("java.game.Track"));
            const JavaValue mode = fieldOf(state, "cameraMode");
            // A missing or non-numeric cameraMode counts as mode 1.
            scene.mode = mode.isNumber() ? java::toInt32(mode.number()) : 1;
            const script::ObjectNode* target = store.nodeOf(fieldOf(state, "cameraTarget"));
            scene.target = poseOf(target);
            const JavaValue player = staticField(runtime, kGameLogic, "player");
            const script::ObjectNode* car = store.nodeOf(fieldOf(player, "car"));
            scene.targetIsPlayerCar = target && car && target->id == car->id;
            scene.resourceId = node->resourceId;
            // poseOf has a value here because the node was found live above.
            scene.camera = *poseOf(node);
            scene.poseRevision = node->gameObject->poseRevision;
            // These lambdas hold references to this call's locals, so frame must not keep them
            // after it returns.
            scene.command = [&store, &cameraObject](std::string_view word) { return store.lastCommand(cameraObject, word); };
            const std::string_view motionWords[] = {"angle", "force", "move"};
            const std::optional<std::string> newest = store.latestCommand(cameraObject, motionWords);
            // Only the first word of the latest angle, force or move command is kept: "force 1 2"
            // gives "force", and no command gives an empty string.
            scene.newestMotion = newest ? newest->substr(0, newest->find(' ')) : std::string();
            scene.objectPose = [&store](double id) -> std::optional<ui::CameraPose> {
                // NaN, negative and over-32-bit ids fail this test and give no pose, so the cast
                // never sees them.
                if (!(id >= 0 && id <= 4294967295.0)) return std::nullopt;
                return poseOf(store.getByResourceId(static_cast<std::uint32_t>(id)));
            };
            scene.seconds = now() / 1000;
            const JavaValue cursor = staticField(runtime, kInput, "cursor");
            const JavaValue controlled = fieldOf(cursor, "controlledcam");
            // User motion applies only while the cursor's controlled camera is this very camera
            // object.
            if (controlled.object() && controlled.object() == cameraObject.object()) {
                scene.user = userMotion(*pieces_->input, fieldOf(cursor, "controller"));
            }
            std::optional<ui::CameraPose> written;
            camera = pieces_->cameraMotion.frame(scene, &written);
            // frame may hand back a pose, which is stored on the camera's game object.
            if (written) {
                node->gameObject->position = written->position;
                node->gameObject->orientation = written->orientation;
            }
        }
    }
    // An unchanged camera leaves batch_.camera unset, so no camera key is written.
    if (pieces_->sentCamera && *pieces_->sentCamera == camera) return;
    // Nothing to tell before the first camera: the engine keeps its own.
    if (!pieces_->sentCamera && !camera) return;
    pieces_->sentCamera = camera;
    batch_.camera = camera;
}

}  // namespace velk::game

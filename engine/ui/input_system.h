// The game's input as the scripts see it: the physical input state, the
// controllers, the hotkeys and the cursor events, over the class runtime and
// the object store. The runtime's input tick polls it every 50 ms; the page's
// key and pointer events arrive between ticks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/base/result.h"
#include "engine/script/java/java_value.h"
#include "engine/script/objects/object_store.h"
#include "engine/ui/controller_state.h"
#include "engine/ui/hotkey_table.h"
#include "engine/ui/input_state.h"

namespace velk::script {
class JavaRuntime;
}

namespace velk::ui {

// Cursor event kinds the engine names.
namespace cursor_event {
inline constexpr std::int32_t kEntered = 15;
inline constexpr std::int32_t kLeft = 16;
inline constexpr std::int32_t kClicked = 0;
}  // namespace cursor_event

// The string event type that carries cursor events.
inline constexpr std::int32_t kCursorEventType = 65536;

// What the pointer is over, as the OSD's hit boxes and the 3D picking report it.
struct CursorTarget {
    java::JavaValue gameObject;  // the target's game object
    std::int64_t id = 0;
    std::int64_t physicsId = 0;
    WorldPoint local;
    WorldPoint world;
};

class InputSystem {
public:
    using Report = std::function<void(std::string_view level, std::string message)>;

    InputSystem(script::JavaRuntime& runtime, script::GameObjectStore& store, Report report);

    InputState& state() { return state_; }
    HotkeyTable& hotkeys() { return hotkeys_; }

    // ---- the page's events ----

    // A browser key event (key_flag bits); answers whether the page must
    // suppress the browser's default action.
    bool key(std::string_view code, std::string_view key, std::uint32_t flags);
    // The pointer in view pixels, the pressed buttons (bit 0: the first
    // button) and the wheel movement since the previous event (browser
    // deltaY; positive rolls away from the user).
    void pointer(double viewX, double viewY, std::uint32_t buttons, double wheel);
    // The page lost the focus: every key is released.
    void focusLost();
    // The game view's size in pixels, for the cursor position.
    void setViewSize(double width, double height);
    // Whether the focused Osd has an active gadget (the OSD room knows).
    void setGadgetQuery(std::function<bool()> query) { gadgetActive_ = std::move(query); }

    // ---- what the scripts read ----

    // `controller` of java.io.Input's static `cursor`, null when none.
    java::JavaValue currentController();
    // The last Osd of java.render.Frontend.inputQueue, null when none.
    java::JavaValue currentFocus();
    // The controller state a java.io.Controller object carries ("Controller
    // receiver is not a Java object: {type}").
    Result<ControllerState*> controllerOf(const java::JavaValue& controller);
    // The controller's virtual axis (of one device when given); 0 without a controller.
    double virtualAxis(const java::JavaValue& controller, std::int32_t axis,
                       std::optional<std::int32_t> device = std::nullopt);

    // ---- hotkeys ----

    // Evaluates the hotkeys against the controller and focus and queues at
    // most one hotkey event.
    void evaluateHotkeys(const java::JavaValue& controller, const java::JavaValue& focus);
    // The input tick's work: evaluate with the current controller and focus,
    // then deliver the queued events synchronously (poll) or taking turns
    // with other script work (pollCooperative).
    void poll();
    void pollCooperative();
    // Delivers the queued events taking turns with other script work.
    void dispatchCooperative();
    // Empties the physical input and disarms every hotkey (execution
    // became blocked: nothing pressed before counts afterwards).
    void clearPhysicalInput();

    // ---- cursor ----

    // The pointer entered (15), left (16) or otherwise acted on a target
    // (none: empty details). Queues the cursor's string event, also on the
    // target's game object when `toTarget`, and delivers them taking turns.
    void cursorEvent(std::int32_t kind, const std::optional<CursorTarget>& target, bool toTarget);
    const std::optional<CursorTarget>& picked() const { return picked_; }

private:
    bool digitActsAsFunctionKey(int index);
    java::JavaValue staticField(std::string_view className, std::string_view field);

    script::JavaRuntime& runtime_;
    script::GameObjectStore& store_;
    Report report_;
    InputState state_;
    HotkeyTable hotkeys_;
    std::function<bool()> gadgetActive_;
    std::optional<CursorTarget> picked_;
    double viewWidth_ = 0, viewHeight_ = 0;
    std::optional<std::pair<double, double>> lastPointer_;
    std::uint32_t buttons_ = 0;
};

}  // namespace velk::ui

// The scripts' hotkeys: a script Hotkey object watching one axis (a
// controller's virtual axis or a keyboard key), owned by an Osd or global,
// whose handler gets an event when the axis is pressed or released.
//
// The table only decides; input_system.h reads the axes, writes the
// objects' state fields and queues the events.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/script/java/java_value.h"

namespace velk::ui {

namespace hotkey_flag {
inline constexpr std::int32_t kVirtualAxis = 1;   // the current controller's virtual axis
inline constexpr std::int32_t kKeyboardAxis = 2;  // the keyboard's physical axis
}  // namespace hotkey_flag

namespace hotkey_filter {
inline constexpr std::int32_t kPress = 1;
inline constexpr std::int32_t kRelease = 2;
}  // namespace hotkey_filter

struct Hotkey {
    java::JavaValue object;   // the script's Hotkey object
    std::int32_t axis = 0;
    std::int32_t flags = 0;
    java::JavaValue handler;  // the GameRef that receives the event; null: none
    java::JavaValue owner;    // the Osd it belongs to; null: global
    std::int32_t eventFilter = 0;
    bool armed = false;
    bool down = false;

    bool global() const { return owner.isNull(); }
};

// What one evaluation found: the down state of every evaluated hotkey, and
// at most one event to queue.
struct HotkeyEvaluation {
    struct State {
        java::JavaValue object;
        bool down = false;
    };
    std::vector<State> states;
    struct Fired {
        java::JavaValue handler;
        java::JavaValue object;
    };
    std::optional<Fired> fired;
};

class HotkeyTable {
public:
    static constexpr std::size_t kLimit = 512;

    // Adds a hotkey, or replaces the entry of the same object in its place,
    // disarmed. False (nothing changes) when the table is full.
    bool create(Hotkey hotkey);
    void remove(const java::JavaObject* object);
    // Disarms every hotkey: none fires on its next evaluation.
    void disarmAll();
    void clear() { hotkeys_.clear(); }

    // Evaluates, in order of creation, every hotkey that `applies` (its
    // owner is global or the focus): down when `value` exceeds 0.2. An armed
    // hotkey whose down state changed in a direction its filter asks for,
    // and that has a handler, fires, unless another fired before it in this
    // evaluation. Every evaluated hotkey is armed with its new state.
    HotkeyEvaluation evaluate(const std::function<bool(const Hotkey&)>& applies,
                              const std::function<double(const Hotkey&)>& value);

    const std::vector<Hotkey>& hotkeys() const { return hotkeys_; }

private:
    std::vector<Hotkey> hotkeys_;
};

}  // namespace velk::ui

// The physical input the scripts read: the axis table fed by the keyboard
// and the pointer, the typed-key queue and the cheat ring behind it, the
// keys that stand in for camera function keys, and the cursor.
//
// Everything here is plain state changed between ticks; hotkeys, controllers
// and events live in the rooms that read it (hotkey_table.h,
// controller_state.h, input_system.h).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/result.h"

namespace velk::ui {

// Flags of a browser key event, as the page sends them.
namespace key_flag {
inline constexpr std::uint32_t kDown = 1;
inline constexpr std::uint32_t kRepeat = 2;
inline constexpr std::uint32_t kCtrl = 4;
inline constexpr std::uint32_t kMeta = 8;
inline constexpr std::uint32_t kAlt = 16;
inline constexpr std::uint32_t kComposing = 32;
inline constexpr std::uint32_t kFormField = 64;
inline constexpr std::uint32_t kViewFocus = 128;
}  // namespace key_flag

// A keyboard axis counts as pressed above this value (hotkeys use it too).
inline constexpr double kPressThreshold = 0.2;

struct CursorPosition {
    double x = 0;  // -1 (left) .. 1 (right)
    double y = 0;  // -1 (top) .. 1 (bottom)
};

struct WorldPoint {
    double x = 0, y = 0, z = 0;
};

class InputState {
public:
    // Whether Digit1..Digit4 (index 0..3) should also press F1..F4 now.
    using DigitAliasPolicy = std::function<bool(int index)>;

    // ---- the axis table ----

    // The raw value; 0 for every entry never set.
    double axis(std::int32_t device, std::int32_t axis) const;
    // Sets an axis. A keyboard axis that rises from at most 0.2 to above it
    // queues (character << 16) | code as a typed key. A value that is not
    // finite fails "Input axis value must be finite" and changes nothing.
    Result<void> setPhysicalAxis(std::int32_t device, std::int32_t axis, double value, std::int32_t character);
    // Adds to an axis (mouse movement and wheel, read and reset by the camera).
    void addToAxis(std::int32_t device, std::int32_t axis, double delta);
    // The lowest axis of the device whose magnitude exceeds 0.5 (the mouse's
    // movement and wheel excluded); -1 when none.
    std::int32_t activeAxis(std::int32_t device) const;

    // ---- keyboard ----

    // A key of game code `code` went down (an auto-repeat when `repeat`) or up.
    void setKeyboardCode(std::int32_t code, bool down, std::int32_t character, bool repeat);
    // Applies a browser key event (KeyboardEvent.code and .key, key_flag
    // bits). `gadgetActive`: the focused Osd has an active gadget. Answers
    // whether the page must suppress the browser's default action.
    bool browserKey(std::string_view code, std::string_view key, std::uint32_t flags, bool gadgetActive);
    // While disabled (a scene loads) key events are ignored.
    void setDisabled(bool disabled) { disabled_ = disabled; }
    bool disabled() const { return disabled_; }
    // The window lost the focus: every key is released (keyboard axes 0).
    void releaseKeys();
    void setDigitAliasPolicy(DigitAliasPolicy policy) { digitAliases_ = std::move(policy); }

    // ---- typed keys and cheat codes ----

    // Removes and answers the oldest typed-key entry (0 when none); its
    // character, when not 0, goes into the cheat ring.
    std::int32_t lastKey();
    std::size_t typedKeys() const { return typed_.size(); }
    // Tries the codes from the last to the first against the most recent
    // characters of the ring (each code character is one more than its ring
    // entry, modulo 256). The first match clears the most recent ring entry
    // and answers its index; -1 when none matches. A missing code (a null
    // entry of the scripts' array) never matches.
    std::int32_t cheatCheck(std::span<const std::optional<std::u16string>> codes);

    // ---- cursor ----

    // Clamped to -1..1; ignored when not finite.
    void setCursorPosition(double x, double y);
    CursorPosition cursor() const { return cursor_; }
    void setPickedPosition(WorldPoint point) { picked_ = point; }
    WorldPoint pickedPosition() const { return picked_; }

    // Empties the axes, the held keys, the camera key aliases and the
    // typed-key queue (hotkeys are disarmed by their table).
    void clearPhysicalInput();

    // The most typed keys kept when nothing reads them.
    static constexpr std::size_t kTypedKeyLimit = 1024;

private:
    void queueTyped(std::int32_t entry);
    void pressDigitAlias(std::int32_t code, bool down);

    std::map<std::pair<std::int32_t, std::int32_t>, double> axes_;
    std::deque<std::int32_t> typed_;
    std::uint8_t cheatRing_[16] = {};
    std::size_t cheatWrite_ = 0;
    std::map<std::int32_t, std::int32_t> aliases_;  // held digit code -> F key code it presses
    DigitAliasPolicy digitAliases_;
    CursorPosition cursor_;
    WorldPoint picked_;
    bool disabled_ = false;
};

}  // namespace velk::ui

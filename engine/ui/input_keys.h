// The game's keyboard vocabulary: which browser key (KeyboardEvent.code)
// is which game key code (the DirectInput scan codes the scripts compare
// against), the names the scripts show for physical axes, and the character
// a key event types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velk::ui {

// Physical devices of the axis table.
inline constexpr std::int32_t kKeyboardDevice = 0;
inline constexpr std::int32_t kMouseDevice = 1;
// Mouse axes: movement and wheel; buttons start at kMouseFirstButton.
inline constexpr std::int32_t kMouseX = 0;
inline constexpr std::int32_t kMouseY = 1;
inline constexpr std::int32_t kMouseWheel = 2;
inline constexpr std::int32_t kMouseFirstButton = 3;

// Game key codes the engine itself acts on.
namespace game_key {
inline constexpr std::int32_t kEscape = 1;
inline constexpr std::int32_t kDigit1 = 2;
inline constexpr std::int32_t kBackspace = 14;
inline constexpr std::int32_t kEnter = 28;
inline constexpr std::int32_t kF1 = 59;
}  // namespace game_key

// The game code of a browser key code; nothing for keys the game has no code for.
std::optional<std::int32_t> gameKeyCode(std::string_view browserCode);

// The name of a physical axis: key names on the keyboard, "Mouse X" and the
// like on the mouse, "Device {device} Axis {axis}" elsewhere.
std::string axisName(std::int32_t device, std::int32_t axis);

// The character a key event types: 0 while Ctrl, Meta or Alt is held; the
// code point of a one-character key; 8, 13 and 27 for Backspace, Enter and
// Escape; 0 for every other key.
std::int32_t typedCharacter(std::string_view key, bool commandModifier);

}  // namespace velk::ui

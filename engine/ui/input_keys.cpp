/*
 * Maps browser KeyboardEvent.code strings to game scan codes, names keyboard, mouse and other
 * axes, and finds the character a key event types. Letters go through three row strings, where a
 * letter's index plus the row's first code gives its code. Digits 1 to 9 and F1 to F9 are
 * computed. Every other key is looked up in kNamedKeys for browser codes and in the keyName switch
 * for names. Typed characters come from decoding one UTF-8 character by hand.
 */
#include "engine/ui/input_keys.h"

#include <array>
#include <format>
#include <utility>

namespace velk::ui {

namespace {

// Letter rows in scan-code order.
constexpr std::string_view kTopRow = "QWERTYUIOP";     // 16..25
constexpr std::string_view kHomeRow = "ASDFGHJKL";     // 30..38
constexpr std::string_view kBottomRow = "ZXCVBNM";     // 44..50

// Linear table for keys outside the computed ranges. F10 is here because gameKeyCode computes only
// two-character F names: "F10" has three characters, so it reaches this table and gets 68, which
// is 58 + 10. Digit0 is here because the digit rule accepts only '1' to '9'.
constexpr std::array<std::pair<std::string_view, std::int32_t>, 24> kNamedKeys = {{
    {"Escape", 1},        {"Backspace", 14},      {"Tab", 15},          {"Enter", 28},
    {"ControlLeft", 29},  {"ShiftLeft", 42},      {"Comma", 51},        {"Period", 52},
    {"ShiftRight", 54},   {"Space", 57},          {"NumpadSubtract", 74}, {"NumpadAdd", 78},
    {"F11", 87},          {"F12", 88},            {"NumpadEnter", 156}, {"ControlRight", 157},
    {"ArrowUp", 200},     {"PageUp", 201},        {"ArrowLeft", 203},   {"ArrowRight", 205},
    {"ArrowDown", 208},   {"PageDown", 209},      {"Digit0", 11},       {"F10", 68},
}};

// A letter's code within one row is its index plus the row's first code: 'D' is index 2 of the
// home row, so 30 + 2 = 32. Only capital letters match.
std::optional<std::int32_t> rowCode(std::string_view row, char letter, std::int32_t first) {
    const std::size_t at = row.find(letter);
    if (at == std::string_view::npos) return std::nullopt;
    return first + static_cast<std::int32_t>(at);
}

// Names of the keyboard codes that are not letters or function keys.
std::optional<std::string_view> keyName(std::int32_t code) {
    switch (code) {
        case 1: return "Esc";
        case 11: return "0";
        case 12: return "-";
        case 13: return "=";
        case 14: return "Backspace";
        case 15: return "Tab";
        case 26: return "[";
        case 27: return "]";
        case 28: return "Enter";
        case 29: return "Left Ctrl";
        case 39: return ";";
        case 40: return "'";
        case 41: return "`";
        case 42: return "Left Shift";
        case 43: return "\\";
        case 51: return ",";
        case 52: return ".";
        case 53: return "/";
        case 54: return "Right Shift";
        case 55: return "Num *";
        case 56: return "Left Alt";
        case 57: return "Space";
        case 58: return "Caps Lock";
        case 69: return "Num Lock";
        case 70: return "Scroll Lock";
        case 71: return "Num 7";
        case 72: return "Num 8";
        case 73: return "Num 9";
        case 74: return "Num -";
        case 75: return "Num 4";
        case 76: return "Num 5";
        case 77: return "Num 6";
        case 78: return "Num +";
        case 79: return "Num 1";
        case 80: return "Num 2";
        case 81: return "Num 3";
        case 82: return "Num 0";
        case 83: return "Num Del";
        case 87: return "F11";
        case 88: return "F12";
        case 156: return "Num Enter";
        case 157: return "Right Ctrl";
        case 181: return "Num /";
        case 184: return "Right Alt";
        case 197: return "Pause";
        case 199: return "Home";
        case 200: return "Up";
        case 201: return "Page Up";
        case 203: return "Left";
        case 205: return "Right";
        case 207: return "End";
        case 208: return "Down";
        case 209: return "Page Down";
        case 210: return "Insert";
        case 211: return "Delete";
        default: return std::nullopt;
    }
}

std::string keyboardAxisName(std::int32_t code) {
    // Reverses gameKeyCode's ranges. Codes 2 to 10 are the digits 1 to 9 (code 5 gives "4"), the
    // letter rows index the row strings, and 59 to 68 are F1 to F10. Code 11, the 0 digit, comes
    // from keyName.
    if (code >= 2 && code <= 10) return std::to_string(code - 1);
    if (code >= 16 && code <= 25) return std::string(1, kTopRow[code - 16]);
    if (code >= 30 && code <= 38) return std::string(1, kHomeRow[code - 30]);
    if (code >= 44 && code <= 50) return std::string(1, kBottomRow[code - 44]);
    if (code >= 59 && code <= 68) return std::format("F{}", code - 58);
    if (const std::optional<std::string_view> name = keyName(code)) return std::string(*name);
    // A code in no range and absent from keyName still gets a name, for example "Key 100".
    return std::format("Key {}", code);
}

// The code point of a key text that is exactly one character (UTF-8), else nothing.
std::optional<std::int32_t> singleCodePoint(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[0]);
    // The lead byte sets the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
    // four. A continuation byte or any other lead gives 0. The whole text must be exactly that one
    // character, so "ArrowRight" fails.
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || text.size() != length) return std::nullopt;
    // The lead byte's payload bits are kept, then six bits per continuation byte are shifted in.
    // For "é", bytes C3 A9, that gives 0x03 << 6 | 0x29 = 233.
    std::int32_t point = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next >> 6) != 0x2) return std::nullopt;
        point = (point << 6) | (next & 0x3F);
    }
    return point;
}

}  // namespace

std::optional<std::int32_t> gameKeyCode(std::string_view code) {
    // Only "Key" plus one capital letter is accepted. "KeyA" finds 'A' at home-row index 0 and
    // gives 30; "KeyM" is bottom-row index 6 and gives 50.
    if (code.size() == 4 && code.starts_with("Key")) {
        const char letter = code[3];
        if (auto found = rowCode(kTopRow, letter, 16)) return found;
        if (auto found = rowCode(kHomeRow, letter, 30)) return found;
        if (auto found = rowCode(kBottomRow, letter, 44)) return found;
        return std::nullopt;
    }
    // Digit1 to Digit9 give 2 to 10; "Digit2" is '2' - '1' + 2 = 3. The F rule gives "F2" 58 + 2 =
    // 60.
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '1' && code[5] <= '9') return code[5] - '1' + 2;
    if (code.size() == 2 && code[0] == 'F' && code[1] >= '1' && code[1] <= '9') return 58 + (code[1] - '0');
    for (const auto& [name, gameCode] : kNamedKeys) {
        if (name == code) return gameCode;
    }
    return std::nullopt;
}

std::string axisName(std::int32_t device, std::int32_t axis) {
    if (device == kKeyboardDevice) return keyboardAxisName(axis);
    if (device == kMouseDevice) {
        switch (axis) {
            case kMouseX: return "Mouse X";
            case kMouseY: return "Mouse Y";
            case kMouseWheel: return "Mouse Wheel";
            default:
                // Buttons come after the wheel: axis 3 is "Mouse Button 1" and axis 4 is "Mouse
                // Button 2". Negative mouse axes fall through to the device form.
                if (axis > kMouseWheel) return std::format("Mouse Button {}", axis - 2);
                break;
        }
    }
    return std::format("Device {} Axis {}", device, axis);
}

std::int32_t typedCharacter(std::string_view key, bool commandModifier) {
    // A held Ctrl, Meta or Alt takes precedence over every key, so such chords type nothing.
    if (commandModifier) return 0;
    if (key == "Backspace") return 8;
    if (key == "Enter") return 13;
    if (key == "Escape") return 27;
    // Named keys other than the three above are longer than one character, so decoding fails and
    // they type 0.
    return singleCodePoint(key).value_or(0);
}

}  // namespace velk::ui

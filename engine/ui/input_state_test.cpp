/*
 * Checks the key helpers of input_keys.h and InputState through mostly table-driven cases: the
 * mapping from browser code to game code, axis names and typed characters, then InputState's
 * typed-key queue, default suppression, finiteness checks, threshold crossing, activeAxis,
 * cheat-ring matching, cursor clamping, digit aliases, releasing and clearing, and the queue
 * limit. Most cases build a fresh InputState, so no axis, queue or ring carries over between them.
 * The helpers typedAfter and typeIntoRing feed events and then drain the queue through lastKey,
 * which is also what fills the cheat ring.
 */
#include "engine/ui/input_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/ui/input_keys.h"

namespace velk::ui {
namespace {

using namespace key_flag;

// The nullopt rows cover keys the game lacks, malformed names such as "Key", "KeyAA" and "keya",
// out-of-range F keys and numpad digits.
TEST(InputKeys, BrowserCodesMapToGameCodes) {
    struct Case {
        std::string_view code;
        std::optional<std::int32_t> game;
    };
    const Case cases[] = {
        {"Escape", 1},       {"Digit1", 2},       {"Digit9", 10},      {"Digit0", 11},     {"Backspace", 14},
        {"Tab", 15},         {"KeyQ", 16},        {"KeyP", 25},        {"Enter", 28},      {"ControlLeft", 29},
        {"KeyA", 30},        {"KeyL", 38},        {"ShiftLeft", 42},   {"KeyZ", 44},       {"KeyM", 50},
        {"Comma", 51},       {"Period", 52},      {"ShiftRight", 54},  {"Space", 57},      {"F1", 59},
        {"F9", 67},          {"F10", 68},         {"NumpadSubtract", 74}, {"NumpadAdd", 78}, {"F11", 87},
        {"F12", 88},         {"NumpadEnter", 156}, {"ControlRight", 157}, {"ArrowUp", 200}, {"PageUp", 201},
        {"ArrowLeft", 203},  {"ArrowRight", 205}, {"ArrowDown", 208},  {"PageDown", 209},
        // keys the game has no code for
        {"Minus", std::nullopt}, {"Backquote", std::nullopt}, {"AltLeft", std::nullopt}, {"Key", std::nullopt},
        {"KeyAA", std::nullopt}, {"Digit", std::nullopt}, {"F13", std::nullopt}, {"F0", std::nullopt},
        {"Numpad1", std::nullopt}, {"", std::nullopt}, {"keya", std::nullopt},
    };
    // Streaming the code names the failing case.
    for (const Case& c : cases) EXPECT_EQ(gameKeyCode(c.code), c.game) << c.code;
}

TEST(InputKeys, AxisNames) {
    struct Case {
        std::int32_t device, axis;
        std::string_view name;
    };
    // Unknown keyboard codes fall back to "Key N", and other devices or unknown mouse axes fall
    // back to "Device D Axis A".
    const Case cases[] = {
        {0, 1, "Esc"},        {0, 2, "1"},          {0, 10, "9"},          {0, 11, "0"},         {0, 12, "-"},
        {0, 16, "Q"},         {0, 25, "P"},         {0, 29, "Left Ctrl"},  {0, 30, "A"},         {0, 38, "L"},
        {0, 43, "\\"},        {0, 44, "Z"},         {0, 50, "M"},          {0, 59, "F1"},        {0, 68, "F10"},
        {0, 83, "Num Del"},   {0, 84, "Key 84"},    {0, 87, "F11"},        {0, 157, "Right Ctrl"}, {0, 200, "Up"},
        {0, 211, "Delete"},   {0, 212, "Key 212"},  {0, -3, "Key -3"},     {1, 0, "Mouse X"},    {1, 1, "Mouse Y"},
        {1, 2, "Mouse Wheel"}, {1, 3, "Mouse Button 1"}, {1, 5, "Mouse Button 3"}, {1, -1, "Device 1 Axis -1"},
        {2, 0, "Device 2 Axis 0"}, {-1, 4, "Device -1 Axis 4"},
    };
    for (const Case& c : cases) EXPECT_EQ(axisName(c.device, c.axis), c.name) << c.device << "/" << c.axis;
}

TEST(InputKeys, TypedCharacters) {
    struct Case {
        std::string_view key;
        bool modifier;
        std::int32_t character;
    };
    // A modifier gives 0. Backspace, Enter and Escape give 8, 13 and 27, and other names longer
    // than one character give 0. A key holding one encoded character yields its code point, while
    // an incomplete byte sequence yields 0.
    const Case cases[] = {
        {"a", false, 97},   {"A", false, 65},      {"a", true, 0},        {"Backspace", false, 8},
        {"Enter", false, 13}, {"Escape", false, 27}, {"Enter", true, 0},  {"Shift", false, 0},
        {"ArrowUp", false, 0}, {"\xC3\xA9", false, 0xE9}, {"\xE2\x82\xAC", false, 0x20AC}, {"ab", false, 0},
        {"", false, 0},     {"\xC3", false, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(typedCharacter(c.key, c.modifier), c.character) << c.key;
}

// The typed-key queue after a sequence of browser key events.
std::vector<std::int32_t> typedAfter(InputState& input, std::vector<std::tuple<std::string_view, std::string_view, std::uint32_t>> events) {
    // Passes no active gadget and ignores the suppression answer, since only the queue is
    // compared.
    for (const auto& [code, key, flags] : events) input.browserKey(code, key, flags, false);
    std::vector<std::int32_t> typed;
    while (input.typedKeys() > 0) typed.push_back(input.lastKey());
    // The entries in queue order, oldest first.
    return typed;
}

TEST(InputState, KeyEventsQueueTypedKeys) {
    struct Case {
        const char* name;
        std::vector<std::tuple<std::string_view, std::string_view, std::uint32_t>> events;
        std::vector<std::int32_t> typed;
    };
    // Ctrl drops the character, leaving bare code 30, and its repeat queues nothing because the
    // character is 0. The arrow queues 203 with no character. A release between presses lets the
    // second press cross the threshold again.
    const Case cases[] = {
        {"A", {{"KeyA", "a", kDown}}, {(97 << 16) | 30}},
        {"A held repeats", {{"KeyA", "a", kDown}, {"KeyA", "a", kDown | kRepeat}}, {(97 << 16) | 30, (97 << 16) | 30}},
        {"Ctrl+A", {{"KeyA", "a", kDown | kCtrl}}, {30}},
        {"Ctrl+A held does not repeat", {{"KeyA", "a", kDown | kCtrl}, {"KeyA", "a", kDown | kCtrl | kRepeat}}, {30}},
        {"release then press", {{"KeyA", "a", kDown}, {"KeyA", "a", 0}, {"KeyA", "a", kDown}},
         {(97 << 16) | 30, (97 << 16) | 30}},
        {"Enter", {{"Enter", "Enter", kDown}}, {(13 << 16) | 28}},
        {"no game code with a character", {{"Minus", "-", kDown}}, {'-' << 16}},
        {"no game code without a character", {{"AltLeft", "Alt", kDown}}, {}},
        {"form field", {{"KeyA", "a", kDown | kFormField}}, {}},
        {"composing", {{"KeyA", "a", kDown | kComposing}}, {}},
        {"arrow", {{"ArrowLeft", "ArrowLeft", kDown}}, {203}},
    };
    for (const Case& c : cases) {
        // A fresh state per case keeps earlier axes and queue entries out of the comparison.
        InputState input;
        EXPECT_EQ(typedAfter(input, c.events), c.typed) << c.name;
    }
}

TEST(InputState, KeysSetTheirAxisAndAreIgnoredWhileDisabled) {
    InputState input;
    // KeyW is game code 17, so its axis reads 1.
    input.browserKey("KeyW", "w", kDown, false);
    EXPECT_EQ(input.axis(kKeyboardDevice, 17), 1);
    input.setDisabled(true);
    // While disabled, this release is dropped, so W stays held and S never goes down.
    input.browserKey("KeyW", "w", 0, false);
    input.browserKey("KeyS", "s", kDown, false);
    EXPECT_EQ(input.axis(kKeyboardDevice, 17), 1);
    EXPECT_EQ(input.axis(kKeyboardDevice, 31), 0);
    input.setDisabled(false);
    // Once enabled again, the release takes effect.
    input.browserKey("KeyW", "w", 0, false);
    EXPECT_EQ(input.axis(kKeyboardDevice, 17), 0);
}

TEST(InputState, WhichKeysSuppressTheBrowserDefault) {
    struct Case {
        std::string_view code, key;
        std::uint32_t flags;
        bool gadget;
        bool prevent;
    };
    // F5's key name gives no character, so an active gadget does not suppress it. View focus
    // suppresses an arrow even on key up. A form field or composition never suppresses. Minus has
    // no game code but still suppresses with a gadget.
    const Case cases[] = {
        {"KeyA", "a", kDown, true, true},          {"KeyA", "a", kDown, false, false},
        {"KeyA", "a", kDown | kCtrl, true, false}, {"F5", "F5", kDown, true, false},
        {"Space", " ", kDown | kViewFocus, false, true}, {"ArrowUp", "ArrowUp", kDown | kViewFocus, false, true},
        {"ArrowUp", "ArrowUp", kDown, false, false}, {"ArrowUp", "ArrowUp", 0 | kViewFocus, false, true},
        {"KeyA", "a", kDown | kFormField, true, false}, {"KeyA", "a", kDown | kComposing | kViewFocus, true, false},
        {"Minus", "-", kDown, true, true},
    };
    for (const Case& c : cases) {
        InputState input;
        EXPECT_EQ(input.browserKey(c.code, c.key, c.flags, c.gadget), c.prevent) << c.code << " " << c.flags;
    }
}

TEST(InputState, AxisValuesMustBeFinite) {
    InputState input;
    // ASSERT_TRUE relies on Result<void> testing true on success.
    ASSERT_TRUE(input.setPhysicalAxis(kKeyboardDevice, 30, 0.7, 'x'));
    // Each bad value fails with the message and leaves the 0.7 in place, as checked after the
    // loop.
    for (double bad : {NAN, INFINITY, -INFINITY}) {
        Result<void> set = input.setPhysicalAxis(kKeyboardDevice, 30, bad, 0);
        ASSERT_FALSE(set);
        EXPECT_EQ(set.error().message(), "Input axis value must be finite");
    }
    EXPECT_EQ(input.axis(kKeyboardDevice, 30), 0.7);
    // addToAxis drops NaN, so the never-set mouse axis still reads 0.
    input.addToAxis(kMouseDevice, kMouseX, NAN);
    EXPECT_EQ(input.axis(kMouseDevice, kMouseX), 0);
}

TEST(InputState, PressesQueueOnlyWhenCrossingTheThreshold) {
    InputState input;
    // At 0.2 nothing queues, so the following rise to 0.3 is the crossing.
    ASSERT_TRUE(input.setPhysicalAxis(kKeyboardDevice, 30, 0.2, 'a'));  // not above 0.2
    ASSERT_TRUE(input.setPhysicalAxis(kKeyboardDevice, 30, 0.3, 'a'));  // crosses
    ASSERT_TRUE(input.setPhysicalAxis(kKeyboardDevice, 30, 0.9, 'a'));  // still pressed
    // A mouse axis never queues, even with a character.
    ASSERT_TRUE(input.setPhysicalAxis(kMouseDevice, 3, 1, 'a'));       // not the keyboard
    EXPECT_EQ(input.lastKey(), ('a' << 16) | 30);
    // After the one entry the queue is empty and answers 0.
    EXPECT_EQ(input.lastKey(), 0);
}

TEST(InputState, ActiveAxisSkipsMouseMovementAndWheel) {
    InputState input;
    EXPECT_EQ(input.activeAxis(kMouseDevice), -1);
    // Movement of 3 and wheel of -2 exceed 0.5 but are skipped.
    input.addToAxis(kMouseDevice, kMouseX, 3);
    input.addToAxis(kMouseDevice, kMouseWheel, -2);
    EXPECT_EQ(input.activeAxis(kMouseDevice), -1);
    ASSERT_TRUE(input.setPhysicalAxis(kMouseDevice, 5, 1, 0));
    // Exactly 0.5 does not count, so axis 5 is answered.
    ASSERT_TRUE(input.setPhysicalAxis(kMouseDevice, 4, 0.5, 0));  // not above 0.5
    EXPECT_EQ(input.activeAxis(kMouseDevice), 5);
    ASSERT_TRUE(input.setPhysicalAxis(kMouseDevice, 4, -0.6, 0));
    // -0.6 counts by magnitude, and 4 is lower than 5.
    EXPECT_EQ(input.activeAxis(kMouseDevice), 4);
    ASSERT_TRUE(input.setPhysicalAxis(kKeyboardDevice, 31, 1, 0));
    ASSERT_TRUE(input.setPhysicalAxis(kKeyboardDevice, 17, 1, 0));
    // 17 is answered though set after 31, because the map walks keys in order.
    EXPECT_EQ(input.activeAxis(kKeyboardDevice), 17);
    // A device with no entries answers -1.
    EXPECT_EQ(input.activeAxis(7), -1);
}

// Characters typed through the queue into the cheat ring.
void typeIntoRing(InputState& input, std::string_view text) {
    // Each character is pressed and released on code 30: without the release the next press would
    // not cross the threshold and would queue nothing.
    for (char c : text) {
        input.setKeyboardCode(30, true, c, false);
        input.setKeyboardCode(30, false, 0, false);
    }
    // Draining through lastKey writes each character into the ring, and entries here are never 0
    // because they carry code 30.
    while (input.lastKey() != 0) {
    }
}

TEST(InputState, CheatCodesMatchTheRingShiftedByOne) {
    struct Case {
        const char* name;
        std::string typed;
        std::vector<std::optional<std::u16string>> codes;
        std::int32_t index;
    };
    // "abc" against "abc" fails because codes sit one above the ring. With "d" and "cd" both
    // matching, index 1 is tried first. "abcx" has x newest. "bbcd" needs a fourth older entry,
    // which still reads 0. Of 18 characters the ring keeps the last 16, ending in "gh", so "hi"
    // matches.
    const Case cases[] = {
        {"abc against bcd", "abc", {u"bcd"}, 0},
        {"abc against abc", "abc", {u"abc"}, -1},
        {"suffix of a longer ring", "xyzabc", {u"zz", u"bcd"}, 1},
        {"the last code first", "abc", {u"d", u"cd"}, 1},
        {"older characters", "abcx", {u"bcd"}, -1},
        {"nothing typed", "", {u"b"}, -1},
        {"no codes", "abc", {}, -1},
        {"a missing code", "abc", {std::nullopt}, -1},
        {"longer than the ring holds", "abc", {u"bbcd"}, -1},
        {"wrap beyond 16", "0123456789abcdefgh", {u"hi"}, 0},
    };
    for (const Case& c : cases) {
        InputState input;
        typeIntoRing(input, c.typed);
        // The index of the matching code, or -1.
        EXPECT_EQ(input.cheatCheck(c.codes), c.index) << c.name;
    }
}

TEST(InputState, AMatchClearsTheNewestRingEntry) {
    InputState input;
    typeIntoRing(input, "abc");
    const std::vector<std::optional<std::u16string>> codes = {u"bcd"};
    // The match zeroes the newest entry, the 'c', so the same code fails on the next call.
    EXPECT_EQ(input.cheatCheck(codes), 0);
    EXPECT_EQ(input.cheatCheck(codes), -1);
    const std::vector<std::optional<std::u16string>> older = {std::nullopt, u"bc\x01"};  // the cleared entry reads 0, one less than 1
    // The null at index 0 is skipped, and "bc\x01" expects 0, 'b', 'a' from the newest back.
    EXPECT_EQ(input.cheatCheck(older), 1);
}

TEST(InputState, CursorIsClampedAndIgnoresNonFinite) {
    InputState input;
    // x stays 0.25 while y = -3 clamps to -1.
    input.setCursorPosition(0.25, -3);
    EXPECT_EQ(input.cursor().x, 0.25);
    EXPECT_EQ(input.cursor().y, -1);
    // A non-finite value in either coordinate leaves both unchanged.
    input.setCursorPosition(NAN, 0.5);
    input.setCursorPosition(0.5, INFINITY);
    EXPECT_EQ(input.cursor().x, 0.25);
    EXPECT_EQ(input.cursor().y, -1);
}

TEST(InputState, DigitKeysPressFunctionKeysWhileThePolicyAllows) {
    InputState input;
    std::vector<int> asked;
    // Records each index asked and allows only 1, so only Digit2 presses F2.
    input.setDigitAliasPolicy([&](int index) {
        asked.push_back(index);
        return index == 1;
    });
    input.browserKey("Digit2", "2", kDown, false);
    // Digit2's own game code 3 is pressed as well as F2.
    EXPECT_EQ(input.axis(kKeyboardDevice, 3), 1);
    EXPECT_EQ(input.axis(kKeyboardDevice, game_key::kF1 + 1), 1);
    input.browserKey("Digit1", "1", kDown, false);
    // The policy refused index 0, so F1 stays up.
    EXPECT_EQ(input.axis(kKeyboardDevice, game_key::kF1), 0);
    input.browserKey("Digit5", "5", kDown, false);  // not a camera digit: not asked
    input.browserKey("Digit2", "2", 0, false);
    // Releasing Digit2 releases the F key it pressed.
    EXPECT_EQ(input.axis(kKeyboardDevice, game_key::kF1 + 1), 0);
    // Only the two camera digits were asked, and only on their downs.
    EXPECT_EQ(asked, (std::vector<int>{1, 0}));
}

TEST(InputState, ClearingAndLosingFocusReleaseKeys) {
    InputState input;
    // Allows every digit, so Digit1 presses F1.
    input.setDigitAliasPolicy([](int) { return true; });
    input.browserKey("Digit1", "1", kDown, false);
    input.browserKey("KeyA", "a", kDown, false);
    // A mouse button shows that releaseKeys spares the mouse.
    ASSERT_TRUE(input.setPhysicalAxis(kMouseDevice, 3, 1, 0));
    input.releaseKeys();
    EXPECT_EQ(input.axis(kKeyboardDevice, 30), 0);
    EXPECT_EQ(input.axis(kKeyboardDevice, game_key::kF1), 0);
    EXPECT_EQ(input.axis(kMouseDevice, 3), 1);
    // The Digit1 and A presses stay queued, since releaseKeys leaves the queue alone.
    EXPECT_EQ(input.typedKeys(), 2u);
    input.clearPhysicalInput();
    // Clearing empties every axis, the mouse included, and the queue.
    EXPECT_EQ(input.axis(kMouseDevice, 3), 0);
    EXPECT_EQ(input.typedKeys(), 0u);
    // A held key pressed again after clearing types again.
    input.browserKey("KeyA", "a", kDown, false);
    // With the entry gone, the axis rises from 0 again and queues.
    EXPECT_EQ(input.lastKey(), ('a' << 16) | 30);
}

TEST(InputState, TypedKeysKeepTheNewestWhenNobodyReads) {
    InputState input;
    // Every Minus down queues '-' << 16, because without a game code there is no threshold: 1029
    // entries before A.
    for (std::size_t i = 0; i < InputState::kTypedKeyLimit + 5; ++i) input.browserKey("Minus", "-", kDown, false);
    input.browserKey("KeyA", "a", kDown, false);
    // The 6 oldest were dropped, keeping the count at the limit.
    EXPECT_EQ(input.typedKeys(), InputState::kTypedKeyLimit);
    std::int32_t last = 0;
    while (input.typedKeys() > 0) last = input.lastKey();
    // The newest entry, A, survives at the end.
    EXPECT_EQ(last, ('a' << 16) | 30);
}

}  // namespace
}  // namespace velk::ui

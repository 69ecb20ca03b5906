/*
 * Keeps the engine's raw input state: an ordered map from (device, axis) to a value, a bounded
 * queue of typed-key entries that pack a character above bit 16 and a game key code below it, a
 * 16-byte ring of recently read characters, the held digit-to-F-key aliases, and the cursor. A
 * browser key event goes through browserKey, which maps the browser code to a game code and calls
 * setKeyboardCode. That sets the axis through setPhysicalAxis, which queues a typed entry on a
 * press, and then applies the digit alias. lastKey drains the queue into the ring that cheatCheck
 * reads. releaseKeys and clearPhysicalInput reset parts of this state.
 */
#include "engine/ui/input_state.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/input_keys.h"

namespace velk::ui {

namespace {

// By default the browser scrolls the page on these keys, so browserKey asks for them to be
// suppressed while the view has the focus.
bool isArrowOrSpace(std::string_view code) {
    return code == "ArrowUp" || code == "ArrowDown" || code == "ArrowLeft" || code == "ArrowRight" || code == "Space";
}

}  // namespace

double InputState::axis(std::int32_t device, std::int32_t axis) const {
    const auto found = axes_.find({device, axis});
    // find, not operator[], so reading a key that was never set inserts nothing and answers 0.
    return found == axes_.end() ? 0 : found->second;
}

Result<void> InputState::setPhysicalAxis(std::int32_t device, std::int32_t axis, double value, std::int32_t character) {
    if (!std::isfinite(value)) return fail("Input axis value must be finite");
    // operator[] inserts a 0 entry first, so a key set for the first time rises from 0.
    double& entry = axes_[{device, axis}];
    const double previous = entry;
    entry = value;
    // Only a rise from at most 0.2 to above it queues: 0.2 to 0.3 queues, while 0.3 to 0.9 and 0
    // to 0.2 do not.
    if (device == kKeyboardDevice && previous <= kPressThreshold && value > kPressThreshold) {
        // 'a' (97) on code 30 queues 97 << 16 | 30 = 6357022.
        queueTyped((character << 16) | axis);
    }
    return {};
}

void InputState::addToAxis(std::int32_t device, std::int32_t axis, double delta) {
    // Unlike setPhysicalAxis, a non-finite delta is dropped silently.
    if (!std::isfinite(delta)) return;
    axes_[{device, axis}] += delta;
}

std::int32_t InputState::activeAxis(std::int32_t device) const {
    for (const auto& [key, value] : axes_) {
        if (key.first != device) continue;
        // Movement and wheel accumulate deltas, so their size says nothing about a press.
        if (device == kMouseDevice && key.second >= kMouseX && key.second <= kMouseWheel) continue;
        if (std::fabs(value) > 0.5) return key.second;  // the map is ordered: the first is the lowest
    }
    return -1;
}

void InputState::setKeyboardCode(std::int32_t code, bool down, std::int32_t character, bool repeat) {
    // Read before setPhysicalAxis overwrites it, so an auto-repeat can tell that the key was
    // already held.
    const double previous = axis(kKeyboardDevice, code);
    (void)setPhysicalAxis(kKeyboardDevice, code, down ? 1 : 0, character);
    // A held key's auto-repeat types again when it types a character at all.
    if (down && repeat && previous > kPressThreshold && character != 0) queueTyped((character << 16) | code);
    // F1..F4 follow the digit's own down and up, after its axis is set.
    pressDigitAlias(code, down);
}

bool InputState::browserKey(std::string_view code, std::string_view key, std::uint32_t flags, bool gadgetActive) {
    using namespace key_flag;
    // Such an event changes no state and never asks for suppression.
    if (disabled_ || (flags & kFormField) || (flags & kComposing)) return false;
    const bool down = flags & kDown;
    const bool repeat = flags & kRepeat;
    // With Ctrl, Meta or Alt the character is 0, so Ctrl+A queues only code 30.
    const std::int32_t character = typedCharacter(key, flags & (kCtrl | kMeta | kAlt));
    // Examples: 'a' with an active gadget suppresses, and an arrow key with view focus suppresses
    // even on key up.
    const bool prevent = (character != 0 && gadgetActive) || ((flags & kViewFocus) && isArrowOrSpace(code));
    if (const std::optional<std::int32_t> gameCode = gameKeyCode(code)) {
        setKeyboardCode(*gameCode, down, character, repeat);
    } else if (down && character != 0) {
        // A key with no game code still types: '-' queues '-' << 16 with code 0, on every down
        // because there is no axis threshold.
        queueTyped(character << 16);
    }
    return prevent;
}

void InputState::releaseKeys() {
    // Entries stay in the map at 0, and mouse buttons are untouched.
    for (auto& [key, value] : axes_) {
        if (key.first == kKeyboardDevice) value = 0;
    }
    // The aliased F keys are keyboard axes already zeroed above.
    aliases_.clear();
}

void InputState::pressDigitAlias(std::int32_t code, bool down) {
    // Digit1..Digit4 give index 0..3, and every other code returns.
    const std::int32_t index = code - game_key::kDigit1;
    if (index < 0 || index > 3) return;
    if (down) {
        // The policy is asked only on a new down: not for a digit already aliased, and not when no
        // policy is set.
        if (aliases_.contains(code) || !digitAliases_ || !digitAliases_(index)) return;
        const std::int32_t functionKey = game_key::kF1 + index;
        aliases_[code] = functionKey;
        // Written directly rather than through setPhysicalAxis, so the F key queues no typed
        // entry.
        axes_[{kKeyboardDevice, functionKey}] = 1;
        return;
    }
    const auto held = aliases_.find(code);
    if (held == aliases_.end()) return;
    // Releases only the F key this digit pressed.
    axes_[{kKeyboardDevice, held->second}] = 0;
    aliases_.erase(held);
}

void InputState::queueTyped(std::int32_t entry) {
    // When full, the oldest entry is dropped, so the newest 1024 survive.
    if (typed_.size() >= kTypedKeyLimit) typed_.pop_front();
    typed_.push_back(entry);
}

std::int32_t InputState::lastKey() {
    if (typed_.empty()) return 0;
    const std::int32_t entry = typed_.front();
    typed_.pop_front();
    const std::int32_t character = entry >> 16;
    if (character != 0) {
        // Only the low byte is kept, and cheatWrite_ is the next slot to overwrite.
        cheatRing_[cheatWrite_] = static_cast<std::uint8_t>(character & 0xFF);
        cheatWrite_ = (cheatWrite_ + 1) % 16;
    }
    return entry;
}

std::int32_t InputState::cheatCheck(std::span<const std::optional<std::u16string>> codes) {
    // The slot before the write index, with +15 avoiding unsigned underflow when cheatWrite_ is 0.
    const std::size_t newest = (cheatWrite_ + 15) % 16;
    // Runs from the last index down, so a later code wins over an earlier one.
    for (std::size_t i = codes.size(); i-- > 0;) {
        if (!codes[i]) continue;
        const std::u16string& code = *codes[i];
        bool matches = true;
        for (std::size_t d = 0; d < code.size() && matches; ++d) {
            // The code is walked from its end, each character less one, mod 256. Typed "abc"
            // against "bcd": 'd'-1 = 'c' is the newest, then 'b', then 'a'.
            const std::uint8_t expected = static_cast<std::uint8_t>((code[code.size() - 1 - d] - 1) & 0xFF);
            // Steps backward from the newest slot, and d % 16 keeps the index inside the ring.
            matches = cheatRing_[(newest + 16 - d % 16) % 16] == expected;
        }
        if (matches) {
            // Zeroing the newest entry stops the same typed sequence from matching again on the
            // next check.
            cheatRing_[newest] = 0;
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

void InputState::setCursorPosition(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    // y = -3 becomes -1.
    cursor_ = CursorPosition{std::clamp(x, -1.0, 1.0), std::clamp(y, -1.0, 1.0)};
}

void InputState::clearPhysicalInput() {
    // The cursor, picked point, disabled flag, cheat ring and alias policy are kept.
    axes_.clear();
    aliases_.clear();
    typed_.clear();
}

}  // namespace velk::ui

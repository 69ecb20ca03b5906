/*
 * Keeps hotkeys in a vector in creation order, each one identified by the pointer of its script
 * object. create, remove and disarmAll edit the table. evaluate walks a copy, calls the caller's
 * applies and value callbacks for each hotkey, reports every evaluated state and at most one
 * event, and writes the armed and down flags back to the live entries by identity.
 */
#include "engine/ui/hotkey_table.h"

#include <algorithm>

#include "engine/ui/input_state.h"

namespace velk::ui {

bool HotkeyTable::create(Hotkey hotkey) {
    // Clearing the incoming state means a new or replacing hotkey cannot fire until an evaluation
    // has armed it with a real state.
    hotkey.armed = false;
    hotkey.down = false;
    const java::JavaObject* identity = hotkey.object.object();
    // Replacement is checked before the limit, so an existing object can still be replaced when
    // the table is full.
    for (Hotkey& existing : hotkeys_) {
        if (existing.object.object() == identity) {
            existing = std::move(hotkey);
            return true;
        }
    }
    if (hotkeys_.size() >= kLimit) return false;
    hotkeys_.push_back(std::move(hotkey));
    return true;
}

void HotkeyTable::remove(const java::JavaObject* object) {
    std::erase_if(hotkeys_, [object](const Hotkey& hotkey) { return hotkey.object.object() == object; });
}

void HotkeyTable::disarmAll() {
    for (Hotkey& hotkey : hotkeys_) hotkey.armed = false;
}

HotkeyEvaluation HotkeyTable::evaluate(const std::function<bool(const Hotkey&)>& applies,
                                       const std::function<double(const Hotkey&)>& value) {
    HotkeyEvaluation evaluation;
    // The readers may run script code; a copy keeps the walk valid whatever they do.
    const std::vector<Hotkey> walk = hotkeys_;
    for (const Hotkey& hotkey : walk) {
        if (!applies(hotkey)) continue;
        // The comparison is strict, so a value equal to kPressThreshold counts as up.
        const bool down = value(hotkey) > kPressThreshold;
        evaluation.states.push_back({hotkey.object, down});
        const std::int32_t change = down ? hotkey_filter::kPress : hotkey_filter::kRelease;
        // Every condition must hold. Once one hotkey has fired, later hotkeys that changed are
        // still re-armed with their new state below, so their changes produce no event.
        if (hotkey.armed && hotkey.down != down && (hotkey.eventFilter & change) && !hotkey.handler.isNull() &&
            !evaluation.fired) {
            evaluation.fired = HotkeyEvaluation::Fired{hotkey.handler, hotkey.object};
        }
        // The entry is found again by identity because the callbacks may have removed or replaced
        // it. A removed entry is skipped, and a replacement gets the armed state and the state
        // just read.
        const auto live = std::find_if(hotkeys_.begin(), hotkeys_.end(), [&](const Hotkey& entry) {
            return entry.object.object() == hotkey.object.object();
        });
        if (live != hotkeys_.end()) {
            live->armed = true;
            live->down = down;
        }
    }
    return evaluation;
}

}  // namespace velk::ui

/*
 * Holds one controller's bindings in a vector in the order they were added, and its per-axis
 * settings in a map whose entries are created on first access. add, remove and bindsKey edit or
 * search the bindings. value combines the bindings of one virtual axis through a PhysicalReader
 * supplied by the caller, so this state never stores input readings itself. reset empties both
 * containers.
 */
#include "engine/ui/controller_state.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/input_keys.h"

namespace velk::ui {

void ControllerState::reset() {
    bindings_.clear();
    properties_.clear();
}

std::int32_t ControllerState::add(const ControllerBinding& binding) {
    // The sign check runs before the limit check, so an invalid binding gets -1 even when the
    // table is full.
    if (binding.device < 0 || binding.physicalAxis < 0) return -1;
    // A successful add returns 1 to 152, so it can never be mistaken for the -1 or 0 failure
    // codes.
    if (bindings_.size() >= kBindingLimit) return 0;
    bindings_.push_back(binding);
    return static_cast<std::int32_t>(bindings_.size());
}

// add does not reject duplicates, so several identical bindings can exist; each call erases only
// the first of them, and nothing happens when none match.
void ControllerState::remove(std::int32_t virtualAxis, std::int32_t device, std::int32_t physicalAxis) {
    const auto found = std::find_if(bindings_.begin(), bindings_.end(), [&](const ControllerBinding& binding) {
        return binding.virtualAxis == virtualAxis && binding.device == device && binding.physicalAxis == physicalAxis;
    });
    if (found != bindings_.end()) bindings_.erase(found);
}

bool ControllerState::bindsKey(std::int32_t code) const {
    return std::any_of(bindings_.begin(), bindings_.end(), [code](const ControllerBinding& binding) {
        return binding.device == kKeyboardDevice && binding.physicalAxis == code;
    });
}

double ControllerState::value(std::int32_t virtualAxis, const PhysicalReader& physical,
                              std::optional<std::int32_t> device) const {
    // find does not insert an entry, which keeps this const. A force of exactly 0 means no force;
    // no other property changes the result.
    if (const auto found = properties_.find(virtualAxis); found != properties_.end() && found->second.force != 0) {
        return found->second.force;
    }
    double sum = 0;
    for (const ControllerBinding& binding : bindings_) {
        if (binding.virtualAxis != virtualAxis || (device && binding.device != *device)) continue;
        // A reversed range also works, because t is computed before clamping. For example, fromMin
        // -1, fromMax 1, toMin -2, toMax 2 and a raw value of 0.5 give t 0.75 and a mapped value
        // of 1.
        const double range = binding.fromMax - binding.fromMin;
        const double raw = physical(binding.device, binding.physicalAxis);
        if (range == 0 || !std::isfinite(range) || !std::isfinite(raw)) continue;
        const double t = std::clamp((raw - binding.fromMin) / range, 0.0, 1.0);
        const double mapped = binding.toMin + t * (binding.toMax - binding.toMin);
        if (std::isfinite(mapped)) sum += mapped;
    }
    return sum;
}

}  // namespace velk::ui

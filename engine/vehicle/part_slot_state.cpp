/*
 * Finds a CFG slot by id: among repeated ids, the first with attach or compatible entries wins,
 * else the first match; null without a CFG.
 */
#include "engine/vehicle/part_slot_state.h"

namespace velk::vehicle {

const SlotConfig* PartSlotState::slot(std::uint32_t id) const {
    if (!config) return nullptr;
    const SlotConfig* first = nullptr;
    for (const SlotConfig& candidate : config->slots) {
        if (candidate.id != id) continue;
        if (!candidate.attach.empty() || !candidate.compatible.empty()) return &candidate;
        if (!first) first = &candidate;
    }
    return first;
}

}  // namespace velk::vehicle

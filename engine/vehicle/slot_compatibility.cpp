#include "engine/vehicle/slot_compatibility.h"

#include <deque>
#include <format>

namespace velk::vehicle {

std::string slotKey(const PartKey& part, std::uint32_t slot) { return std::format("{}:{}:{}", part.pack, part.id, slot); }

Result<std::optional<std::string>> SlotCompatibility::entryKey(const PartDefinition& owner, const SlotLink& link) {
    auto key = definitions_->keyOf(owner.key.pack, link.resource);
    if (!key) {
        if (key.error().isPending()) return fail(key.error());
        return std::optional<std::string>();  // an entry naming nothing matches nothing
    }
    return std::optional<std::string>(slotKey(*key, link.slot));
}

Result<const std::set<std::string>*> SlotCompatibility::slotAliases(const PartDefinition& definition,
                                                                    const SlotConfig& slot) {
    const std::string own = slotKey(definition.key, slot.id);
    if (const auto cached = aliases_.find(own); cached != aliases_.end()) return &cached->second;

    struct Queued {
        DefinitionRef holder;  // keeps the definition alive while its slot waits
        const PartDefinition* definition;
        const SlotConfig* slot;
    };
    std::set<std::string> keys;
    std::deque<Queued> queue = {{nullptr, &definition, &slot}};
    while (!queue.empty()) {
        const Queued at = queue.front();
        queue.pop_front();
        // 1. Each slot once; the set is bounded.
        if (!keys.insert(slotKey(at.definition->key, at.slot->id)).second) continue;
        if (keys.size() > kMaxSlotAliases) return fail("Slot compatibility expansion limit");
        // 2. Its compatible entries: a part's slot is followed, anything else is a key of its own.
        for (const SlotLink& link : at.slot->compatible) {
            auto key = definitions_->keyOf(at.definition->key.pack, link.resource);
            if (!key) {
                if (key.error().isPending()) return fail(key.error());
                continue;
            }
            const std::string entry = slotKey(*key, link.slot);
            if (keys.contains(entry)) continue;
            if (!TRY(definitions_->hasCfg(key->pack, key->id))) {
                keys.insert(entry);
                if (keys.size() > kMaxSlotAliases) return fail("Slot compatibility expansion limit");
                continue;
            }
            DefinitionRef other = TRY(definitions_->definition(*key));
            if (const SlotConfig* next = other->slot(link.slot)) {
                queue.push_back({other, other.get(), next});
            } else {
                keys.insert(entry);
                if (keys.size() > kMaxSlotAliases) return fail("Slot compatibility expansion limit");
            }
        }
    }
    return &aliases_.emplace(own, std::move(keys)).first->second;
}

Result<bool> SlotCompatibility::pointsTo(const PartDefinition& a, const SlotConfig& slotA, const PartDefinition& b,
                                         const SlotConfig& slotB) {
    if (slotA.attach.empty()) return false;
    const std::set<std::string>* aliases = TRY(slotAliases(b, slotB));
    for (const SlotLink& link : slotA.attach) {
        const auto key = TRY(entryKey(a, link));
        if (key && aliases->contains(*key)) return true;
    }
    return false;
}

Result<bool> SlotCompatibility::compatibleSlots(const PartDefinition& a, const SlotConfig& slotA,
                                                const PartDefinition& b, const SlotConfig& slotB) {
    if (TRY(pointsTo(a, slotA, b, slotB))) return true;
    return pointsTo(b, slotB, a, slotA);
}

}  // namespace velk::vehicle

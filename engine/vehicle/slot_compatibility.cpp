/*
 * Decides which part slots fit each other by turning slot keys into small interned numbers. facts
 * builds each slot's sorted alias set through the breadth-first expand, plus the keys its attach
 * entries name, once per definition and slot address, and holds the definition so that address
 * stays valid. slotAliases spells the numbers back into text. pointsTo, compatibleSlots and fits
 * binary-search one slot's attach keys in the other slot's aliases, which is why the aliases are
 * kept sorted.
 */
#include "engine/vehicle/slot_compatibility.h"

#include <algorithm>
#include <deque>
#include <format>

namespace velk::vehicle {

std::string slotKey(const PartKey& part, std::uint32_t slot) { return std::format("{}:{}:{}", part.pack, part.id, slot); }

// Packs get their own index first, so a key is three numbers. A new key's id is keys_.size() at
// insertion, and the push_back right after keeps keys_[id] naming that key.
std::uint32_t SlotCompatibility::intern(const PartKey& part, std::uint32_t slot) {
    auto pack = packIds_.find(part.pack);
    if (pack == packIds_.end()) {
        pack = packIds_.emplace(part.pack, static_cast<std::uint32_t>(packs_.size())).first;
        packs_.push_back(part.pack);
    }
    const KeyParts key{pack->second, part.id, slot};
    const auto [at, added] = keyIds_.emplace(key, static_cast<std::uint32_t>(keys_.size()));
    if (added) keys_.push_back(key);
    return at->second;
}

Result<std::vector<std::uint32_t>> SlotCompatibility::expand(const PartDefinition& definition,
                                                            const SlotConfig& slot) {
    struct Queued {
        DefinitionRef holder;  // keeps a definition alive while its slot waits
        const PartDefinition* definition;
        const SlotConfig* slot;
    };
    // The keys met so far, as interned numbers; at most kMaxSlotAliases of them.
    std::vector<std::uint32_t> keys;
    const auto contains = [&keys](std::uint32_t key) { return std::ranges::find(keys, key) != keys.end(); };
    // Returns false for a key already held and true for a new one. The size check comes after the
    // push, so the 257th distinct key is the one that fails.
    const auto add = [&keys, &contains](std::uint32_t key) -> Result<bool> {
        if (contains(key)) return false;
        keys.push_back(key);
        if (keys.size() > kMaxSlotAliases) return fail("Slot compatibility expansion limit");
        return true;
    };
    // The starting definition belongs to the caller, so its entry needs no holder.
    std::deque<Queued> queue = {{nullptr, &definition, &slot}};
    while (!queue.empty()) {
        const Queued at = queue.front();
        queue.pop_front();
        // 1. Each slot once; the set is bounded.
        if (!TRY(add(intern(at.definition->key, at.slot->id)))) continue;
        // 2. Its compatible entries: a part's slot is followed, anything else is a key of its own.
        for (const SlotLink& link : at.slot->compatible) {
            auto key = definitions_->keyOf(at.definition->key.pack, link.resource);
            if (!key) {
                // Only a pending error stops the expansion; any other lookup failure just drops
                // the entry.
                if (key.error().isPending()) return fail(key.error());
                continue;  // an entry naming nothing adds nothing
            }
            const std::uint32_t entry = intern(*key, link.slot);
            // Keys already met are skipped, so a cycle such as A→B→A cannot queue slots forever.
            if (contains(entry)) continue;
            // A resource with no part cfg, or a part without that slot, becomes a leaf key. A real
            // slot is queued instead and gets added by step 1 on its own turn.
            if (!TRY(definitions_->hasCfg(key->pack, key->id))) {
                TRY(add(entry));
                continue;
            }
            DefinitionRef other = TRY(definitions_->definition(*key));
            if (const SlotConfig* next = other->slot(link.slot)) {
                queue.push_back({other, other.get(), next});
            } else {
                TRY(add(entry));
            }
        }
    }
    // Sorted so pointsTo and fits can binary_search the alias set.
    std::ranges::sort(keys);
    return keys;
}

Result<const SlotCompatibility::SlotFacts*> SlotCompatibility::facts(const PartDefinition& definition,
                                                                    const SlotConfig& slot) {
    const SlotId id{&definition, &slot};
    // Any failure below returns before emplace, so nothing partial is cached and a later call
    // works the facts out again.
    if (const auto known = facts_.find(id); known != facts_.end()) return &known->second;
    SlotFacts facts;
    facts.aliases = TRY(expand(definition, slot));
    for (const SlotLink& link : slot.attach) {
        auto key = definitions_->keyOf(definition.key.pack, link.resource);
        if (!key) {
            if (key.error().isPending()) return fail(key.error());
            continue;  // an entry naming nothing matches nothing
        }
        facts.attach.push_back(intern(*key, link.slot));
    }
    // Keep the definition alive as long as its address is a key here
    // (definitions are always shared: see DefinitionRef).
    DefinitionRef held = definition.weak_from_this().lock();
    if (!held) return fail("Part definition is not shared");
    holders_.push_back(std::move(held));
    return &facts_.emplace(id, std::move(facts)).first->second;
}

Result<std::set<std::string>> SlotCompatibility::slotAliases(const PartDefinition& definition,
                                                             const SlotConfig& slot) {
    const SlotFacts* known = TRY(facts(definition, slot));
    std::set<std::string> keys;
    for (std::uint32_t id : known->aliases) {
        const KeyParts& parts = keys_[id];
        keys.insert(slotKey(PartKey{packs_[parts.pack], parts.resource}, parts.slot));
    }
    return keys;
}

Result<bool> SlotCompatibility::pointsTo(const PartDefinition& a, const SlotConfig& slotA, const PartDefinition& b,
                                         const SlotConfig& slotB) {
    // With no attach entries nothing can match, so neither slot's facts are built.
    if (slotA.attach.empty()) return false;
    const SlotFacts* from = TRY(facts(a, slotA));
    const SlotFacts* to = TRY(facts(b, slotB));
    return std::ranges::any_of(from->attach, [to](std::uint32_t key) {
        return std::ranges::binary_search(to->aliases, key);
    });
}

// Applies the same test as compatibleSlots to facts already in hand, so it cannot fail or fill the
// cache.
bool SlotCompatibility::fits(const SlotFacts& a, const SlotFacts& b) {
    const auto pointsTo = [](const SlotFacts& from, const SlotFacts& to) {
        return std::ranges::any_of(from.attach, [&to](std::uint32_t key) {
            return std::ranges::binary_search(to.aliases, key);
        });
    };
    return pointsTo(a, b) || pointsTo(b, a);
}

Result<bool> SlotCompatibility::compatibleSlots(const PartDefinition& a, const SlotConfig& slotA,
                                                const PartDefinition& b, const SlotConfig& slotB) {
    if (TRY(pointsTo(a, slotA, b, slotB))) return true;
    // An error in the first direction returns at once; otherwise the second direction's result,
    // error included, is the answer.
    return pointsTo(b, slotB, a, slotA);
}

}  // namespace velk::vehicle

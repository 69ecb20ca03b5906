// Which slots fit which: a slot's alias set is every slot key
// ("{pack}:{resource}:{slot}") reachable from it through `compatible`
// entries; slot A points to slot B when one of A's `attach` entries names a
// key in B's alias set, and two slots fit when either points to the other.
//
// Attachment searches ask this for every free slot of a car against every
// slot of a part, so each slot's alias set and attach keys are worked out
// once and kept as numbers (keys interned), per cached definition.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/result.h"
#include "engine/vehicle/part_definition.h"

namespace velk::vehicle {

// Past this many keys an expansion fails with "Slot compatibility expansion limit".
inline constexpr std::size_t kMaxSlotAliases = 256;

std::string slotKey(const PartKey& part, std::uint32_t slot);

class SlotCompatibility {
public:
    explicit SlotCompatibility(PartDefinitions& definitions) : definitions_(&definitions) {}

    // The keys equivalent to the slot: a breadth-first expansion that ends at
    // keys already seen, so cycles terminate.
    Result<std::set<std::string>> slotAliases(const PartDefinition& definition, const SlotConfig& slot);
    // Whether one of slotA's `attach` entries names a key in slotB's alias set.
    Result<bool> pointsTo(const PartDefinition& a, const SlotConfig& slotA, const PartDefinition& b,
                          const SlotConfig& slotB);
    // pointsTo either way.
    Result<bool> compatibleSlots(const PartDefinition& a, const SlotConfig& slotA, const PartDefinition& b,
                                 const SlotConfig& slotB);

    // What one slot of one definition is known by, as interned keys.
    struct SlotFacts {
        std::vector<std::uint32_t> aliases;  // sorted
        std::vector<std::uint32_t> attach;   // the keys its attach entries name
    };
    // The slot's facts, worked out once per definition and slot; attachment
    // searches take them once per slot and compare with `fits`.
    Result<const SlotFacts*> facts(const PartDefinition& definition, const SlotConfig& slot);
    // compatibleSlots over facts at hand.
    static bool fits(const SlotFacts& a, const SlotFacts& b);

private:
    struct SlotId {
        const PartDefinition* definition;
        const SlotConfig* slot;
        friend bool operator==(const SlotId&, const SlotId&) = default;
    };
    struct SlotIdHash {
        std::size_t operator()(const SlotId& id) const {
            return std::hash<const void*>()(id.definition) * 31 + std::hash<const void*>()(id.slot);
        }
    };

    // A slot key as numbers: the pack's interned index, the resource and the slot.
    struct KeyParts {
        std::uint32_t pack = 0;
        std::uint32_t resource = 0;
        std::uint32_t slot = 0;
        friend bool operator==(const KeyParts&, const KeyParts&) = default;
    };
    struct KeyPartsHash {
        std::size_t operator()(const KeyParts& key) const {
            return (std::size_t{key.pack} * 0x9E3779B1u + key.resource) * 0x85EBCA77u + key.slot;
        }
    };

    Result<std::vector<std::uint32_t>> expand(const PartDefinition& definition, const SlotConfig& slot);
    // The key's number; no text is made for it (slotAliases spells keys out).
    std::uint32_t intern(const PartKey& part, std::uint32_t slot);

    PartDefinitions* definitions_;
    std::map<std::string, std::uint32_t, std::less<>> packIds_;
    std::vector<std::string> packs_;  // by interned pack index
    std::unordered_map<KeyParts, std::uint32_t, KeyPartsHash> keyIds_;
    std::vector<KeyParts> keys_;  // by interned id
    // Per slot of a definition, by address: the definition is held below, so
    // its address is never reused while the facts are kept.
    std::unordered_map<SlotId, SlotFacts, SlotIdHash> facts_;
    std::vector<DefinitionRef> holders_;  // definitions whose slots are in facts_, kept alive
};

}  // namespace velk::vehicle

// Which slots fit which: a slot's alias set is every slot key
// ("{pack}:{resource}:{slot}") reachable from it through `compatible`
// entries; slot A points to slot B when one of A's `attach` entries names a
// key in B's alias set, and two slots fit when either points to the other.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "engine/base/result.h"
#include "engine/vehicle/part_definition.h"

namespace velk::vehicle {

// Past this many keys an expansion fails with "Slot compatibility expansion limit".
inline constexpr std::size_t kMaxSlotAliases = 256;

std::string slotKey(const PartKey& part, std::uint32_t slot);

class SlotCompatibility {
public:
    explicit SlotCompatibility(PartDefinitions& definitions) : definitions_(&definitions) {}

    // The keys equivalent to the slot (cached per slot key); a breadth-first
    // expansion that ends at keys already seen, so cycles terminate.
    Result<const std::set<std::string>*> slotAliases(const PartDefinition& definition, const SlotConfig& slot);
    // Whether one of slotA's `attach` entries names a key in slotB's alias set.
    Result<bool> pointsTo(const PartDefinition& a, const SlotConfig& slotA, const PartDefinition& b,
                          const SlotConfig& slotB);
    // pointsTo either way.
    Result<bool> compatibleSlots(const PartDefinition& a, const SlotConfig& slotA, const PartDefinition& b,
                                 const SlotConfig& slotB);

private:
    // The key an {resource, slot} entry of a slot names, its resource resolved in the slot's pack.
    Result<std::optional<std::string>> entryKey(const PartDefinition& owner, const SlotLink& link);

    PartDefinitions* definitions_;
    std::map<std::string, std::set<std::string>, std::less<>> aliases_;
};

}  // namespace velk::vehicle

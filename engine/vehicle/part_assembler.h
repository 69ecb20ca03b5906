// Builds a car's native assembly: its definitions, which slots fit, where a
// part can go, and the stock car from the CFG's stock part lists (each part
// installed adds its own stock parts).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/result.h"
#include "engine/data/resource_store.h"
#include "engine/vehicle/part_definition.h"
#include "engine/vehicle/part_files.h"
#include "engine/vehicle/part_world.h"
#include "engine/vehicle/slot_compatibility.h"

namespace velk::vehicle {

// Past this many stock parts pending and installed, stock assembly fails
// with "Stock expansion limit".
inline constexpr std::size_t kMaxStockParts = 1000;

struct StockOptions {
    bool mechanical = false;
    // Where the suspension mounts sit relative to the wheel centres: up by
    // this much, and along x per wheel (inboard at the front, outboard at the rear).
    double suspensionMountOffsetY = 0.14;
    std::array<double, 4> suspensionMountOffsets = {0.055, -0.055, -0.075, 0.075};
};

// A free slot pair where a definition fits.
struct Attachment {
    VehiclePart* parent = nullptr;
    std::uint32_t parentSlot = 0;
    std::uint32_t ownSlot = 0;
};

struct StockAssembly {
    std::unique_ptr<PartWorld> world;
    VehiclePart* root = nullptr;
    std::vector<std::string> warnings;
};

class PartAssembler {
public:
    // The store and the files outlive the assembler.
    PartAssembler(ResourceStore& store, PartFiles& files) : definitions_(store, files), slots_(definitions_) {}

    PartDefinitions& definitions() { return definitions_; }
    SlotCompatibility& slots() { return slots_; }

    // The first free slot of the world's parts (part order, slot order) that
    // fits one of the definition's slots (slot order), or nothing.
    Result<std::optional<Attachment>> attachment(const PartWorld& world, const PartDefinition& definition);

    // The stock car of the resource: its root, then every stock part where
    // it fits. Parts that fit nowhere become warnings ("Uninstalled stockpart
    // {key} ({alias}): compatible slot not resolved"); a failure disposes the
    // world and passes on.
    Result<StockAssembly> stock(std::string_view pack, std::uint32_t id, const StockOptions& options = {});

private:
    Result<void> assembleStock(PartWorld& world, VehiclePart& root, const StockOptions& options,
                               std::vector<std::string>& warnings);
    Result<void> loadStockDefinitions(const DefinitionRef& root);
    // Appends the definitions of a part's stock list.
    Result<void> queueStock(const PartDefinition& owner, std::vector<DefinitionRef>& pending);

    PartDefinitions definitions_;
    SlotCompatibility slots_;
};

// Whether the slot of that id on the part is taken: by a child on it, or
// because the part hangs on it.
bool slotTaken(const VehiclePart& part, std::uint32_t slotId);

}  // namespace velk::vehicle

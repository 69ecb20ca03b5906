#include "engine/vehicle/part_assembler.h"

#include <format>
#include <set>

namespace velk::vehicle {
bool slotTaken(const VehiclePart& part, std::uint32_t slotId) {
    return part.children.contains(slotId) || (part.parent && part.ownSlot == slotId);
}

Result<std::optional<Attachment>> PartAssembler::attachment(const PartWorld& world, const PartDefinition& definition) {
    // The part's own slots' facts once, then each free slot's once: the
    // search compares numbers only.
    std::vector<std::pair<const SlotConfig*, const SlotCompatibility::SlotFacts*>> own;
    for (const SlotConfig* mine : definition.attachmentSlots()) own.emplace_back(mine, TRY(slots_.facts(definition, *mine)));
    for (const auto& [id, part] : world.parts()) {
        for (const SlotConfig* slot : part->definition->attachmentSlots()) {
            if (slotTaken(*part, slot->id)) continue;
            const SlotCompatibility::SlotFacts* free = TRY(slots_.facts(*part->definition, *slot));
            for (const auto& [mine, facts] : own) {
                if (SlotCompatibility::fits(*free, *facts)) {
                    return std::optional<Attachment>(Attachment{part.get(), slot->id, mine->id});
                }
            }
        }
    }
    return std::optional<Attachment>();
}

Result<void> PartAssembler::queueStock(const PartDefinition& owner, std::vector<DefinitionRef>& pending) {
    // Definitions that wait for their files go on past each other, so that
    // every file the list needs is asked for at once.
    std::optional<Error> waiting;
    for (std::uint32_t resource : owner.config.stock) {
        auto definition = definitions_.definition(owner.key.pack, resource);
        if (definition) {
            pending.push_back(std::move(*definition));
        } else if (!definition.error().isPending()) {
            return fail(definition.error());
        } else if (!waiting) {
            waiting = definition.error();
        } else {
            waiting->addPendingPaths(definition.error());
        }
    }
    if (waiting) return fail(*waiting);
    return {};
}

Result<void> PartAssembler::loadStockDefinitions(const DefinitionRef& root) {
    // Every definition the stock lists can reach, each once, before the
    // world is built: what they wait for is asked for in as few rounds as
    // the tree is deep, and no half-built world is thrown away meanwhile.
    std::set<PartKey> seen = {root->key};
    std::vector<DefinitionRef> level = {root};
    while (!level.empty()) {
        std::vector<DefinitionRef> next;
        std::optional<Error> waiting;
        for (const DefinitionRef& owner : level) {
            std::vector<DefinitionRef> stock;
            if (auto listed = queueStock(*owner, stock); !listed) {
                if (!listed.error().isPending()) return listed;
                if (!waiting) waiting = listed.error();
                else waiting->addPendingPaths(listed.error());
                continue;
            }
            for (DefinitionRef& definition : stock) {
                if (seen.insert(definition->key).second) next.push_back(std::move(definition));
            }
        }
        if (waiting) return fail(*waiting);
        level = std::move(next);
    }
    return {};
}

Result<StockAssembly> PartAssembler::stock(std::string_view pack, std::uint32_t id, const StockOptions& options) {
    // 1. The root definition, and those of every part its stock brings.
    DefinitionRef rootDefinition = TRY(definitions_.definition(pack, id));
    TRY(loadStockDefinitions(rootDefinition));
    StockAssembly assembly;
    assembly.world = std::make_unique<PartWorld>();
    assembly.world->mechanical = options.mechanical;
    // 2. The root, its wheel frames shifted to where the suspensions mount.
    assembly.root = TRY(assembly.world->create(rootDefinition));
    if (!rootDefinition->config.wheels.empty()) {
        for (double x : options.suspensionMountOffsets) assembly.root->slotOverrides.wheelFrameOffsets.push_back({x, 0, 0});
        assembly.root->slotOverrides.wheelFrameOffsetY = options.suspensionMountOffsetY;
    }
    if (auto built = assembleStock(*assembly.world, *assembly.root, options, assembly.warnings); !built) {
        assembly.world->dispose();
        return fail(built.error());
    }
    return assembly;
}

Result<void> PartAssembler::assembleStock(PartWorld& world, VehiclePart& root, const StockOptions& options,
                                          std::vector<std::string>& warnings) {
    // 4. The root's stock parts.
    std::vector<DefinitionRef> pending;
    TRY(queueStock(*root.definition, pending));
    std::size_t installed = 0;
    const auto checkLimit = [&]() -> Result<void> {
        if (pending.size() + installed > kMaxStockParts) return fail("Stock expansion limit");
        return {};
    };
    TRY(checkLimit());
    // 5. Passes over the pending list until one installs nothing; an
    // installed part's own stock parts join the end of the list.
    bool progressed = true;
    while (progressed && !pending.empty()) {
        progressed = false;
        for (std::size_t index = 0; index < pending.size();) {
            const DefinitionRef definition = pending[index];
            const std::optional<Attachment> place = TRY(attachment(world, *definition));
            if (!place) {
                ++index;
                continue;
            }
            VehiclePart* part = TRY(world.create(definition));
            TRY(world.install(*place->parent, place->parentSlot, *part, place->ownSlot));
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(index));
            ++installed;
            TRY(queueStock(*definition, pending));
            TRY(checkLimit());
            progressed = true;
        }
    }
    for (const DefinitionRef& left : pending) {
        warnings.push_back(std::format("Uninstalled stockpart {} ({}): compatible slot not resolved", left->key.text(),
                                       left->alias));
    }
    (void)options;
    return {};
}

}  // namespace velk::vehicle

/*
 * Turns a pack resource into a parsed part definition and caches the result. resolve maps each
 * requested (pack, id) to a key of normalised pack path and type id, and every other query starts
 * from that key. hasCfg and definition each keep their own per-key cache. load reads the
 * resource's native property, parses the CFG file it names, and resolves the main model and each
 * extra render into either a lamp or an additional model, gathering pending errors so that all
 * awaited packs are named at once. The slot lookups prefer, for each id, the slot entry that
 * carries links.
 */
#include "engine/vehicle/part_definition.h"

#include <algorithm>
#include <format>

#include "engine/data/entry_properties.h"
#include "engine/data/game_path.h"

namespace velk::vehicle {
namespace {

constexpr std::uint8_t kLightEntry = 13;

}  // namespace

// Formatted as pack:id, the form used in load's error and warning texts.
std::string PartKey::text() const { return std::format("{}:{}", pack, id); }

// Several slots may share an id. The first one with an attach or compatible list wins; only when
// none has links is the first slot with that id returned, and null when no slot has the id.
const SlotConfig* PartDefinition::slot(std::uint32_t id) const {
    const SlotConfig* first = nullptr;
    for (const SlotConfig& candidate : config.slots) {
        if (candidate.id != id) continue;
        if (!candidate.attach.empty() || !candidate.compatible.empty()) return &candidate;
        if (!first) first = &candidate;
    }
    return first;
}

// Built on the first call and kept in attachmentSlots_, so later changes to config.slots are not
// seen. The list holds one entry per distinct id, in file order, and each entry is chosen by
// slot().
const std::vector<const SlotConfig*>& PartDefinition::attachmentSlots() const {
    if (!attachmentSlots_) {
        std::vector<const SlotConfig*> slots;
        for (const SlotConfig& candidate : config.slots) {
            // The check compares ids rather than pointers, because slot() may return a different
            // entry with the same id than the candidate.
            const bool seen = std::ranges::any_of(slots, [&](const SlotConfig* s) { return s->id == candidate.id; });
            if (!seen) slots.push_back(slot(candidate.id));
        }
        attachmentSlots_ = std::move(slots);
    }
    return *attachmentSlots_;
}

// Only successful resolutions are stored. A failing store lookup or path normalisation returns
// before emplace, so the next call tries again. The key uses the normalised pack path, so
// different spellings of the same pack share the per-key caches.
Result<const PartDefinitions::Resolved*> PartDefinitions::resolve(std::string_view pack, std::uint32_t id) {
    if (const auto known = references_.find(ReferenceView{pack, id}); known != references_.end()) return &known->second;
    const ResolvedResource resolved = TRY(store_->resource(pack, id));
    Resolved entry{PartKey{TRY(normalizePackPath(resolved.packPath)), resolved.entry->typeId}, resolved.entry};
    return &references_.emplace(Reference{std::string(pack), id}, std::move(entry)).first->second;
}

Result<PartKey> PartDefinitions::keyOf(std::string_view pack, std::uint32_t id) { return TRY(resolve(pack, id))->key; }

// The result is true only when a native property exists and parses to a reference. A value of
// another form, or one that breaks the path rules, gives false rather than an error, and the
// answer is cached per key.
Result<bool> PartDefinitions::hasCfg(std::string_view pack, std::uint32_t id) {
    const Resolved& resolved = *TRY(resolve(pack, id));
    const PartKey& key = resolved.key;
    if (const auto known = hasCfg_.find(key); known != hasCfg_.end()) return known->second;
    const auto native = parseEntryProperties(resolved.entry->data).first("native");
    const auto reference = native ? parseNativeProperty(*native) : Result<std::optional<NativeCfgRef>>();
    const bool has = native && reference && reference->has_value();
    hasCfg_.emplace(key, has);
    return has;
}

Result<DefinitionRef> PartDefinitions::definition(std::string_view pack, std::uint32_t id) {
    const Resolved& resolved = *TRY(resolve(pack, id));
    const PartKey& key = resolved.key;
    if (const auto cached = cache_.find(key); cached != cache_.end()) return cached->second;
    // Only a complete definition is kept: a failed or waiting load is asked again.
    DefinitionRef loaded = TRY(load(key, *resolved.entry));
    cache_.emplace(key, loaded);
    return loaded;
}

Result<DefinitionRef> PartDefinitions::load(const PartKey& key, const RpakEntry& entry) {
    const EntryProperties properties = parseEntryProperties(entry.data);
    const auto native = properties.first("native");
    const auto reference = native ? TRY(parseNativeProperty(*native)) : std::nullopt;
    if (!reference) return fail(std::format("No native car/part CFG: {}", key.text()));

    auto definition = std::make_shared<PartDefinition>();
    definition->key = key;
    definition->alias = entry.alias;
    definition->script = properties.first("script");
    definition->cfgPath = reference->path;
    definition->kind = reference->kind;
    const Bytes text = TRY(files_->bytes(reference->path));
    auto config = parseCfgBytes(text);
    if (!config) return fail(config.error().prefixed(reference->path + ": "));
    definition->config = std::move(*config);

    // The model and the extra renders resolve side by side, so that every
    // pack they wait for is named at once.
    std::optional<Error> waiting;
    // The first pending error becomes the one reported; each later one only adds its pending paths
    // to it.
    const auto gather = [&waiting](const Error& error) {
        if (!waiting) waiting = error;
        else waiting->addPendingPaths(error);
    };
    // mainModel is the derived render, or mesh when there is none; a config with neither gets no
    // model and no warning.
    if (const auto main = definition->config.mainModel()) {
        auto resolvedModel = model(key, *main);
        if (resolvedModel) definition->model = std::move(*resolvedModel);
        // A part whose model cannot be drawn is still a part: it is told, not fatal.
        else if (resolvedModel.error().isPending()) gather(resolvedModel.error());
        else definition->warnings.push_back(std::format("Model of {}: {}", key.text(), resolvedModel.error().message()));
    }
    for (std::size_t index : extraRenderIndices(definition->config)) {
        const RenderConfig& render = definition->config.renders[index];
        // Extra renders resolve in the part's own pack, and a failure that is not pending drops
        // only that render.
        auto resource = store_->resource(key.pack, render.resource);
        if (!resource) {
            if (resource.error().isPending()) gather(resource.error());
            continue;  // an extra render that resolves to nothing is skipped
        }
        const EntryProperties renderProperties = parseEntryProperties(resource->entry->data);
        // A lamp needs both entry type 13 and properties that isLightResource accepts. It keeps
        // the render's pose and lamp flags (0 when absent). An invalid light fails the whole load,
        // unlike a model failure.
        if (resource->entry->type == kLightEntry && isLightResource(renderProperties)) {
            const std::string lightPack = TRY(normalizePackPath(resource->packPath));
            const VehicleLight light = TRY(parseVehicleLight(renderProperties, lightPack, resource->entry->typeId));
            definition->lights.push_back({light, render.pose, render.flags.value_or(0)});
            continue;
        }
        auto extra = model(key, render.resource);
        if (!extra) {
            if (extra.error().isPending()) gather(extra.error());
            continue;  // an extra render without an external mesh is skipped
        }
        // Each additional model carries the render's pose, its flags (0 when absent), links and
        // linkRules along with the mesh.
        definition->additionalModels.push_back(
            {std::move(*extra), render.pose, render.flags.value_or(0), render.links, render.linkRules});
    }
    // Any pending error outweighs the built definition: nothing is returned, so definition()
    // caches nothing and reloads from the start on a later call.
    if (waiting) return fail(*waiting);
    return DefinitionRef(std::move(definition));
}

// Asks the store for the mesh path and textures of a resource in the part's pack, and packages
// them with the resource id.
Result<PartModel> PartDefinitions::model(const PartKey& key, std::uint32_t resource) {
    ModelSource source = TRY(store_->modelForResource(key.pack, resource));
    return PartModel{resource, std::move(source.path), std::move(source.textures)};
}

}  // namespace velk::vehicle

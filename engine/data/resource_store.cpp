/*
 * Answers (pack, id) lookups over packs that are read from outside. openPack keeps one PackSlot
 * per normalised path, and the slot stays Pending until providePack or failPack settles it.
 * resourceLocation splits an id into a dependency slot and an entry, resource finds that entry,
 * and modelForResource follows render and mesh links. modelForResource gathers every unread pack
 * it reaches into one pending error. texturesForModelSource searches catalogue packs backward from
 * a mesh file. Runtime textures are synthetic entries in texturePack_ and need no read.
 */
#include "engine/data/resource_store.h"

#include <algorithm>
#include <format>

#include "engine/data/entry_properties.h"
#include "engine/data/game_path.h"

namespace velk {
namespace {

// The entry part of an id: 0x00030012 & kLowMask is 0x12.
constexpr std::uint32_t kLowMask = 0xFFFF;

// Only the text is lowered, so the suffix must be given in lower case; "TANK.SCX" matches ".scx".
bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && asciiLower(text.substr(text.size() - suffix.size())) == suffix;
}

// Keeps the trailing slash: "units/tank/a.rpk" gives "units/tank/", and a path with no slash gives
// "". The slash stops "units/b/" from being a prefix of "units/bc/".
std::string folderOf(std::string_view normalisedPath) {
    const std::size_t slash = normalisedPath.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(normalisedPath.substr(0, slash + 1));
}

}  // namespace

std::string resourceKey(std::string_view normalisedPack, std::uint32_t id) {
    return std::format("{}:{}", normalisedPack, id);
}

ResourceStore::ResourceStore(GameCatalogue catalogue) : catalogue_(std::move(catalogue)) {}

// --- pack reading ----------------------------------------------------------

void ResourceStore::providePack(std::string_view normalisedPath, PackBytes bytes) {
    // operator[] adds a slot for a path it has not seen, so a pack that no lookup asked for is
    // accepted too.
    auto& slot = packs_[std::string(normalisedPath)];
    if (!slot) slot = std::make_unique<PackSlot>();
    if (slot->state != PackSlot::State::Pending) return;  // read once: a late second answer changes nothing
    slot->bytes = std::move(bytes);
    if (auto parsed = parseRpak(slot->bytes.view())) {
        slot->file = std::move(*parsed);
        slot->state = PackSlot::State::Ready;
    } else {
        // A pack that does not parse keeps only its error. Its bytes are dropped, and every later
        // openPack returns the same error.
        slot->bytes = {};
        slot->error = parsed.error();
        slot->state = PackSlot::State::Failed;
    }
}

void ResourceStore::failPack(std::string_view normalisedPath, std::string message) {
    auto& slot = packs_[std::string(normalisedPath)];
    if (!slot) slot = std::make_unique<PackSlot>();
    if (slot->state != PackSlot::State::Pending) return;
    slot->error = Error(std::move(message));
    slot->state = PackSlot::State::Failed;
}

bool ResourceStore::isSettled(std::string_view normalisedPath) const {
    // Unlike the other methods, this one does not create a slot: a path that was never requested
    // reads as not settled.
    const auto found = packs_.find(std::string(normalisedPath));
    return found != packs_.end() && found->second->state != PackSlot::State::Pending;
}

Result<const RpakFile*> ResourceStore::pack(std::string_view name) {
    return openPack(name);
}

Result<const RpakFile*> ResourceStore::openPack(std::string_view name) {
    const std::string path = TRY(normalizePackPath(name));
    // The path is normalised first, so any spelling of the runtime pack is served from
    // texturePack_ with no slot and no read.
    if (path == kRuntimeTexturePack) return &texturePack_;
    auto& slot = packs_[path];
    // The catalogue is checked only when a slot is created. A pack the catalogue does not list
    // therefore fails at once instead of waiting for a read.
    if (!slot) {
        slot = std::make_unique<PackSlot>();
        // A pack the catalogue does not list fails as its read would.
        if (!catalogue_.has(path)) {
            slot->error = Error("Asset missing: " + path);
            slot->state = PackSlot::State::Failed;
        }
    }
    switch (slot->state) {
        case PackSlot::State::Ready: return &slot->file;
        case PackSlot::State::Failed: return std::unexpected(*slot->error);
        case PackSlot::State::Pending: break;
    }
    // Only the Pending state reaches this line. The pending error carries the normalised path that
    // the driver must read before asking again.
    return pending(path, "Resource pack not read yet: " + path);
}

// --- lookups ---------------------------------------------------------------

Result<ResourceLocation> ResourceStore::resourceLocation(std::string_view pack, std::uint32_t id) {
    const std::string path = TRY(normalizePackPath(pack));
    // The pack is opened even for slot 0, so an unread pack makes the location wait and a failed
    // pack makes it fail.
    const RpakFile* file = TRY(openPack(path));
    // 2. Slot 0 is the pack itself.
    const std::uint32_t slot = id >> 16;
    // The pack is returned as given, not normalised, with the id whole: 0x0000002A stays (pack,
    // 0x2A).
    if (slot == 0) return ResourceLocation{std::string(pack), id};
    // 3. One hop through the dependency table; the id inside the other pack is used as it is.
    for (const auto& dependency : file->dependencies) {
        // The first dependency with the same high 16 bits wins. Id 0x0002000A with dependency
        // 0x00020000 on "b.rpk" gives ("b.rpk", 0x0A), which is slot 0 of that pack.
        if ((dependency.id >> 16) == slot) return ResourceLocation{dependency.path, id & kLowMask};
    }
    return fail(std::format("Resource dependency slot {} missing in {}", slot, path));
}

Result<ResolvedResource> ResourceStore::resource(std::string_view pack, std::uint32_t id) {
    const ResourceLocation location = TRY(resourceLocation(pack, id));
    const RpakFile* file = TRY(openPack(location.packPath));
    // A linear search on the full location id; the first entry with that typeId is the answer.
    for (const auto& entry : file->entries) {
        if (entry.typeId == location.id) return ResolvedResource{location.packPath, &entry};
    }
    return fail(std::format("Resource 0x{:x} missing in {}", location.id, location.packPath));
}

Result<std::optional<ResourceLocation>> ResourceStore::resourceOverride(std::string_view pack, std::uint32_t id,
                                                                        const ResourceOverride* override) {
    if (!override) return std::nullopt;
    const std::string packPath = TRY(normalizePackPath(pack));
    for (const auto& [source, replacement] : override->replacements) {
        const auto sourcePack = override->sourcePacks.find(source);
        const std::string owner = sourcePack != override->sourcePacks.end() ? sourcePack->second : std::string(pack);
        const auto ownerPath = normalizePackPath(owner);
        // An owner that does not normalise skips its rule instead of failing. Only the low 16 bits
        // are compared: source 0x00010005 matches id 0x00000005 in the same pack.
        if (!ownerPath || *ownerPath != packPath || (source & kLowMask) != (id & kLowMask)) continue;
        const auto replacementPack = override->replacementPacks.find(source);
        // The replacement pack defaults to the owner, which itself defaults to the pack as given.
        // The masked id points into slot 0 of that pack.
        return ResourceLocation{replacementPack != override->replacementPacks.end() ? replacementPack->second : owner,
                                replacement & kLowMask};
    }
    return std::nullopt;
}

Result<std::optional<std::string>> ResourceStore::textureSource(std::string_view pack, std::uint32_t id) {
    const std::string path = TRY(normalizePackPath(pack));
    // The legacy pack has no source to give, and it is not opened.
    if (path == kLegacyTexturePack) return std::nullopt;
    if (path == kRuntimeTexturePack) return runtimeTextureSource(id);
    const ResolvedResource resolved = TRY(resource(pack, id));
    return parseEntryProperties(resolved.entry->data).first("sourcefile");
}

Result<std::string> ResourceStore::resolveTexture(const std::string& packPath, std::string_view reference,
                                                  const ResourceOverride* override) {
    // Any failure leaves the texture unresolved (""), except waiting for a
    // pack, which the caller must see.
    const auto unresolvedUnlessPending = [](const Error& error) -> Result<std::string> {
        if (error.isPending()) return fail(error);
        return std::string();
    };
    const auto id = parseResourceReference(reference);
    if (!id) return std::string();
    const auto replaced = resourceOverride(packPath, *id, override);
    if (!replaced) return unresolvedUnlessPending(replaced.error());
    // Without a matching rule, the texture is looked up as written, in the model's own pack.
    const ResourceLocation location = replaced->value_or(ResourceLocation{packPath, *id});
    const auto source = textureSource(location.packPath, location.id);
    if (!source) return unresolvedUnlessPending(source.error());
    return source->value_or(std::string());
}

Result<ModelSource> ResourceStore::modelForResource(std::string_view pack, std::uint32_t id,
                                                    const ResourceOverride* override) {
    std::set<std::string> visited;
    return modelForResource(pack, id, visited, override);
}

Result<ModelSource> ResourceStore::modelForResource(std::string_view pack, std::uint32_t id,
                                                    std::set<std::string>& visited, const ResourceOverride* override) {
    // 1. The resource, and the cycle check on its key.
    const ResolvedResource resolved = TRY(resource(pack, id));
    // The key is built from the normalised pack and the entry's typeId, for example
    // "units/a.rpk:7". So one entry reached through different spellings or dependency slots gives
    // one key.
    const std::string key = resourceKey(TRY(normalizePackPath(resolved.packPath)), resolved.entry->typeId);
    // Each level makes at most one inner call, so a key seen again means the mesh or render links
    // loop back.
    if (!visited.insert(key).second) return fail("Resource cycle: " + key);

    // 2. Its properties.
    const EntryProperties properties = parseEntryProperties(resolved.entry->data);
    const std::optional<std::string> sourcefile = properties.first("sourcefile");

    // 3. Textures never fail the model: an unresolved one is "". A texture
    // whose pack is not read yet does not stop the walk: every pack the
    // model needs that it can name is gathered, so they are read together.
    ModelSource model;
    std::optional<Error> waiting;
    // The first pending error is kept and later ones add their paths to it, so one error names
    // every unread pack.
    const auto waitAlso = [&waiting](const Error& error) {
        if (waiting) waiting->addPendingPaths(error);
        else waiting = error;
    };
    for (const auto& reference : properties.list("texture")) {
        auto texture = resolveTexture(resolved.packPath, reference, override);
        // resolveTexture fails only for a pending pack. Its place in the list still gets "", so
        // the textures keep their positions.
        if (!texture) waitAlso(texture.error());
        model.textures.push_back(texture ? std::move(*texture) : std::string());
    }

    // 4. A mesh file of its own; ".scy" stands for the ".scx" beside it when there is one.
    if (sourcefile && (endsWithIgnoringCase(*sourcefile, ".scx") || endsWithIgnoringCase(*sourcefile, ".scy"))) {
        model.path = *sourcefile;
        if (endsWithIgnoringCase(*sourcefile, ".scy")) {
            // "Units/Tank.SCY" becomes "Units/Tank.scx". The catalogue is asked with the
            // normalised form, but model.path keeps the written spelling. If that .scx is not
            // listed, model.path stays the .scy.
            const std::string scx = sourcefile->substr(0, sourcefile->size() - 4) + ".scx";
            const auto normalised = normalizeGamePath(scx);
            if (normalised && catalogue_.has(*normalised)) model.path = scx;
        }
        if (waiting) return fail(std::move(*waiting));
        return model;
    }

    // 5.-6. Otherwise follow the mesh (or render) reference, overridden once.
    std::optional<std::string> link = properties.first("mesh");
    if (!link) link = properties.first("render");
    if (!link) {
        return fail(std::format("Resource {} has no external SCX/render/mesh; embedded map chunks need a separate decoder",
                                key));
    }
    const std::uint32_t linked = TRY(parseResourceReference(*link));
    const std::optional<ResourceLocation> replaced = TRY(resourceOverride(resolved.packPath, linked, override));
    const ResourceLocation target = replaced.value_or(ResourceLocation{resolved.packPath, linked});
    // The inner call gets no rules, so only this first link is overridden.
    auto inner = modelForResource(target.packPath, target.id, visited, nullptr);
    // A hard failure of the link wins over pending textures; a pending failure of the link is
    // merged with them.
    if (!inner && !inner.error().isPending()) return inner;
    if (!inner) waitAlso(inner.error());
    if (waiting) return fail(std::move(*waiting));
    // This level's textures replace the inner ones whenever this level listed any, even if all of
    // them resolved to "". With two textures here and three inside, the result has these two.
    if (!model.textures.empty()) inner->textures = std::move(model.textures);
    return inner;
}

Result<std::optional<std::vector<std::string>>> ResourceStore::texturesForModelSource(std::string_view scxPath) {
    using Answer = std::optional<std::vector<std::string>>;
    const auto normalised = normalizeGamePath(scxPath);
    if (!normalised) return Answer();

    // 1. The mesh under both of its extensions.
    std::vector<std::string> wanted = {*normalised};
    if (normalised->ends_with(".scx")) wanted.push_back(normalised->substr(0, normalised->size() - 4) + ".scy");

    // 2.-3. Packs under the same top folder, the ones whose folder holds the
    // mesh first, deeper folders before shallower ones.
    const std::string folder = folderOf(*normalised);
    const std::size_t firstSlash = normalised->find('/');
    // The first folder with its slash: "units/tank/t.scx" gives "units/", and a path with no slash
    // gives itself plus "/".
    const std::string top = normalised->substr(0, firstSlash == std::string::npos ? normalised->size() : firstSlash) + "/";
    struct Candidate {
        std::string path;
        std::string folder;
        bool holdsModel;
    };
    std::vector<Candidate> candidates;
    for (const auto& record : catalogue_.files()) {
        const auto path = normalizeGamePath(record.path);
        if (!path || !path->ends_with(".rpk") || !path->starts_with(top)) continue;
        if (std::ranges::any_of(candidates, [&](const Candidate& c) { return c.path == *path; })) continue;
        std::string packFolder = folderOf(*path);
        // A pack holds the model when its folder is a prefix of the mesh's folder: "units/" holds
        // "units/tank/".
        const bool holds = folder.starts_with(packFolder);
        candidates.push_back({*path, std::move(packFolder), holds});
    }
    // The sort is stable, so ties keep catalogue order. For a mesh in "units/tank/", the order is
    // "units/tank/a.rpk", then "units/b.rpk", then "units/ship/c.rpk", which does not hold the
    // mesh.
    std::ranges::stable_sort(candidates, [](const Candidate& a, const Candidate& b) {
        if (a.holdsModel != b.holdsModel) return a.holdsModel;
        return a.folder.size() > b.folder.size();
    });

    // 4. A render of the pack whose mesh is an entry with the wanted source.
    for (const auto& candidate : candidates) {
        const auto file = openPack(candidate.path);
        if (!file) {
            // A pending pack ends the search with just that path, so packs are asked for one at a
            // time here. A failed pack is skipped.
            if (file.error().isPending()) return fail(file.error());
            continue;
        }
        std::vector<EntryProperties> properties;
        properties.reserve((*file)->entries.size());
        for (const auto& entry : (*file)->entries) properties.push_back(parseEntryProperties(entry.data));

        for (std::size_t h = 0; h < properties.size(); ++h) {
            const auto source = properties[h].first("sourcefile");
            if (!source) continue;
            const auto sourcePath = normalizeGamePath(*source);
            if (!sourcePath || std::ranges::find(wanted, *sourcePath) == wanted.end()) continue;
            const std::uint32_t meshId = (*file)->entries[h].typeId;

            // A render here is an entry whose mesh reference resolves back into this same pack at
            // meshId. A reference through a dependency into another pack is skipped.
            for (std::size_t d = 0; d < properties.size(); ++d) {
                const auto mesh = properties[d].first("mesh");
                if (!mesh) continue;
                const auto reference = parseResourceReference(*mesh);
                if (!reference) continue;
                const auto location = resourceLocation(candidate.path, *reference);
                if (!location) {
                    if (location.error().isPending()) return fail(location.error());
                    continue;
                }
                const auto locationPack = normalizePackPath(location->packPath);
                if (!locationPack || *locationPack != candidate.path || location->id != meshId) continue;
                const auto model = modelForResource(candidate.path, (*file)->entries[d].typeId);
                if (!model) {
                    if (model.error().isPending()) return fail(model.error());
                    continue;
                }
                if (!model->textures.empty()) return Answer(std::move(model->textures));
            }
        }
    }
    return Answer();
}

// --- runtime textures -------------------------------------------------------

Result<ResourceLocation> ResourceStore::registerTexture(std::string_view imagePath) {
    // 1.-2. A file of the game folder, registered once.
    const std::string path = TRY(normalizeGamePath(imagePath));
    if (!catalogue_.has(path)) return fail("Texture asset missing: " + path);
    if (const auto found = textureFiles_.find(path); found != textureFiles_.end()) {
        return ResourceLocation{std::string(kRuntimeTexturePack), found->second};
    }
    // 3. Ids run from 1 and must fit the low 16 bits of a resource id.
    const std::size_t id = textureSources_.size() + 1;
    if (id > kMaxRuntimeTextures) return fail("Runtime texture resource space exhausted");

    // 4. An entry like a texture of any pack, so lookups need no special case.
    const std::string& payload = texturePayloads_.emplace_back("sourcefile " + path + "\n");
    RpakEntry entry;
    entry.typeId = static_cast<std::uint32_t>(id);
    entry.type = static_cast<std::uint8_t>(RpakEntryType::Texture);
    entry.alias = path;
    entry.size = static_cast<std::uint32_t>(payload.size());
    entry.data = Bytes(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
    texturePack_.entries.push_back(std::move(entry));
    textureFiles_.emplace(path, static_cast<std::uint32_t>(id));
    textureSources_.push_back(path);
    return ResourceLocation{std::string(kRuntimeTexturePack), static_cast<std::uint32_t>(id)};
}

std::optional<std::string> ResourceStore::runtimeTextureSource(std::uint32_t id) const {
    // Id 0 and ids beyond the count registered have no source; id n is stored at index n - 1.
    if (id == 0 || id > textureSources_.size()) return std::nullopt;
    return textureSources_[id - 1];
}

ResourceLocation ResourceStore::restoreTextureIdentity(std::string_view pack, std::uint32_t id) const {
    const auto path = normalizePackPath(pack);
    // A runtime id that is unknown in this run moves to the legacy pack with the same id, and
    // textureSource gives nothing for that pack.
    if (path && *path == kRuntimeTexturePack && !runtimeTextureSource(id)) {
        return ResourceLocation{std::string(kLegacyTexturePack), id};
    }
    return ResourceLocation{std::string(pack), id};
}

}  // namespace velk

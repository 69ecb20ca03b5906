/*
 * Turns a map pack into a MapLoad. It chooses the ground first: a packed ground, otherwise
 * single-ground renders (which end the load early), otherwise chunk renders. It then collects the
 * dependencies that are maps of their own, feeds their meshes and then their objects to the sink,
 * and finally registers the object groups. A file not read yet becomes a pending error naming its
 * path. loadMapReading repeats attempts without a sink, reads the paths named, and only then runs
 * once with the sink and progress.
 */
#include "engine/world/map_load.h"

#include <algorithm>
#include <format>
#include <optional>
#include <set>

#include "engine/base/ascii.h"
#include "engine/data/entry_properties.h"
#include "engine/data/game_path.h"
#include "engine/world/map_load_steps.h"
#include "engine/world/map_packed_ground.h"

namespace velk::world {

// Three outcomes: a path not in the catalogue is missing; a path in the catalogue but not yet
// provided is pending; a stored read failure is returned again on every read.
Result<Bytes> MapFiles::read(std::string_view normalisedPath) const {
    const auto found = files_.find(std::string(normalisedPath));
    if (found == files_.end()) {
        if (!catalogue_.has(normalisedPath)) return fail(std::format("Asset missing: {}", normalisedPath));
        return pending(std::string(normalisedPath), std::format("File not read yet: {}", normalisedPath));
    }
    if (!found->second) return std::unexpected(found->second.error());
    return Bytes(*found->second);
}

void MapFiles::provide(std::string_view normalisedPath, Result<std::vector<std::uint8_t>> bytes) {
    // A later provide replaces an earlier one for the same path, including an earlier failure.
    files_.insert_or_assign(std::string(normalisedPath), std::move(bytes));
}

namespace {

using steps::Loader;

bool isType14(const RpakEntry& entry) { return entry.type == static_cast<std::uint8_t>(RpakEntryType::Render); }

// Linear scan; the first entry with the id wins, and null is returned when none has it.
const RpakEntry* entryById(const RpakFile& pack, std::uint32_t id) {
    for (const RpakEntry& entry : pack.entries) {
        if (entry.typeId == id) return &entry;
    }
    return nullptr;
}

// Type-14 entries that are a parent or a child of another type-14 entry and
// name a type-5 mesh of the same pack.
std::vector<const RpakEntry*> chunkRenders(const RpakFile& pack) {
    // Two passes first: one to know every render id, then one to mark the renders that some render
    // names as its super entry.
    std::set<std::uint32_t> renderIds, parents;
    for (const RpakEntry& entry : pack.entries) {
        if (isType14(entry)) renderIds.insert(entry.typeId);
    }
    for (const RpakEntry& entry : pack.entries) {
        if (isType14(entry) && renderIds.contains(entry.superId)) parents.insert(entry.superId);
    }
    std::vector<const RpakEntry*> chunks;
    for (const RpakEntry& entry : pack.entries) {
        // A render is kept if its super entry is a render, which makes it a child, or if it is
        // another render's parent. Renders that stand alone are skipped.
        if (!isType14(entry) || !(renderIds.contains(entry.superId) || parents.contains(entry.typeId))) continue;
        const std::optional<std::string> mesh = parseEntryProperties(entry.data).first("mesh");
        if (!mesh) continue;
        // The mesh property is read as a hexadecimal id. A render whose mesh id does not parse, is
        // not in this pack, or is not type 5 is left out without a warning.
        const std::optional<std::uint32_t> meshId = parseHexId(*mesh);
        if (!meshId) continue;
        const RpakEntry* meshEntry = entryById(pack, *meshId);
        if (meshEntry && meshEntry->type == 5) chunks.push_back(&entry);
    }
    return chunks;
}

// With a groundId, only the ground entry with that id is returned, or null. Without one, a ground
// entry is returned only when the pack has exactly one.
const RpakEntry* onlyGroundEntry(const RpakFile& pack, std::optional<std::uint32_t> groundId) {
    const RpakEntry* found = nullptr;
    std::size_t count = 0;
    for (const RpakEntry& entry : pack.entries) {
        if (entry.type != static_cast<std::uint8_t>(RpakEntryType::Ground)) continue;
        if (groundId && entry.typeId == *groundId) return &entry;
        ++count;
        found = &entry;
    }
    return !groundId && count == 1 ? found : nullptr;
}

// A pending read anywhere stops the load: it is not a failure of the part
// that waited, and the next attempt starts over.
bool stops(const Error& error) { return error.isPending(); }

// Step 1 of choosing the ground: a packed ground when the render's model is
// an SCY file whose meshes carry no indices.
Result<std::optional<PackedGround>> packedGroundOf(Loader& loader, const std::string& packPath, const RpakFile& pack,
                                                   const RpakEntry& groundEntry, const GroundRecord& ground) {
    // A failed resource lookup is returned as an error. The caller decides whether that stops the
    // load or only means falling back.
    auto render = loader.store.resource(packPath, ground.renderId);
    if (!render) return std::unexpected(render.error());
    if (!parseEntryProperties(render->entry->data).first("mesh")) return std::nullopt;
    const ModelSource model = TRY(loader.store.modelForResource(packPath, ground.renderId));
    // The extension check ignores case. Any other model type means there is no packed ground,
    // which is not an error.
    if (!asciiLower(model.path).ends_with(".scy")) return std::nullopt;
    const ScxModel scy = TRY(loader.readModel(model.path));
    // Meshes that carry indices are ordinary meshes, so this render is not a packed ground.
    if (std::any_of(scy.meshes.begin(), scy.meshes.end(), [](const ScxMesh& m) { return m.indexTotal > 0; })) {
        return std::nullopt;
    }
    // The tree's offsets count from the start of the pack file.
    const Bytes bytes = TRY(loader.files.read(packPath));
    // The ground entry's offset and size locate the packed data inside the whole pack file.
    PackedGround packed = TRY(decodePackedGround(bytes, groundEntry.offset, groundEntry.size, scy.meshes));
    // A packed ground that decodes to no meshes is treated as absent, so the load falls back to
    // the other ground kinds.
    if (packed.model.meshes.empty()) return std::nullopt;
    return packed;
}

}  // namespace

Result<MapLoad> loadMap(ResourceStore& store, const MapFiles& files, std::string_view mapPack,
                        const MapLoadOptions& options, MapGeometrySink* sink, const MapProgress& progress) {
    // All steps share this loader and write into its MapLoad, which this function returns at the
    // end.
    Loader loader{store, files, sink, progress, {}};
    MapLoad& load = loader.load;
    load.pack = TRY(normalizePackPath(mapPack));
    const RpakFile* pack = TRY(store.pack(load.pack));
    // The scene's camera target and position are left empty, so the map sets no camera.
    if (options.preserveCamera) {
        load.scene.orbitTarget.reset();
        load.scene.cameraPosition.reset();
    }

    // Choosing the ground.
    MapSource first{load.pack, {}, false, 0};
    std::optional<PackedGround> packed;
    const RpakEntry* groundEntry = onlyGroundEntry(*pack, options.groundId);
    // A ground entry that fails to parse fails the whole load. In a dependency the same failure is
    // only a warning.
    if (groundEntry) first.ground = TRY(parseGroundRsd(groundEntry->data));
    if (first.ground) {
        auto found = packedGroundOf(loader, load.pack, *pack, *groundEntry, *first.ground);
        // Other failures of the packed ground are dropped, and the load falls back to
        // single-ground renders and then to chunk renders.
        if (!found && stops(found.error())) return std::unexpected(found.error());
        if (found && *found) {
            packed = std::move(*found);
            first.packedGround = true;
        }
        if (!packed) {
            auto single = steps::singleGroundRenders(loader, load.pack, *pack, *first.ground);
            if (!single && stops(single.error())) return std::unexpected(single.error());
            if (single && !single->empty()) {
                load.singleGround = true;
                // A single ground returns here, skipping the chunk renders, the dependencies and
                // the object step below.
                return steps::loadSingleGround(loader, *pack, *first.ground, *single);
            }
        }
    }
    // Counted even with a packed ground, although only the packed ground is then loaded for this
    // source.
    const std::vector<const RpakEntry*> firstChunks = chunkRenders(*pack);
    first.chunkRenders = firstChunks.size();
    load.sources.push_back(first);

    // The dependencies that are maps of their own.
    struct SourceParts {
        std::optional<PackedGround> packed;
        std::vector<const RpakEntry*> chunks;
    };
    std::vector<SourceParts> parts;
    parts.push_back({std::move(packed), firstChunks});
    for (const RpakDependency& dependency : pack->dependencies) {
        auto path = normalizePackPath(dependency.path);
        // Only dependencies under maps/ with the .rpk extension count as maps. Others, and paths
        // that fail to normalise, are skipped without a warning.
        if (!path || !path->starts_with("maps/") || !path->ends_with(".rpk")) continue;
        // A path already accepted as a source, the main pack included, is not taken twice.
        if (std::any_of(load.sources.begin(), load.sources.end(), [&](const MapSource& s) { return s.path == *path; })) {
            continue;
        }
        auto other = store.pack(*path);
        // A missing dependency becomes a warning and the load goes on, unless the pack is only
        // pending.
        if (!other) {
            if (stops(other.error())) return std::unexpected(other.error());
            load.warnings.push_back(std::format("Map dependency {}: {}", *path, other.error().message()));
            continue;
        }
        MapSource source{*path, {}, false, 0};
        SourceParts sourceParts;
        // Dependencies never use options.groundId, so they need exactly one ground entry.
        if (const RpakEntry* ground = onlyGroundEntry(**other, std::nullopt)) {
            auto record = parseGroundRsd(ground->data);
            if (!record) {
                load.warnings.push_back(std::format("Map dependency {}: {}", *path, record.error().message()));
                continue;
            }
            source.ground = *record;
            // Parsing can succeed with no ground record, and then there is no packed ground to
            // look for.
            if (*record) {
                auto found = packedGroundOf(loader, *path, **other, *ground, **record);
                if (!found && stops(found.error())) return std::unexpected(found.error());
                if (found && *found) {
                    sourceParts.packed = std::move(*found);
                    source.packedGround = true;
                }
            }
        }
        sourceParts.chunks = chunkRenders(**other);
        source.chunkRenders = sourceParts.chunks.size();
        const bool hasPlacements = files.exists(steps::placementFilePath(*path));
        // A dependency is kept only with a packed ground, or with a placement file together with
        // at least one chunk render.
        if (!source.packedGround && !(hasPlacements && !sourceParts.chunks.empty())) continue;
        load.sources.push_back(std::move(source));
        parts.push_back(std::move(sourceParts));
    }

    // Mesh sources.
    for (std::size_t s = 0; s < load.sources.size(); ++s) {
        // The progress total: one step for a packed source, one per chunk render otherwise.
        load.total += parts[s].packed ? 1 : parts[s].chunks.size();
    }
    // Every mesh file not read yet is named at once, so that they are read
    // side by side rather than one per attempt.
    std::optional<Error> waiting;
    for (std::size_t s = 0; s < load.sources.size(); ++s) {
        const MapSource& source = load.sources[s];
        if (parts[s].packed) {
            // A failure adding a packed ground ends the load at once, even a pending one.
            TRY(steps::addPackedGround(loader, source, *parts[s].packed));
            continue;
        }
        // Chunk failures do not stop the loop. The first error is kept and the pending paths of
        // later ones are added to it, so one attempt reports every file still unread.
        for (const RpakEntry* render : parts[s].chunks) {
            auto added = steps::addMeshSource(loader, source.path, *render, std::nullopt);
            if (added) continue;
            if (waiting) waiting->addPendingPaths(added.error());
            else waiting = added.error();
        }
    }
    // Returned only after every source, so no object is loaded while any mesh is still missing.
    if (waiting) return std::unexpected(*waiting);

    // Objects.
    for (std::size_t s = 0; s < load.sources.size(); ++s) {
        // A packed source hands in the placements decoded with its ground; the others pass null.
        auto objects = steps::loadObjects(loader, load.sources[s], parts[s].packed ? &parts[s].packed->placements
                                                                                   : nullptr);
        if (!objects) {
            if (stops(objects.error())) return std::unexpected(objects.error());
            // An object failure that is not a pending read is only a warning and leaves the meshes
            // in place.
            load.warnings.push_back(std::format("Map objects {}: {}", load.sources[s].path, objects.error().message()));
        }
    }
    // Runs once, after the objects of every source.
    TRY(steps::registerObjectGroups(loader));
    return std::move(load);
}

Result<MapLoad> loadMapReading(ResourceStore& store, MapFiles& files, const MapFileReader& read,
                               std::string_view mapPack, const MapLoadOptions& options, MapGeometrySink* sink,
                               const MapProgress& progress) {
    // Without a sink first, until every file is read: a load that stops
    // half-way must not have fed the indices.
    while (true) {
        // No sink and default progress, so an attempt that stops half-way has fed nothing.
        Result<MapLoad> attempt = loadMap(store, files, mapPack, options, nullptr);
        // Without indices to feed or progress to tell, the last attempt is the load.
        if (attempt && !sink && !progress) return attempt;
        // On success or on a real failure the loop ends, and the final run below repeats the load
        // with the sink and progress.
        if (attempt || !attempt.error().isPending()) break;
        for (const std::string& path : attempt.error().pendingPaths()) {
            // A path missing from the catalogue is stored as a failure, so the next attempt sees
            // it as missing instead of asking for it again.
            const CatalogueRecord* record = store.catalogue().get(path);
            Result<std::vector<std::uint8_t>> bytes =
                record ? read(record->path) : Result<std::vector<std::uint8_t>>(fail("Asset missing: " + path));
            // Packs the store has not settled go to the store; every other path, including a pack
            // already settled, goes to MapFiles.
            if (path.ends_with(".rpk") && !store.isSettled(path)) {
                store.settlePack(path, std::move(bytes));
            } else {
                files.provide(path, std::move(bytes));
            }
        }
    }
    return loadMap(store, files, mapPack, options, sink, progress);
}

}  // namespace velk::world

// The mesh sources of a map: the ground (packed or a render of its own) and
// the map chunk renders of every source pack. Each feeds the surface and
// wall indices and is registered as one pinned terrain group.
#include <algorithm>
#include <format>
#include <set>

#include "engine/base/ascii.h"
#include "engine/data/entry_properties.h"
#include "engine/data/game_path.h"
#include "engine/world/map_load_steps.h"

namespace velk::world::steps {
namespace {

// True for entries of type RpakEntryType::Render; every render lookup in this file goes through
// it.
bool isType14(const RpakEntry& entry) { return entry.type == static_cast<std::uint8_t>(RpakEntryType::Render); }

// A linear scan that returns the first render with that id, or null; a later render sharing the id
// is never found.
const RpakEntry* renderById(const RpakFile& pack, std::uint32_t id) {
    for (const RpakEntry& entry : pack.entries) {
        if (isType14(entry) && entry.typeId == id) return &entry;
    }
    return nullptr;
}

// Positions are flat x,y,z triples scaled by kMeshScale into metres. The i + 2 bound skips a
// trailing partial triple, and a model with no positions leaves the box empty.
Box3 metreBounds(const ScxModel& model) {
    Box3 box;
    for (const ScxMesh& mesh : model.meshes) {
        for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
            box.add({mesh.positions[i] * vehicle::kMeshScale, mesh.positions[i + 1] * vehicle::kMeshScale,
                     mesh.positions[i + 2] * vehicle::kMeshScale});
        }
    }
    return box;
}

// Positions move in metres and go back to centimetres; normals turn only.
void applyPose(ScxModel& model, const Pose& pose) {
    const Matrix4 matrix = vehicle::poseMatrix(pose);
    for (ScxMesh& mesh : model.meshes) {
        for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
            const Vec3 p = vehicle::transformPoint(
                matrix, {mesh.positions[i] * vehicle::kMeshScale, mesh.positions[i + 1] * vehicle::kMeshScale,
                         mesh.positions[i + 2] * vehicle::kMeshScale});
            // The posed point in metres is written back times 100; a vertex at 2.5 m after posing
            // is stored as 250.
            for (int axis = 0; axis < 3; ++axis) mesh.positions[i + axis] = static_cast<float>(p[axis] * 100.0);
        }
        for (std::size_t i = 0; i + 2 < mesh.normals.size(); i += 3) {
            // transformDirection turns normals without moving them by the pose's translation; they
            // are not renormalised here.
            const Vec3 n = vehicle::transformDirection(matrix, {mesh.normals[i], mesh.normals[i + 1], mesh.normals[i + 2]});
            for (int axis = 0; axis < 3; ++axis) mesh.normals[i + axis] = static_cast<float>(n[axis]);
        }
    }
}

// The city's physics-only mesh: it shapes the ground but has nothing to draw.
bool isCollisionOnly(std::string_view pack, std::string_view modelPath, std::string_view alias, const ScxModel& model) {
    // Only one exact pack and model path can qualify; every other mesh counts as drawable.
    if (pack != "maps/city.rpk" || modelPath != "maps/city/meshes/c1_phys.scx") return false;
    if (!equalsIgnoringAsciiCase(alias, "c1_phys") || model.version != 3 || model.meshes.empty()) return false;
    // The empty-meshes check above matters because all_of is true on an empty range. Each mesh
    // must carry the given name and have no texture on either layer, and an absent second layer
    // counts as no texture.
    return std::all_of(model.meshes.begin(), model.meshes.end(), [](const ScxMesh& mesh) {
        return mesh.name == "_picsasag" && mesh.textureIndex == kScxNoTexture &&
               (!mesh.layer2Index || *mesh.layer2Index == kScxNoTexture);
    });
}

std::size_t triangleCount(const ScxModel& model) {
    std::size_t triangles = 0;
    // Integer division drops leftover indices, so a mesh with 10 indices counts as 3 triangles.
    for (const ScxMesh& mesh : model.meshes) triangles += mesh.indexTotal / 3;
    return triangles;
}

// Registers a model as one pinned terrain group with a single placement at
// its box.
void registerTerrainGroup(Loader& loader, const std::string& packPath, std::uint32_t renderId, std::string alias,
                          const Box3& bounds) {
    MapObjectGroup group;
    // The key uses fixed values (category Other, Static, Always) with the pack and render id, so a
    // render gives the same key every time it is registered.
    group.key = groupKey(packPath, renderId, ObjectCategory::Other, Mobility::Static, Daypart::Always);
    group.pack = packPath;
    group.renderId = renderId;
    group.alias = std::move(alias);
    group.pinned = true;
    group.role = OcclusionRole::Terrain;
    GroupPlacement placement;
    // The matrix is identity because any ground pose has already been applied to the vertices. The
    // streaming bounds keep only the x and z extents of the box.
    placement.matrix = vehicle::identityMatrix();
    placement.position = bounds.centre();
    placement.bounds = StreamBounds{bounds.min[0], bounds.max[0], bounds.min[2], bounds.max[2]};
    group.placements.push_back(placement);
    loader.load.groups.push_back(std::move(group));
}

Result<void> meshSource(Loader& loader, const std::string& packPath, const RpakEntry& render,
                        const std::optional<Pose>& groundPose) {
    // Each TRY hands its failure, pending reads included, back to addMeshSource, which decides
    // between a warning and an abort.
    const ModelSource source = TRY(loader.store.modelForResource(packPath, render.typeId));
    const std::string modelPath = TRY(normalizeGamePath(source.path));
    ScxModel model = TRY(loader.readModel(modelPath));
    // The pose is applied before bounds, triangle counts and the sink see the model, so all of
    // them get the posed geometry.
    if (groundPose) applyPose(model, *groundPose);
    MapMeshSource record;
    record.pack = packPath;
    record.renderId = render.typeId;
    record.model = modelPath;
    record.meshes = model.meshes.size();
    record.triangles = triangleCount(model);
    record.textures = source.textures;
    record.collisionOnly = isCollisionOnly(packPath, modelPath, render.alias, model);
    record.bounds = metreBounds(model);
    for (const std::string& warning : model.warnings) loader.load.warnings.push_back(std::format("{}: {}", modelPath, warning));
    // The sink gets every model as terrain and as collision, collision-only ones included; for
    // those, only the group registration below is skipped.
    if (loader.sink) {
        loader.sink->addTerrain(model, source.textures);
        loader.sink->addCollision(model);
    }
    if (record.collisionOnly) ++loader.load.collisionOnlyMeshes;
    // A model with empty bounds still adds its triangles and a mesh source record, but gets no
    // group.
    if (!record.collisionOnly && !record.bounds.empty) {
        registerTerrainGroup(loader, packPath, render.typeId, render.alias, record.bounds);
    }
    loader.load.triangles += record.triangles;
    loader.load.meshSources.push_back(std::move(record));
    return {};
}

}  // namespace

// Normalising here means callers may pass raw catalogue paths; singleGroundRenders passes
// source.path as it comes.
Result<ScxModel> Loader::readModel(std::string_view path) const {
    const std::string normalised = TRY(normalizeGamePath(path));
    const Bytes bytes = TRY(files.read(normalised));
    return parseScx(bytes);
}

// "maps/city.rpk" becomes "maps/city.rdb"; a path without the .rpk suffix just gets .rdb appended,
// so "maps/x" becomes "maps/x.rdb".
std::string placementFilePath(std::string_view packPath) {
    std::string path(packPath);
    if (path.ends_with(".rpk")) path.resize(path.size() - 4);
    return path + ".rdb";
}

Result<void> addMeshSource(Loader& loader, const std::string& packPath, const RpakEntry& render,
                           const std::optional<Pose>& groundPose) {
    auto added = meshSource(loader, packPath, render, groundPose);
    if (!added) {
        // A pending read is returned so the driver can read the file and retry. Any other failure
        // becomes a warning such as "0xff: <message>" for render 255, and the load goes on.
        if (added.error().isPending()) return added;
        loader.load.warnings.push_back(std::format("0x{:x}: {}", render.typeId, added.error().message()));
    } else {
        ++loader.load.loaded;
    }
    // Progress is reported after failures too, but loaded counts only successes, so it can end
    // below total.
    if (loader.progress) loader.progress(loader.load.loaded, loader.load.total);
    return {};
}

// Expects source.ground to be set, because its renderId is read without a check.
Result<void> addPackedGround(Loader& loader, const MapSource& source, const PackedGround& packed) {
    // 1. Collision first: the packed ground's own collision meshes replace
    //    the walls its drawn meshes would give.
    if (loader.sink) {
        for (const ScxModel& collision : packed.collision) loader.sink->addCollision(collision);
        loader.sink->addTerrain(packed.model, {});
        // The drawn model becomes collision only when the packed ground brings no collision meshes
        // of its own.
        if (packed.collision.empty()) loader.sink->addCollision(packed.model);
    }
    MapMeshSource record;
    record.pack = source.path;
    record.renderId = source.ground->renderId;
    record.model = "packed ground";
    record.meshes = packed.model.meshes.size();
    record.triangles = triangleCount(packed.model);
    record.bounds = metreBounds(packed.model);
    if (!record.bounds.empty) registerTerrainGroup(loader, source.path, record.renderId, "packed ground", record.bounds);
    loader.load.triangles += record.triangles;
    loader.load.meshSources.push_back(std::move(record));
    ++loader.load.loaded;
    if (loader.progress) loader.progress(loader.load.loaded, loader.load.total);
    return {};
}

Result<std::vector<const RpakEntry*>> singleGroundRenders(Loader& loader, const std::string& packPath,
                                                           const RpakFile& pack, const GroundRecord& ground) {
    const ResolvedResource gameType = TRY(loader.store.resource(packPath, ground.gameType));
    const std::optional<std::string> native = parseEntryProperties(gameType.entry->data).first("native");
    // Each empty result means the pack is not treated as one ground. It needs a game type whose
    // "native" property trims and lowercases to "ground", a render with a "mesh" property that is
    // no render's parent, and a model with at least one index.
    if (!native || asciiLower(trimAsciiSpace(*native)) != "ground") return std::vector<const RpakEntry*>{};
    const RpakEntry* render = renderById(pack, ground.renderId);
    if (!render || !parseEntryProperties(render->data).first("mesh")) return std::vector<const RpakEntry*>{};
    for (const RpakEntry& entry : pack.entries) {
        if (isType14(entry) && entry.superId == render->typeId) return std::vector<const RpakEntry*>{};
    }
    const ModelSource source = TRY(loader.store.modelForResource(packPath, render->typeId));
    const ScxModel model = TRY(loader.readModel(source.path));
    if (std::none_of(model.meshes.begin(), model.meshes.end(), [](const ScxMesh& m) { return m.indexTotal > 0; })) {
        return std::vector<const RpakEntry*>{};
    }
    // The ground render's parent and every render whose parent chain reaches it.
    const RpakEntry* parent = renderById(pack, render->superId);
    // With no parent render found, the ground render alone is the family.
    if (!parent) return std::vector<const RpakEntry*>{render};
    std::vector<const RpakEntry*> family;
    for (const RpakEntry& entry : pack.entries) {
        if (!isType14(entry)) continue;
        // A fresh visited set for each entry ends the walk on a loop in the superId chain; it also
        // ends at the parent or at a missing render.
        std::set<std::uint32_t> visited;
        const RpakEntry* at = &entry;
        while (at && at != parent && visited.insert(at->typeId).second) at = renderById(pack, at->superId);
        if (at == parent) family.push_back(&entry);
    }
    // The ground render is always in the result; it is put at the front only when its own walk did
    // not reach the parent.
    if (std::find(family.begin(), family.end(), render) == family.end()) family.insert(family.begin(), render);
    return family;
}

Result<MapLoad> loadSingleGround(Loader& loader, const RpakFile& pack, const GroundRecord& ground,
                                 const std::vector<const RpakEntry*>& renders) {
    MapLoad& load = loader.load;
    // A single source record is added, not marked packed, with one chunk render per family member;
    // total is set before the loop so progress reads n of total.
    load.sources.push_back({load.pack, ground, false, renders.size()});
    load.total = renders.size();
    // This TRY aborts only on pending reads, since addMeshSource turns every other failure into a
    // warning.
    for (const RpakEntry* render : renders) TRY(addMeshSource(loader, load.pack, *render, ground.pose));
    // The result is moved out of loader.load, leaving the loader's copy moved-from.
    return std::move(load);
}

}  // namespace velk::world::steps

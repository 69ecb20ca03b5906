// The placed objects of a map source: placements grouped by object type,
// each type read once from its CFG, and every placement turned into
// instances of the type's renders, a prop, a sound emitter or a traffic
// fixture as the type asks.
#include <algorithm>
#include <cmath>
#include <format>
#include <unordered_map>

#include "engine/base/ascii.h"
#include "engine/data/entry_properties.h"
#include "engine/data/game_path.h"
#include "engine/world/map_load_steps.h"

namespace velk::world::steps {
namespace {

// One object type with pointers to its placements inside the vector loadObjects walks; the
// pointers are only valid while loadObjects runs, since that vector is either the caller's or a
// local copy read from the placement file.
struct TypePlacements {
    std::uint32_t typeId = 0;
    std::vector<const MapPlacement*> placements;
};

// One trailing 'r' or 'R' is dropped before parsing, so "30r" reads as 30; what is left must be
// exactly one finite number, otherwise nullopt, and soundLine then rejects the whole line.
std::optional<double> soundNumber(std::string_view token) {
    if (!token.empty() && (token.back() == 'r' || token.back() == 'R')) token.remove_suffix(1);
    const auto numbers = parseNumberList(token);
    if (!numbers || numbers->size() != 1 || !std::isfinite((*numbers)[0])) return std::nullopt;
    return (*numbers)[0];
}

// sfx_loop id radius [from to]; sfx_random id radius [min max [from to]].
std::optional<AmbientEmitter> soundLine(const vehicle::UnknownLine& line, EmitterKind kind) {
    // Every argument must parse or the line is dropped; negative values are clamped to 0, so "-5"
    // becomes 0.
    std::vector<double> values;
    for (const std::string& arg : line.args) {
        const std::optional<double> value = soundNumber(arg);
        if (!value) return std::nullopt;
        values.push_back(std::max(*value, 0.0));
    }
    // The id must be a whole number from 1 to 2^32-1 so the cast below cannot overflow; a clamped
    // negative id is 0 and fails here too.
    if (values.empty() || values[0] < 1 || values[0] > 4294967295.0 || values[0] != std::trunc(values[0])) {
        return std::nullopt;
    }
    // Missing trailing arguments take defaults: radius 0, both delays 1, hours 0 to 24.
    auto at = [&](std::size_t index, double fallback) { return index < values.size() ? values[index] : fallback; };
    AmbientEmitter emitter;
    emitter.kind = kind;
    emitter.sound = static_cast<std::uint32_t>(values[0]);
    emitter.radius = at(1, 0);
    // The hour pair sits at indices 4 and 5 for random sounds, after the two delays, and at 2 and
    // 3 for loops. Example: "sfx_random 12 30 2 4 20 6" gives sound 12, radius 30, delays 2 to 4,
    // hours 20 to 6.
    const std::size_t hours = kind == EmitterKind::Random ? 4 : 2;
    if (kind == EmitterKind::Random) {
        emitter.minDelay = at(2, 1);
        emitter.maxDelay = at(3, 1);
    }
    emitter.fromHour = at(hours, 0);
    emitter.toHour = at(hours + 1, 24);
    return emitter;
}

// Only the last readable sfx_loop line survives and it goes first; then up to 16 readable
// sfx_random lines follow in file order, and unreadable ones do not count toward the 16.
std::vector<AmbientEmitter> typeSounds(const vehicle::PartConfig& config) {
    std::vector<AmbientEmitter> sounds;
    std::optional<AmbientEmitter> loop;
    for (const vehicle::UnknownLine* line : config.unknownLines("sfx_loop")) {
        if (auto emitter = soundLine(*line, EmitterKind::Loop)) loop = emitter;
    }
    if (loop) sounds.push_back(*loop);
    std::size_t randoms = 0;
    for (const vehicle::UnknownLine* line : config.unknownLines("sfx_random")) {
        if (randoms == 16) break;
        if (auto emitter = soundLine(*line, EmitterKind::Random)) {
            sounds.push_back(*emitter);
            ++randoms;
        }
    }
    return sounds;
}

void addBoxCorners(Box3& box, const Matrix4& matrix, const Vec3& half) {
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 of the corner number pick the sign on x, y and z, so corners 0 to 7
        // visit all eight box corners once; transforming each lets a rotated box widen the bounds
        // to cover it.
        const Vec3 local{corner & 1 ? half[0] : -half[0], corner & 2 ? half[1] : -half[1],
                         corner & 4 ? half[2] : -half[2]};
        box.add(vehicle::transformPoint(matrix, local));
    }
}

std::optional<Vec3> boxHalfExtents(const vehicle::BodyConfig& body) {
    // Only a "box" shape (any letter case) with three single finite numbers after it is accepted;
    // the numbers are kept as given and used as half extents, so "box 0.5 0.5 0.5" spans 1 m on
    // each axis.
    if (body.shape.size() < 4 || asciiLower(body.shape[0]) != "box") return std::nullopt;
    Vec3 half{};
    for (int axis = 0; axis < 3; ++axis) {
        const auto numbers = parseNumberList(body.shape[static_cast<std::size_t>(axis) + 1]);
        if (!numbers || numbers->size() != 1 || !std::isfinite((*numbers)[0])) return std::nullopt;
        half[static_cast<std::size_t>(axis)] = (*numbers)[0];
    }
    return half;
}

// 4. The box of the bodies that weigh something and collide; a body that
//    cannot be read is a warning.
Result<void> physicalBounds(Loader& loader, const vehicle::PartConfig& config, MapObjectType& type) {
    bool anyBody = false;
    for (const vehicle::BodyConfig& body : config.bodies) {
        // Bodies that weigh nothing or do not collide add neither mass nor bounds and do not make
        // the type movable.
        if (body.mass <= 0 || !body.collides()) continue;
        anyBody = true;
        type.mass += body.mass;
        const Matrix4 pose = vehicle::poseMatrix(body.pose);
        if (const auto half = boxHalfExtents(body)) {
            addBoxCorners(type.bounds, pose, *half);
            continue;
        }
        // Shapes that are neither a readable box nor an .scx path still count toward anyBody and
        // mass but add no bounds.
        if (body.shape.empty() || !asciiLower(body.shape[0]).ends_with(".scx")) continue;
        auto model = loader.readModel(body.shape[0]);
        if (!model) {
            // A pending read goes back to the caller and ends the type; any other failure is a
            // warning and this body adds no bounds.
            if (model.error().isPending()) return std::unexpected(model.error());
            loader.load.warnings.push_back(std::format("Prop collision {}: {}", type.alias, model.error().message()));
            continue;
        }
        for (const ScxMesh& mesh : model->meshes) {
            // Positions are flat x, y, z triples; the i + 2 bound skips a trailing partial triple.
            // Each point is scaled by kMeshScale before the body pose is applied.
            for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
                type.bounds.add(vehicle::transformPoint(pose, {mesh.positions[i] * vehicle::kMeshScale,
                                                               mesh.positions[i + 1] * vehicle::kMeshScale,
                                                               mesh.positions[i + 2] * vehicle::kMeshScale}));
            }
        }
    }
    // Fallback when colliding bodies with mass gave no bounds: the first "bounds" line with six
    // finite numbers adds its two corners as given, with no pose applied; lines with another count
    // or an unreadable number are skipped.
    if (anyBody && type.bounds.empty) {
        for (const vehicle::UnknownLine* line : config.unknownLines("bounds")) {
            if (line->args.size() != 6) continue;
            std::vector<double> numbers;
            for (const std::string& arg : line->args) {
                const auto value = parseNumberList(arg);
                if (value && value->size() == 1 && std::isfinite((*value)[0])) numbers.push_back((*value)[0]);
            }
            if (numbers.size() != 6) continue;
            type.bounds.add({numbers[0], numbers[1], numbers[2]});
            type.bounds.add({numbers[3], numbers[4], numbers[5]});
            break;
        }
    }
    // Movable needs both a colliding body with mass and non-empty bounds; a type whose only body
    // has mass 0 stays Static.
    type.mobility = anyBody && !type.bounds.empty ? Mobility::Movable : Mobility::Static;
    return {};
}

// 5. A movable object that hovers up to 2 m over the ground is set down on it.
Matrix4 settled(const Loader& loader, const Matrix4& pose, const Box3& box) {
    // Without a sink there is no ground to ask, so the pose is kept.
    if (!loader.sink) return pose;
    const double y = box.min[1];
    // Probes are the centre and four corners of the box's bottom face, in the object's own frame,
    // then placed by pose.
    const Vec3 bottoms[] = {{(box.min[0] + box.max[0]) / 2, y, (box.min[2] + box.max[2]) / 2},
                            {box.min[0], y, box.min[2]},
                            {box.max[0], y, box.min[2]},
                            {box.min[0], y, box.max[2]},
                            {box.max[0], y, box.max[2]}};
    std::optional<double> largest;
    for (const Vec3& bottom : bottoms) {
        const Vec3 corner = vehicle::transformPoint(pose, bottom);
        // The third argument is the probe height raised by 0.05, so ground level with the bottom
        // is still found.
        const std::optional<double> ground = loader.sink->groundHeight(corner[0], corner[2], corner[1] + 0.05);
        if (!ground) continue;
        // The gap is negative when ground lies below the probe; keeping the largest keeps the
        // highest ground under any probe.
        const double gap = *ground - corner[1];
        if (!largest || gap > *largest) largest = gap;
    }
    Matrix4 result = pose;
    // The pose only moves down, and only for gaps from -2 to just under -0.01. Example: bottom at
    // 1.5 over ground at 0 gives -1.5 and the object drops to 0; at 3 m the gap -3 is out of range
    // and it stays; a sunk object has a positive gap and stays.
    if (largest && *largest >= -2 && *largest < -0.01) result[1][3] += *largest;
    return result;
}

// Translation is read from column 3, the same column settled adjusts in row 1.
Vec3 translationOf(const Matrix4& m) { return {m[0][3], m[1][3], m[2][3]}; }

// The group of a render of a type, made on first use. Callers keep the
// answer per render id: the key is text, and a type has thousands of
// placements but few renders.
std::size_t groupFor(Loader& loader, const std::string& pack, std::uint32_t renderId, const MapObjectType& type,
                     Daypart daypart, std::size_t expected) {
    // Pack, render, category, mobility and daypart all go into the key, so one render used by
    // static and movable types, or by day and night, lands in separate groups.
    const std::string key = groupKey(pack, renderId, type.category, type.mobility, daypart);
    // The next group index is stored only when the key is new; otherwise found points at the
    // existing entry.
    auto [found, added] = loader.groupIndex.try_emplace(key, loader.load.groups.size());
    if (added) {
        MapObjectGroup group;
        group.key = key;
        group.pack = pack;
        group.renderId = renderId;
        group.alias = type.alias;
        group.category = type.category;
        group.mobility = type.mobility;
        group.daypart = daypart;
        // Movable objects and any categorized type draw as props; only uncategorized static ones
        // are structures.
        group.role = type.movable() || type.category != ObjectCategory::Other ? OcclusionRole::Prop
                                                                              : OcclusionRole::Structure;
        // The reserve is sized from the placement count of the type that creates the group; it is
        // only a capacity hint.
        group.placements.reserve(expected);
        loader.load.groups.push_back(std::move(group));
        // objectGroups keeps creation order so registerObjectGroups can later visit just the
        // object groups.
        loader.objectGroups.push_back(found->second);
    }
    return found->second;
}

Result<void> loadType(Loader& loader, const MapSource& source, const TypePlacements& entry) {
    const ResolvedResource resolved = TRY(loader.store.resource(source.path, entry.typeId));
    // Entries of any other type end the type silently: no warning, no count, nothing added.
    if (resolved.entry->type != static_cast<std::uint8_t>(RpakEntryType::ObjectType)) return {};
    const std::string typePack = TRY(normalizePackPath(resolved.packPath));
    const vehicle::PartConfig config = TRY(vehicle::parseIcfgPayload(resolved.entry->data));
    MapObjectType type;
    type.typeId = entry.typeId;
    type.alias = resolved.entry->alias;
    type.category = objectCategory(type.alias);
    // A copy, so capping it leaves the shared grouping untouched.
    std::vector<const MapPlacement*> placements = entry.placements;
    if (placements.size() > kMaxPlacementsPerType) {
        loader.load.warnings.push_back(std::format("Object type 0x{:x}: {} placements, only the first {} are kept",
                                                   entry.typeId, placements.size(), kMaxPlacementsPerType));
        placements.resize(kMaxPlacementsPerType);
    }

    // 3. Ambience.
    for (const AmbientEmitter& sound : typeSounds(config)) {
        for (const MapPlacement* placement : placements) {
            AmbientEmitter emitter = sound;
            emitter.pack = typePack;
            emitter.position = placement->pose.position;
            loader.load.emitters.push_back(emitter);
        }
    }
    // 4. Physical bounds.
    TRY(physicalBounds(loader, config, type));

    // 5. Movable objects settle on the ground and become props.
    std::vector<Matrix4> matrices;
    matrices.reserve(placements.size());
    for (const MapPlacement* placement : placements) {
        const Matrix4 pose = vehicle::poseMatrix(placement->pose);
        matrices.push_back(type.movable() ? settled(loader, pose, type.bounds) : pose);
        // Only movable types become props, with the settled matrix.
        if (type.movable()) loader.load.props.push_back({type.typeId, type.alias, matrices.back(), type.bounds, type.mass});
    }

    // 6. Traffic fixtures.
    const Bytes payload = resolved.entry->data;
    std::string subtype;
    // The subtype is the zero-terminated text starting at byte 8 of the payload; a payload of 8
    // bytes or fewer gives an empty subtype.
    for (std::size_t i = 8; i < payload.size() && payload[i] != 0; ++i) subtype.push_back(static_cast<char>(payload[i]));
    if (const auto kind = trafficFixtureKind(subtype, type.alias)) {
        for (const MapPlacement* placement : placements) {
            loader.load.fixtures.push_back({*kind, placement->pose.position, placement->pose});
        }
    }

    // 7. Render instances.
    const std::vector<Daypart> dayparts = renderDayparts(config.renders);
    for (std::size_t r : selectedRenders(config.renders)) {
        const vehicle::RenderConfig& render = config.renders[r];
        MapObjectRender used{render.resource, render.pose, render.variants.value_or(std::vector<std::uint32_t>{}),
                             render.colors.value_or(std::vector<std::uint32_t>{}), dayparts[r]};
        const std::optional<Matrix4> renderPose =
            render.pose ? std::optional(vehicle::poseMatrix(*render.pose)) : std::nullopt;
        std::unordered_map<std::uint32_t, std::size_t> groupOfRender;
        for (std::size_t p = 0; p < placements.size(); ++p) {
            // One index picks both variant and colour by modulo, so with two of each, index 1
            // takes the second variant and the second colour.
            const std::uint32_t index = variantIndex(placements[p]->seed, placements[p]->pose.position);
            const std::uint32_t renderId = used.variants.empty() ? used.resource : used.variants[index % used.variants.size()];
            GroupPlacement instance;
            // The render pose is applied after the placement matrix, so a render offset is
            // measured in the object's frame.
            instance.matrix = renderPose ? vehicle::multiply(matrices[p], *renderPose) : matrices[p];
            instance.position = translationOf(instance.matrix);
            // Only the low 24 bits of the colour are kept.
            if (!used.colors.empty()) instance.paintColor = used.colors[index % used.colors.size()] & 0xFFFFFF;
            instance.mobility = type.mobility;
            instance.radius = type.radius();
            instance.sourcePlacement = placements[p]->id;
            // The cache spares building the text key once per placement; it is local to one render
            // because each render can have its own daypart.
            auto [known, fresh] = groupOfRender.try_emplace(renderId, 0);
            if (fresh) known->second = groupFor(loader, typePack, renderId, type, used.daypart, placements.size());
            // The group is reached by index because groupFor may push to load.groups and move its
            // elements.
            loader.load.groups[known->second].placements.push_back(std::move(instance));
        }
        type.renders.push_back(std::move(used));
    }

    // 8. Static objects collide through their boxes.
    if (!type.movable() && loader.sink) {
        for (const vehicle::BodyConfig& body : config.bodies) {
            const auto half = body.collides() ? boxHalfExtents(body) : std::nullopt;
            if (!half) continue;
            const Matrix4 bodyPose = vehicle::poseMatrix(body.pose);
            for (const Matrix4& matrix : matrices) loader.sink->addBox(vehicle::multiply(matrix, bodyPose), *half);
        }
    }
    // Only kept placements are counted, so a capped type adds kMaxPlacementsPerType.
    loader.load.objects += placements.size();
    loader.load.types.push_back(std::move(type));
    return {};
}

}  // namespace

Result<void> loadObjects(Loader& loader, const MapSource& source, const std::vector<MapPlacement>* packedPlacements) {
    // 1. The placements, grouped by type in first-seen order.
    std::vector<MapPlacement> fromFile;
    // Packed placements come from the caller; otherwise they are read from the file beside the
    // pack, and a missing file means no objects, not an error.
    if (!packedPlacements) {
        const std::string path = placementFilePath(source.path);
        if (!loader.files.exists(path)) return {};
        const Bytes bytes = TRY(loader.files.read(path));
        const RpakFile* pack = TRY(loader.store.pack(source.path));
        std::vector<std::uint16_t> slots;
        // Each dependency gives the top 16 bits of its id, in dependency order, as slots for
        // parsing the placement file.
        for (const RpakDependency& dependency : pack->dependencies) slots.push_back(static_cast<std::uint16_t>(dependency.id >> 16));
        fromFile = parsePlacementFile(bytes, slots);
    }
    const std::vector<MapPlacement>& placements = packedPlacements ? *packedPlacements : fromFile;
    std::vector<TypePlacements> types;
    std::unordered_map<std::uint32_t, std::size_t> typeIndex;
    // Types keep first-seen order, which fixes the order of emitters, props, fixtures and groups.
    for (const MapPlacement& placement : placements) {
        auto [found, added] = typeIndex.try_emplace(placement.typeId, types.size());
        if (added) types.push_back({placement.typeId, {}});
        types[found->second].placements.push_back(&placement);
    }
    // 2.–9. Once per type.
    for (const TypePlacements& type : types) {
        auto loaded = loadType(loader, source, type);
        // Non-pending failures can only come from the first lookups in loadType, before it adds
        // anything, so a warned type leaves no partial output.
        if (!loaded) {
            if (loaded.error().isPending()) return loaded;
            loader.load.warnings.push_back(std::format("Object type 0x{:x}: {}", type.typeId, loaded.error().message()));
        }
    }
    return {};
}

Result<void> registerObjectGroups(Loader& loader) {
    // Groups absent from objectGroups, such as mesh groups, are never looked at and always kept.
    std::vector<bool> keep(loader.load.groups.size(), true);
    for (std::size_t index : loader.objectGroups) {
        MapObjectGroup& group = loader.load.groups[index];
        // The group's render is looked up again; a pending read aborts, any other failure drops
        // the group with a warning.
        auto render = loader.store.resource(group.pack, group.renderId);
        if (!render) {
            if (render.error().isPending()) return std::unexpected(render.error());
            loader.load.warnings.push_back(
                std::format("Map render metadata {}:0x{:x}: {}", group.pack, group.renderId, render.error().message()));
            keep[index] = false;
            continue;
        }
        // A render alias naming night forces Night even if the CFG flags gave another daypart.
        if (aliasNamesNight(render->entry->alias)) group.daypart = Daypart::Night;
        if (group.daypart == Daypart::Night) {
            ++loader.load.nightVariants;
            loader.load.nightInstances += group.placements.size();
        }
    }
    std::vector<MapObjectGroup> kept;
    kept.reserve(loader.load.groups.size());
    // Compaction shifts later groups down, so indices stored in groupIndex and objectGroups no
    // longer match load.groups once this returns.
    for (std::size_t i = 0; i < loader.load.groups.size(); ++i) {
        if (keep[i]) kept.push_back(std::move(loader.load.groups[i]));
    }
    loader.load.groups = std::move(kept);
    return {};
}

}  // namespace velk::world::steps

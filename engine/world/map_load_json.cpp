/*
 * Turns a MapLoad into a single JSON object string built with a JsonWriter. It writes the
 * top-level counts and a "loaded/total" progress string, then arrays of sources, mesh sources and
 * groups. After those come the prop and emitter counts, fixture counts per kind, night and
 * collision-only counts, the scene's fog and camera, and the warnings. The detail flag only
 * decides whether each group also lists its instance matrices and paint colours; every other key
 * is written in both modes.
 */
#include "engine/world/map_load_json.h"

#include <format>
#include <map>

#include "engine/data/json_writer.h"

namespace velk::world {
namespace {

// Any mobility other than Movable is reported as "static".
std::string_view mobilityName(Mobility mobility) { return mobility == Mobility::Movable ? "movable" : "static"; }

// Structure breaks out of the switch to the shared return, so it and any value the switch does not
// list come out as "structure".
std::string_view roleName(OcclusionRole role) {
    switch (role) {
    case OcclusionRole::Terrain: return "terrain";
    case OcclusionRole::Prop: return "prop";
    case OcclusionRole::Structure: break;
    }
    return "structure";
}

void writeVec3(JsonWriter& json, const Vec3& v) { json.beginArray().value(v[0]).value(v[1]).value(v[2]).endArray(); }

// An empty box is written as JSON null instead of a min/max object, so readers of "bounds" must
// accept null.
void writeBox(JsonWriter& json, const Box3& box) {
    if (box.empty) {
        json.null();
        return;
    }
    json.beginObject().key("min");
    writeVec3(json, box.min);
    json.key("max");
    writeVec3(json, box.max);
    json.endObject();
}

// Column-major, as the page's matrices take them.
void writeMatrix(JsonWriter& json, const Matrix4& m) {
    json.beginArray();
    // Columns in the outer loop and rows in the inner one put m[row][column] at index
    // column*4+row; for example m[1][3] becomes the 14th value (index 13).
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) json.value(m[row][column]);
    }
    json.endArray();
}

}  // namespace

std::string mapLoadJson(const MapLoad& load, MapJsonDetail detail) {
    JsonWriter json;
    json.beginObject().key("pack").value(load.pack).key("singleGround").value(load.singleGround);
    json.key("loaded").value(std::uint64_t{load.loaded}).key("total").value(std::uint64_t{load.total});
    // The same two numbers again as display text, e.g. loaded 3 of total 7 gives "3/7".
    json.key("progress").value(std::format("{}/{}", load.loaded, load.total));
    json.key("triangles").value(std::uint64_t{load.triangles}).key("objects").value(std::uint64_t{load.objects});

    json.key("sources").beginArray();
    for (const MapSource& source : load.sources) {
        json.beginObject().key("path").value(source.path).key("ground");
        // A source without a ground record writes "ground": null rather than leaving the key out.
        if (source.ground) {
            json.beginObject().key("gameType").value(source.ground->gameType);
            json.key("renderId").value(source.ground->renderId).endObject();
        } else {
            json.null();
        }
        json.key("packedGround").value(source.packedGround);
        json.key("chunkRenders").value(std::uint64_t{source.chunkRenders}).endObject();
    }
    json.endArray();

    json.key("meshes").beginArray();
    for (const MapMeshSource& mesh : load.meshSources) {
        json.beginObject().key("pack").value(mesh.pack).key("renderId").value(mesh.renderId);
        json.key("model").value(mesh.model).key("meshes").value(std::uint64_t{mesh.meshes});
        json.key("triangles").value(std::uint64_t{mesh.triangles}).key("collisionOnly").value(mesh.collisionOnly);
        json.key("textures").beginArray();
        for (const std::string& texture : mesh.textures) json.value(texture);
        json.endArray().key("bounds");
        writeBox(json, mesh.bounds);
        json.endObject();
    }
    json.endArray();

    json.key("groups").beginArray();
    for (const MapObjectGroup& group : load.groups) {
        json.beginObject().key("key").value(group.key).key("pack").value(group.pack);
        json.key("renderId").value(group.renderId).key("alias").value(group.alias);
        json.key("category").value(categoryName(group.category)).key("mobility").value(mobilityName(group.mobility));
        json.key("daypart").value(daypartName(group.daypart)).key("role").value(roleName(group.role));
        // The placement count is written at both detail levels, so a summary still shows how many
        // instances each group has.
        json.key("pinned").value(group.pinned).key("placements").value(std::uint64_t{group.placements.size()});
        if (detail == MapJsonDetail::Placements) {
            json.key("instances").beginArray();
            for (const GroupPlacement& placement : group.placements) {
                json.beginObject().key("matrix");
                writeMatrix(json, placement.matrix);
                // The "paint" key appears only when the placement has a colour; otherwise it is
                // absent, not null.
                if (placement.paintColor) json.key("paint").value(*placement.paintColor);
                json.endObject();
            }
            json.endArray();
        }
        json.endObject();
    }
    json.endArray();

    json.key("props").value(std::uint64_t{load.props.size()});
    json.key("emitters").value(std::uint64_t{load.emitters.size()});
    // A std::map keyed by fixture name gives each kind one key, in sorted order; kinds with no
    // fixtures are left out, and no fixtures at all gives {}.
    std::map<std::string_view, std::uint64_t> fixtures;
    for (const TrafficFixture& fixture : load.fixtures) ++fixtures[trafficFixtureName(fixture.kind)];
    json.key("fixtures").beginObject();
    for (const auto& [kind, count] : fixtures) json.key(kind).value(count);
    json.endObject();
    json.key("nightVariants").value(std::uint64_t{load.nightVariants});
    json.key("nightInstances").value(std::uint64_t{load.nightInstances});
    json.key("collisionOnlyMeshes").value(std::uint64_t{load.collisionOnlyMeshes});

    const MapScene& scene = load.scene;
    json.key("scene").beginObject().key("fog").beginObject().key("color").value(scene.fogColor);
    json.key("near").value(scene.fogNear).key("far").value(scene.fogFar).key("enabled").value(scene.fogEnabled);
    json.endObject().key("background").value(scene.background);
    // The camera's near and far sit directly in "scene", beside the fog's own near and far, which
    // are nested under "fog".
    json.key("near").value(scene.cameraNear).key("far").value(scene.cameraFar);
    // Both camera keys are written only when both values are present; if either is absent, neither
    // key appears.
    if (scene.orbitTarget && scene.cameraPosition) {
        json.key("orbitTarget");
        writeVec3(json, *scene.orbitTarget);
        json.key("cameraPosition");
        writeVec3(json, *scene.cameraPosition);
    }
    json.endObject();

    json.key("warnings").beginArray();
    for (const std::string& warning : load.warnings) json.value(warning);
    // endArray closes the warnings and endObject closes the top-level object opened at the start,
    // so the text is complete before take returns it.
    json.endArray().endObject();
    return json.take();
}

}  // namespace velk::world

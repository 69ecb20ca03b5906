/*
 * Writes a ChangeBatch as JSON through a JsonWriter. batchJson always writes state, console,
 * render and files, then each other part only when it is set or non-empty, so an absent key means
 * no change. For camera and envmap, a set outer optional with an empty inner value writes null,
 * meaning the engine keeps its camera or the map was cleared.
 */
#include "engine/game/change_batch.h"

namespace velk::game {

namespace {

// A pose is [x, y, z, yaw] with each value narrowed to float before writing, or null when absent.
void writePose(JsonWriter& out, const std::optional<ScenePose>& pose) {
    if (!pose) {
        out.null();
        return;
    }
    out.beginArray();
    for (double value : {pose->x, pose->y, pose->z, pose->yaw}) out.value(float(value));
    out.endArray();
}

void writeResource(JsonWriter& out, std::string_view pack, std::uint32_t id) {
    out.beginObject().key("pack").value(pack).key("id").value(id).endObject();
}

void writePoint(JsonWriter& out, const ui::Vec3& point) {
    out.beginArray().value(float(point.x)).value(float(point.y)).value(float(point.z)).endArray();
}

}  // namespace

void writeScriptCamera(JsonWriter& out, const std::optional<ui::ScriptCamera>& camera) {
    if (!camera) {
        out.null();
        return;
    }
    out.beginObject().key("id").value(camera->resourceId).key("position");
    writePoint(out, camera->position);
    out.key("look");
    writePoint(out, camera->look);
    out.key("fov").value(float(camera->fieldOfView)).key("near").value(float(camera->nearPlane));
    out.key("far").value(float(camera->farPlane)).key("smooth").value(float(camera->smoothing));
    out.key("pathChase").value(camera->pathChase).endObject();
}

// Each enumerator has a case; a value outside the enum, such as one cast from an integer, falls
// through to "failed".
std::string_view gameStateName(GameState state) {
    switch (state) {
        case GameState::Starting: return "starting";
        case GameState::Running: return "running";
        case GameState::Failed: return "failed";
        case GameState::Exited: return "exited";
    }
    return "failed";
}

void writeSceneRequest(JsonWriter& out, const SceneRequest& request) {
    out.beginObject().key("key").value(sceneKey(request)).key("map");
    writeResource(out, request.mapPack, request.mapResourceId);
    out.key("chassis");
    // A request without a chassis writes null, so the key is always present.
    if (request.chassis) writeResource(out, request.chassis->pack, request.chassis->id);
    else out.null();
    out.key("start");
    writePose(out, request.start);
    out.key("car");
    writePose(out, request.carPose);
    out.key("driving").value(request.driving).endObject();
}

std::string batchJson(const ChangeBatch& batch) {
    JsonWriter out;
    out.beginObject().key("state").value(gameStateName(batch.state));
    out.key("console").beginArray();
    for (const ConsoleLine& line : batch.console) {
        out.beginObject().key("time").value(float(line.timeMs)).key("level").value(line.level);
        out.key("message").value(line.message).endObject();
    }
    out.endArray().key("render").beginArray();
    for (const script::render::RenderInstanceRecord& record : batch.render) script::render::writeRenderRecord(out, record);
    out.endArray().key("files").beginArray();
    for (const std::string& path : batch.files) out.value(path);
    out.endArray();
    // Key order is fixed here and the tests compare the exact text, so moving a block changes the
    // output they expect.
    if (batch.scene) {
        out.key("scene");
        writeSceneRequest(out, *batch.scene);
    }
    if (batch.light) {
        out.key("light").beginObject().key("diffuse").value(batch.light->diffuse);
        out.key("ambient").value(batch.light->ambient).key("specular").value(batch.light->specular).endObject();
    }
    // These flags are written only when true; false is the key's absence.
    if (batch.exit) out.key("exit").value(true);
    if (batch.preventKey) out.key("preventKey").value(true);
    if (batch.camera) {
        out.key("camera");
        writeScriptCamera(out, *batch.camera);
    }
    if (!batch.osd.empty()) {
        out.key("osd").beginArray();
        for (const ui::OsdElementRecord& record : batch.osd) ui::writeOsdRecord(out, record);
        out.endArray();
    }
    if (!batch.audio.empty()) {
        out.key("audio");
        audio::writeAudioCommands(out, batch.audio);
    }
    if (batch.stage) {
        out.key("stage");
        ui::writeOsdStage(out, *batch.stage);
    }
    if (batch.envmap) {
        out.key("envmap");
        // A serial writes {"serial": n}; an empty inner value writes null for a cleared map.
        if (*batch.envmap) {
            out.beginObject().key("serial").value(**batch.envmap).endObject();
        } else {
            out.null();
        }
    }
    out.endObject();
    return out.take();
}

}  // namespace velk::game

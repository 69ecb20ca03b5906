/*
 * Writes a render instance record either as a JSON object through JsonWriter or as one text line.
 * It also implements the batch sink by storing each record under its node id. Both writers stop
 * after the node id for a removed record. Color, camera and animation are written only when
 * present.
 */
#include "engine/script/render/render_changes.h"

#include <cstdio>

#include "engine/base/number_text.h"

namespace velk::script::render {

// A removal record goes under the same key, so it also replaces the node's earlier state record.
void RenderChangeBatch::renderChanged(const RenderInstanceRecord& record) { records_.put(record.nodeId, record); }

namespace {

// Used for position, orientation and scale, which always hold three values.
void writeTriple(JsonWriter& out, const std::array<float, 3>& values) {
    out.beginArray();
    for (const float value : values) out.value(value);
    out.endArray();
}

// The JSON keys "near" and "far" differ from the field names nearPlane and farPlane.
void writeCamera(JsonWriter& out, const RenderCameraSettings& camera) {
    out.beginObject();
    out.key("viewport").value(camera.viewport);
    out.key("priority").value(camera.priority);
    out.key("halfAov").value(camera.halfAov);
    out.key("near").value(camera.nearPlane);
    out.key("far").value(camera.farPlane);
    out.key("lodBias").value(camera.lodBias);
    out.key("lodAmp").value(camera.lodAmp);
    out.key("culling").value(camera.culling);
    out.key("planeTest").value(camera.planeTest);
    out.endObject();
}

// All eight fields are always written, including the revision.
void writeAnimation(JsonWriter& out, const RenderAnimationState& animation) {
    out.beginObject();
    out.key("pack").value(animation.pack);
    out.key("id").value(animation.id);
    out.key("speed").value(animation.speed);
    out.key("fade").value(animation.fade);
    out.key("playing").value(animation.playing);
    out.key("loop").value(animation.loop);
    out.key("position").value(animation.position);
    out.key("revision").value(animation.revision);
    out.endObject();
}

// A space comes before the label and before each value. For example, "pos" with 1, 2, 3 appends "
// pos 1 2 3".
void appendTriple(std::string& out, std::string_view label, const std::array<float, 3>& values) {
    out += ' ';
    out += label;
    for (const float value : values) {
        out += ' ';
        appendShortest(out, value);
    }
}

void appendField(std::string& out, std::string_view label, float value) {
    out += ' ';
    out += label;
    out += ' ';
    appendShortest(out, value);
}

void appendField(std::string& out, std::string_view label, std::int64_t value) {
    out += ' ';
    out += label;
    out += ' ';
    out += std::to_string(value);
}

// Prints the id as at least four uppercase hex digits. For example, pack "p.rpk" with id 16 gives
// "p.rpk:0x0010", and the 16-byte buffer holds even eight digits.
void appendResource(std::string& out, std::string_view pack, std::uint32_t id) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(id));
    out += pack;
    out += ':';
    out += hex;
}

}  // namespace

// A removed record writes only "node" and "removed".
void writeRenderRecord(JsonWriter& out, const RenderInstanceRecord& record) {
    out.beginObject();
    out.key("node").value(record.nodeId);
    if (record.removed) {
        out.key("removed").value(true);
        out.endObject();
        return;
    }
    out.key("parent").value(record.parentNodeId);
    out.key("alias").value(record.alias);
    // The "mesh" key is always present, and its value is null when the pack is empty.
    out.key("mesh");
    if (record.hasMesh()) {
        out.beginObject();
        out.key("pack").value(record.meshPack);
        out.key("id").value(record.meshResourceId);
        out.endObject();
    } else {
        out.null();
    }
    out.key("position");
    writeTriple(out, record.position);
    out.key("orientation");
    writeTriple(out, record.orientation);
    out.key("scale");
    writeTriple(out, record.meshScale);
    // In JSON the color is a plain number. Only the text line prints it in hex.
    if (record.color) out.key("color").value(*record.color);
    if (record.camera) {
        out.key("camera");
        writeCamera(out, *record.camera);
    }
    if (record.animation) {
        out.key("animation");
        writeAnimation(out, *record.animation);
    }
    out.endObject();
}

std::string renderRecordLine(const RenderInstanceRecord& record) {
    std::string line = "render #" + std::to_string(record.nodeId);
    if (record.removed) return line + " removed";
    // Braced std::int64_t{} picks the integer overload of appendField. The braces reject
    // narrowing, and a uint32 always fits.
    appendField(line, "parent", std::int64_t{record.parentNodeId});
    line += " alias ";
    // The alias is written as a JSON string, so it stays quoted even when it contains spaces.
    line += jsonString(record.alias);
    line += " mesh ";
    if (record.hasMesh()) {
        appendResource(line, record.meshPack, record.meshResourceId);
    } else {
        line += "none";
    }
    appendTriple(line, "pos", record.position);
    appendTriple(line, "ypr", record.orientation);
    appendTriple(line, "scale", record.meshScale);
    if (record.color) {
        char hex[16];
        // The color is printed as eight uppercase hex digits, for example 0xFFFF0000.
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(*record.color));
        line += " color ";
        line += hex;
    }
    // The camera fields follow the word "camera" with the same names as the JSON keys.
    if (const auto& camera = record.camera) {
        line += " camera";
        appendField(line, "viewport", std::int64_t{camera->viewport});
        appendField(line, "priority", std::int64_t{camera->priority});
        appendField(line, "halfAov", camera->halfAov);
        appendField(line, "near", camera->nearPlane);
        appendField(line, "far", camera->farPlane);
        appendField(line, "lodBias", camera->lodBias);
        appendField(line, "lodAmp", camera->lodAmp);
        appendField(line, "culling", std::int64_t{camera->culling});
        appendField(line, "planeTest", std::int64_t{camera->planeTest});
    }
    if (const auto& animation = record.animation) {
        line += " animation ";
        appendResource(line, animation->pack, animation->id);
        appendField(line, "speed", animation->speed);
        appendField(line, "fade", animation->fade);
        // Exactly one of "playing" or "paused" is always written, and "loop" only when set. The
        // position is labelled "at".
        line += animation->playing ? " playing" : " paused";
        if (animation->loop) line += " loop";
        appendField(line, "at", animation->position);
        appendField(line, "revision", std::int64_t{animation->revision});
    }
    return line;
}

}  // namespace velk::script::render

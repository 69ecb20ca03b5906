/*
 * Writes a PartConfig into a JsonWriter as one object whose keys are the record's field names, in
 * the record's field order. writePartConfigJson opens the object and passes each list to records,
 * which writes a named array and calls one writer per element (slot, body, wheel, camera, render,
 * or the inline unknown-line lambda). Optional members go through optionalField and optionalPose,
 * which write neither key nor value when the value is absent. Numeric containers become flat
 * arrays through numbers, and lists of id lists become nested arrays through lists. partConfigJson
 * runs the same path on a fresh writer and returns its text.
 */
#include "engine/vehicle/part_config_json.h"

namespace velk::vehicle {
namespace {

// Takes any iterable of numbers (Vec3, a std::array, a vector of ids or doubles) and writes it as
// one flat array; an empty container still writes an array.
template <typename Values>
void numbers(JsonWriter& json, const Values& values) {
    json.beginArray();
    for (const auto value : values) json.value(value);
    json.endArray();
}

// Arithmetic types become one scalar. std::is_arithmetic_v also holds for bool, so a body's
// collision flag goes out as a single value. Anything else (Vec3, the lod pair, a vector of ids,
// the six engine-power numbers) is written as a number array.
template <typename Value>
void optionalField(JsonWriter& json, const char* name, const std::optional<Value>& value) {
    if (!value) return;
    json.key(name);
    if constexpr (std::is_arithmetic_v<Value>) json.value(*value);
    else numbers(json, *value);
}

// Writes only the two keys into whatever object is already open, so slots, bodies, wheels and
// cameras carry position and rotation inline, while pose() wraps the same keys in an object of
// their own.
void poseFields(JsonWriter& json, const Pose& pose) {
    json.key("position");
    numbers(json, pose.position);
    json.key("rotation");
    numbers(json, pose.rotation);
}

void pose(JsonWriter& json, const Pose& value) {
    json.beginObject();
    poseFields(json, value);
    json.endObject();
}

void optionalPose(JsonWriter& json, const char* name, const std::optional<Pose>& value) {
    if (!value) return;
    json.key(name);
    pose(json, *value);
}

// Each inner vector becomes its own array, so the grouping survives: links {{1,2},{3}} is written
// as [[1,2],[3]].
void lists(JsonWriter& json, const std::vector<std::vector<std::uint32_t>>& values) {
    json.beginArray();
    for (const auto& list : values) numbers(json, list);
    json.endArray();
}

// Unlike the optional fields, attach and compatible are always written, as an empty array when the
// slot has none.
void slotLinks(JsonWriter& json, const char* name, const std::vector<SlotLink>& links) {
    json.key(name).beginArray();
    for (const SlotLink& link : links) json.beginObject().key("resource").value(link.resource).key("slot").value(link.slot).endObject();
    json.endArray();
}

void slot(JsonWriter& json, const SlotConfig& slot) {
    json.beginObject();
    poseFields(json, slot.pose);
    json.key("id").value(slot.id);
    slotLinks(json, "attach", slot.attach);
    slotLinks(json, "compatible", slot.compatible);
    optionalField(json, "type", slot.type);
    optionalField(json, "bonePosition", slot.bonePosition);
    // The flap is a struct rather than a number container, so optionalField cannot write it and
    // its fields are written by hand.
    if (slot.flap) {
        json.key("flap").beginObject();
        json.key("pivot");
        numbers(json, slot.flap->pivot);
        json.key("axis");
        numbers(json, slot.flap->axis);
        json.key("direction");
        numbers(json, slot.flap->direction);
        json.key("low").value(slot.flap->low).key("high").value(slot.flap->high);
        json.endObject();
    }
    json.endObject();
}

void body(JsonWriter& json, const BodyConfig& body) {
    json.beginObject();
    poseFields(json, body.pose);
    json.key("mass").value(body.mass).key("shape").beginArray();
    for (const std::string& word : body.shape) json.value(word);
    json.endArray();
    optionalField(json, "collision", body.collision);
    json.endObject();
}

void wheel(JsonWriter& json, const WheelConfig& wheel) {
    json.beginObject();
    poseFields(json, wheel.pose);
    optionalField(json, "radius", wheel.radius);
    optionalField(json, "spring", wheel.spring);
    json.key("parameters");
    numbers(json, wheel.parameters);
    // render is an optional PlacedResource whose own pose is optional too, so a wheel render can
    // appear as just its resource id.
    if (wheel.render) {
        json.key("render").beginObject().key("resource").value(wheel.render->resource);
        optionalPose(json, "pose", wheel.render->pose);
        json.endObject();
    }
    json.endObject();
}

void camera(JsonWriter& json, const CameraConfig& camera) {
    json.beginObject();
    poseFields(json, camera.pose);
    optionalField(json, "fov", camera.fov);
    json.endObject();
}

void render(JsonWriter& json, const RenderConfig& render) {
    json.beginObject().key("resource").value(render.resource);
    optionalPose(json, "pose", render.pose);
    optionalField(json, "wheelIndex", render.wheelIndex);
    optionalField(json, "flags", render.flags);
    optionalField(json, "lod", render.lod);
    optionalField(json, "variants", render.variants);
    optionalField(json, "colors", render.colors);
    optionalField(json, "links", render.links);
    // linkRules is a plain vector, not an optional, so an empty one is skipped here to keep the
    // output free of empty fields; links is written whenever it is set, even when it is empty.
    if (!render.linkRules.empty()) {
        json.key("linkRules");
        lists(json, render.linkRules);
    }
    json.endObject();
}

// The write callable receives (JsonWriter&, const Record&), which lets the named helpers and the
// lambda for unknown lines share one loop.
template <typename Record, typename Write>
void records(JsonWriter& json, const char* name, const std::vector<Record>& values, Write write) {
    json.key(name).beginArray();
    for (const Record& value : values) write(json, value);
    json.endArray();
}

}  // namespace

// The list fields come first and are always present, even when empty. The optional scalars and
// poses follow and are left out when unset. The key order is fixed here, so equal configs give
// identical text.
void writePartConfigJson(JsonWriter& json, const PartConfig& config) {
    json.beginObject();
    records(json, "slots", config.slots, slot);
    json.key("stock");
    numbers(json, config.stock);
    records(json, "bodies", config.bodies, body);
    records(json, "wheels", config.wheels, wheel);
    records(json, "cameras", config.cameras, camera);
    records(json, "renders", config.renders, render);
    json.key("links");
    lists(json, config.links);
    // Unknown lines keep their line number, the command as written, and their arguments as raw
    // strings.
    records(json, "unknown", config.unknown, [](JsonWriter& out, const UnknownLine& line) {
        out.beginObject().key("line").value(line.line).key("command").value(line.command).key("args").beginArray();
        for (const std::string& arg : line.args) out.value(arg);
        out.endArray().endObject();
    });
    optionalField(json, "category", config.category);
    optionalField(json, "enginePower", config.enginePower);
    optionalField(json, "brakePower", config.brakePower);
    optionalField(json, "mesh", config.mesh);
    optionalField(json, "texture", config.texture);
    optionalPose(json, "steering", config.steering);
    optionalPose(json, "seat", config.seat);
    optionalField(json, "pedals", config.pedals);
    optionalField(json, "maxSteer", config.maxSteer);
    optionalField(json, "ackermann", config.ackermann);
    optionalField(json, "render", config.render);
    optionalPose(json, "renderPose", config.renderPose);
    json.endObject();
}

std::string partConfigJson(const PartConfig& config) {
    JsonWriter json;
    writePartConfigJson(json, config);
    return json.take();
}

}  // namespace velk::vehicle

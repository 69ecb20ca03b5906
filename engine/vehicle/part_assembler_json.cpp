/*
 * Writes a stock assembly as one JSON document. assemblyJson opens the top object with the world's
 * part count, then hands the root to writePart, then lists the warnings. writePart writes one
 * part's own fields, its model, matrix and slots, and then calls itself for each child, so the
 * nesting of "children" arrays follows the attachment tree from the root down. Every begin call
 * has a matching end call on the same path, which keeps the writer's nesting balanced.
 */
#include "engine/vehicle/part_assembler_json.h"

#include "engine/data/json_writer.h"

namespace velk::vehicle {
namespace {

void writePart(JsonWriter& json, const VehiclePart& part) {
    const PartDefinition& definition = *part.definition;
    json.beginObject();
    json.key("part").value(part.id);
    json.key("alias").value(definition.alias);
    json.key("pack").value(definition.key.pack);
    json.key("id").value(definition.key.id);
    json.key("cfg").value(definition.cfgPath);
    json.key("condition").value(part.condition());
    // Only a part that hangs on another gets the slot pair. The root has no parent, so it carries
    // neither key.
    if (part.parent) json.key("parentSlot").value(part.parentSlot).key("ownSlot").value(part.ownSlot);
    if (definition.model) {
        json.key("model").value(definition.model->mesh);
        json.key("textures").beginArray();
        for (const std::string& texture : definition.model->textures) json.value(texture);
        json.endArray();
    }
    json.key("matrix").beginArray();
    // The rows go out in order and each value is narrowed to float, which gives a flat row-major
    // list of 16 numbers.
    for (const auto& row : part.worldMatrix()) {
        for (double value : row) json.value(static_cast<float>(value));
    }
    json.endArray();
    json.key("slots").beginArray();
    for (const SlotConfig& slot : definition.config.slots) {
        json.beginObject().key("id").value(slot.id);
        if (slot.type) json.key("type").value(*slot.type);
        // A slot with a child on it names that child. Otherwise, if this part hangs by the slot,
        // it names the parent. A free slot has only its id and type. The test is the same one
        // slotTaken makes.
        if (const auto child = part.children.find(slot.id); child != part.children.end()) {
            json.key("installed").value(child->second->id);
        } else if (part.parent && part.ownSlot == slot.id) {
            json.key("parent").value(part.parent->id);
        }
        json.endObject();
    }
    json.endArray();
    json.key("children").beginArray();
    // Children are written in the order part.children iterates, each as a full nested object.
    for (const auto& [slot, child] : part.children) writePart(json, *child);
    json.endArray();
    json.endObject();
}

}  // namespace

std::string assemblyJson(const StockAssembly& assembly) {
    JsonWriter json;
    // The count is taken from the world's part list, not by walking the tree.
    json.beginObject().key("partCount").value(std::uint64_t{assembly.world->parts().size()});
    json.key("root");
    writePart(json, *assembly.root);
    json.key("warnings").beginArray();
    for (const std::string& warning : assembly.warnings) json.value(warning);
    json.endArray().endObject();
    return json.take();
}

}  // namespace velk::vehicle

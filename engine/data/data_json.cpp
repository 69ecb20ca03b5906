/*
 * Turns parsed packs and SDAT containers into JSON through JsonWriter's chained calls, where each
 * key is followed by its value and every begin is closed by a matching end in nesting order.
 * rpakJson lets writeRpakJson write into a writer that keeps the whole text, then takes that text.
 * sdatJson also re-encodes the container and reports whether the result equals the given bytes.
 */
#include "engine/data/data_json.h"

#include <algorithm>

#include "engine/data/entry_properties.h"
#include "engine/data/json_writer.h"

namespace velk {

std::string rpakJson(const RpakFile& pack) {
    JsonWriter json;
    // About 150 bytes per entry and 60 per property: enough for most packs at once.
    json.reserve(256 + pack.entries.size() * 256);
    writeRpakJson(pack, json);
    return json.take();
}

void writeRpakJson(const RpakFile& pack, JsonWriter& json) {
    json.beginObject().key("version").value(pack.version);
    json.key("dependencies").beginArray();
    for (const auto& dependency : pack.dependencies) {
        json.beginObject().key("id").value(dependency.id).key("path").value(dependency.path);
        json.key("trailer").value(dependency.trailer).endObject();
    }
    json.endArray().key("entries").beginArray();
    for (const auto& entry : pack.entries) {
        json.beginObject();
        json.key("superId").value(entry.superId).key("typeId").value(entry.typeId);
        json.key("type").value(entry.type).key("flags").value(entry.flags);
        json.key("compatibility").value(entry.compatibility);
        json.key("offset").value(entry.offset).key("size").value(entry.size).key("alias").value(entry.alias);
        // Entries whose payload is not property text get no "properties" key at all, rather than
        // an empty array.
        if (const auto properties = textProperties(entry.data)) {
            json.key("properties").beginArray();
            for (const auto& property : properties->all()) {
                json.beginObject().key("key").value(property.key).key("value").value(property.value);
                json.key("line").value(property.line).endObject();
            }
            json.endArray();
        }
        json.endObject();
    }
    json.endArray().key("warnings").beginArray();
    // Warnings are written as bare strings in an array, without keys.
    for (const auto& warning : pack.warnings) json.value(warning);
    json.endArray().endObject();
}

std::string sdatJson(const SdatContainer& container, Bytes bytes) {
    const auto encoded = encodeSdat(container);
    // A container that fails to encode counts as no round trip rather than as an error.
    const bool roundTrip = encoded && std::ranges::equal(*encoded, bytes);
    JsonWriter json;
    json.beginObject().key("type").value(container.type).key("flags").value(container.flags);
    // Only the sizes of the payload and of each unsaved resource are listed, never their bytes.
    json.key("payloadSize").value(std::uint64_t{container.payload.size()});
    json.key("remountPacks").beginArray();
    for (const auto& pack : container.remountPacks) {
        json.beginObject().key("ordinal").value(pack.ordinal).key("path").value(pack.path).endObject();
    }
    json.endArray().key("unsaved").beginArray();
    for (const auto& resource : container.unsaved) {
        json.beginObject().key("ordinal").value(resource.ordinal).key("kind").value(resource.kind);
        json.key("size").value(std::uint64_t{resource.bytes.size()}).endObject();
    }
    json.endArray().key("roundTrip").value(roundTrip).endObject();
    return json.take();
}

}  // namespace velk

/*
 * Maps the C exports onto the data layer. Each export takes (pointer, length) arguments in core
 * memory, looks up its handle, calls a parser, the resource store or the virtual file system, and
 * puts the outcome into the shared answer through the answer helpers. Game file sources and
 * virtual file systems live in two function-local registries keyed by increasing handles;
 * velk::abi::dataSource and velk::abi::fileSystem let other export files reach them by handle.
 * Source calls on an unknown handle fail with a released message, while most file system queries
 * answer nothing, false or an empty list instead. Overlay changes a file system persists wait on
 * its handle until the shell drains them with velk_vfs_next_change.
 */
#include "engine/abi/data_exports.h"

#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/abi/answer.h"
#include "engine/abi/audio_exports.h"
#include "engine/abi/core_memory.h"
#include "engine/abi/data_handles.h"
#include "engine/data/data_json.h"
#include "engine/data/find_file.h"
#include "engine/data/game_path.h"
#include "engine/data/json_writer.h"
#include "engine/data/resource_store.h"
#include "engine/data/sdat.h"
#include "engine/data/vehicle_save.h"
#include "engine/data/virtual_file_system.h"

namespace {

using velk::Bytes;
using velk::JsonWriter;
using velk::abi::answer;
using velk::abi::answerBool;
using velk::abi::answerError;
using velk::abi::answerNothing;

// The string_view borrows the argument memory without copying it, so it must not outlive the call.
std::string_view text(const char* pointer, std::uint32_t size) { return {pointer, size}; }
Bytes bytes(const std::uint8_t* pointer, std::uint32_t size) { return {pointer, size}; }

// Numbers are answered as their decimal text, which is also a valid JSON number.
VelkStatus answerNumber(std::int64_t number) { return answer(std::to_string(number)); }

// --- handles ---------------------------------------------------------------

template <typename T>
struct Registry {
    std::map<std::int32_t, std::unique_ptr<T>> items;
    std::int32_t next = 1;

    std::int32_t add(std::unique_ptr<T> item) {
        items.emplace(next, std::move(item));
        return next++;
    }
    // Null for an unknown or released handle; each caller turns that into its own answer.
    T* find(std::int32_t handle) {
        const auto found = items.find(handle);
        return found == items.end() ? nullptr : found->second.get();
    }
};

// A function-local static, built on first use and shared by every export in this file.
Registry<velk::ResourceStore>& sources() {
    static Registry<velk::ResourceStore> registry;
    return registry;
}

// A file system and the overlay changes its shell store has yet to take.
struct FileSystemHandle : velk::OverlaySink {
    velk::VirtualFileSystem fs{this};
    // A nullopt file marks a deletion; next_change answers it with flag 0 and no bytes.
    std::deque<std::pair<std::string, std::optional<velk::FileBytes>>> changes;

    void persist(const std::string& path, const std::optional<velk::FileBytes>& bytes) override {
        changes.emplace_back(path, bytes);
    }
};

Registry<FileSystemHandle>& fileSystems() {
    static Registry<FileSystemHandle> registry;
    return registry;
}

VelkStatus noSuchSource() { return answerError(velk::Error("Game file source released")); }
VelkStatus noSuchFileSystem() { return answerError(velk::Error("Virtual file system released")); }

// A lookup's answer: its JSON, its failure, or the packs it waits for.
template <typename T, typename Write>
VelkStatus answerLookup(const velk::Result<T>& result, Write write) {
    // A failed result answers its error; otherwise the callback writes the value into a fresh
    // writer and the finished text becomes the answer.
    if (!result) return answerError(result);
    JsonWriter json;
    write(json, *result);
    return answer(json.take());
}

}  // namespace

namespace velk::abi {

// Gives other export files the store behind a handle, or null.
ResourceStore* dataSource(std::int32_t handle) { return sources().find(handle); }

VirtualFileSystem* fileSystem(std::int32_t handle) {
    FileSystemHandle* found = fileSystems().find(handle);
    // Hands out the file system inside the handle, not the handle, so callers never touch the
    // change queue.
    return found ? &found->fs : nullptr;
}

}  // namespace velk::abi

extern "C" {

VelkStatus velk_data_normalize_game_path(const char* path, std::uint32_t size) {
    auto result = velk::normalizeGamePath(text(path, size));
    return result ? answer(std::move(*result)) : answerError(result);
}

VelkStatus velk_data_normalize_pack_path(const char* path, std::uint32_t size) {
    auto result = velk::normalizePackPath(text(path, size));
    return result ? answer(std::move(*result)) : answerError(result);
}

VelkStatus velk_data_is_vehicle_save_path(const char* path, std::uint32_t size) {
    return answerBool(velk::isVehicleSavePath(text(path, size)));
}

VelkStatus velk_data_parse_rpak(const std::uint8_t* data, std::uint32_t size) {
    const auto pack = velk::parseRpak(bytes(data, size));
    return pack ? answer(velk::rpakJson(*pack)) : answerError(pack);
}

VelkStatus velk_data_parse_sdat(const std::uint8_t* data, std::uint32_t size) {
    const auto container = velk::parseSdat(bytes(data, size));
    if (!container) return answerError(container);
    std::string json = velk::sdatJson(*container, bytes(data, size));
    // The container JSON must end in '}': dropping it lets the "vehicle" key join the same object,
    // and the brace is put back at the end.
    json.pop_back();  // the closing brace: the vehicle header joins the object
    json += ",\"vehicle\":";
    const auto vehicle = velk::parseVehicleSaveHeader(container->payload);
    if (!vehicle) {
        // A payload that does not parse as a vehicle save header gives "vehicle": null instead of
        // failing the whole answer.
        json += "null";
    } else {
        JsonWriter header;
        header.beginObject().key("version").value(vehicle->version);
        header.key("name");
        vehicle->name ? header.value(*vehicle->name) : header.null();
        header.key("chassis").value(vehicle->chassis);
        const auto chassis = velk::savedResourceLocation(*container, vehicle->chassis);
        header.key("chassisResource");
        if (chassis) {
            header.beginObject().key("pack").value(chassis->packPath).key("id").value(chassis->id).endObject();
        } else {
            // A chassis that cannot be located answers its error message as a string in place of
            // the {pack, id} object, so readers must check the value's type.
            header.value(chassis.error().message());
        }
        header.key("partVersion").value(vehicle->partVersion).key("textureId").value(vehicle->textureId);
        header.key("meshId").value(vehicle->meshId).key("wear").value(vehicle->wear).key("tear").value(vehicle->tear);
        header.key("adjustedPosition");
        vehicle->adjustedPosition ? header.value(*vehicle->adjustedPosition) : header.null();
        header.key("adjustedRotation");
        vehicle->adjustedRotation ? header.value(*vehicle->adjustedRotation) : header.null();
        header.endObject();
        json += header.text();
    }
    json += '}';
    return answer(std::move(json));
}

// --- game file sources ------------------------------------------------------

VelkStatus velk_data_source_create(const std::uint8_t* catalogue, std::uint32_t size) {
    // A catalogue that does not decode fails without creating a source; otherwise the new store's
    // handle is the answer.
    auto files = velk::decodeCatalogue(bytes(catalogue, size));
    if (!files) return answerError(files);
    return answerNumber(sources().add(std::make_unique<velk::ResourceStore>(velk::GameCatalogue(std::move(*files)))));
}

VelkStatus velk_data_source_release(std::int32_t source) {
    // Audio for the store is forgotten before the erase, while the pointer still names a live
    // store; for an unknown handle the lookup passes null and the erase does nothing, so release
    // answers empty either way.
    velk::abi::forgetGameAudio(sources().find(source));
    sources().items.erase(source);
    return answer({});
}

VelkStatus velk_data_source_resolve(std::int32_t source, const char* path, std::uint32_t size) {
    velk::ResourceStore* store = sources().find(source);
    if (!store) return noSuchSource();
    const auto record = store->catalogue().resolve(text(path, size));
    if (!record) return answerError(record);
    // The index is the record's offset in the catalogue's file array, found by pointer
    // subtraction: the third record answers 2.
    return answerNumber(*record - store->catalogue().files().data());
}

VelkStatus velk_data_source_index_of(std::int32_t source, const char* normalisedPath, std::uint32_t size) {
    velk::ResourceStore* store = sources().find(source);
    if (!store) return noSuchSource();
    const velk::CatalogueRecord* record = store->catalogue().get(text(normalisedPath, size));
    return record ? answerNumber(record - store->catalogue().files().data()) : answerNothing();
}

VelkStatus velk_data_source_provide_pack(std::int32_t source, const char* path, std::uint32_t pathSize,
                                         std::uint8_t* data, std::uint32_t size) {
    // Owned from here on, on every path: a released source frees it at once.
    velk::PackBytes owned(velk::abi::adoptBlock(data), size);
    velk::ResourceStore* store = sources().find(source);
    if (!store) return noSuchSource();
    store->providePack(text(path, pathSize), std::move(owned));
    return answer({});
}

VelkStatus velk_data_source_fail_pack(std::int32_t source, const char* path, std::uint32_t pathSize,
                                      const char* message, std::uint32_t messageSize) {
    velk::ResourceStore* store = sources().find(source);
    if (!store) return noSuchSource();
    // The message is copied into a string, since the shell's memory is only borrowed for the call.
    store->failPack(text(path, pathSize), std::string(text(message, messageSize)));
    return answer({});
}

VelkStatus velk_data_source_pack(std::int32_t source, const char* pack, std::uint32_t size) {
    velk::ResourceStore* store = sources().find(source);
    if (!store) return noSuchSource();
    const auto result = store->pack(text(pack, size));
    return result ? answer(velk::rpakJson(**result)) : answerError(result);
}

VelkStatus velk_data_source_resource(std::int32_t source, const char* pack, std::uint32_t size, std::uint32_t id) {
    velk::ResourceStore* store = sources().find(source);
    if (!store) return noSuchSource();
    const auto result = store->resource(text(pack, size), id);
    if (!result) return answerError(result);
    // The single entry goes into a one-entry pack so that its JSON comes out in exactly the form a
    // pack listing uses.
    velk::RpakFile single;
    single.entries.push_back(*result->entry);
    std::string listing = velk::rpakJson(single);
    // The entry object of the one-entry listing: between "entries":[ and ],"warnings".
    const std::size_t start = listing.find("\"entries\":[") + 11;
    const std::size_t end = listing.rfind("],\"warnings\"");
    return answer("{\"packPath\":" + velk::jsonString(result->packPath) + ",\"entry\":" +
                  listing.substr(start, end - start) + "}");
}

VelkStatus velk_data_source_model(std::int32_t source, const char* pack, std::uint32_t size, std::uint32_t id) {
    velk::ResourceStore* store = sources().find(source);
    if (!store) return noSuchSource();
    return answerLookup(store->modelForResource(text(pack, size), id), [](JsonWriter& json, const auto& model) {
        json.beginObject().key("path").value(model.path).key("textures").beginArray();
        for (const auto& texture : model.textures) json.value(texture);
        json.endArray().endObject();
    });
}

VelkStatus velk_data_source_textures_for_model(std::int32_t source, const char* path, std::uint32_t size) {
    velk::ResourceStore* store = sources().find(source);
    if (!store) return noSuchSource();
    return answerLookup(store->texturesForModelSource(text(path, size)), [](JsonWriter& json, const auto& list) {
        // A model with no texture list answers null, which the shell can tell apart from an empty
        // array.
        if (!list) {
            json.null();
            return;
        }
        json.beginArray();
        for (const auto& texture : *list) json.value(texture);
        json.endArray();
    });
}

VelkStatus velk_data_source_register_texture(std::int32_t source, const char* path, std::uint32_t size) {
    velk::ResourceStore* store = sources().find(source);
    if (!store) return noSuchSource();
    const auto location = store->registerTexture(text(path, size));
    if (!location) return answerError(location);
    JsonWriter json;
    json.beginObject().key("pack").value(location->packPath).key("id").value(location->id).endObject();
    return answer(json.take());
}

VelkStatus velk_data_source_runtime_texture(std::int32_t source, std::uint32_t id) {
    velk::ResourceStore* store = sources().find(source);
    if (!store) return noSuchSource();
    auto path = store->runtimeTextureSource(id);
    return path ? answer(std::move(*path)) : answerNothing();
}

// --- virtual file systems ----------------------------------------------------

VelkStatus velk_vfs_create() { return answerNumber(fileSystems().add(std::make_unique<FileSystemHandle>())); }

// No handle check: an unknown handle erases nothing and still answers empty.
VelkStatus velk_vfs_release(std::int32_t fs) {
    fileSystems().items.erase(fs);
    return answer({});
}

VelkStatus velk_vfs_load_entry(std::int32_t fs, const char* path, std::uint32_t pathSize, const std::uint8_t* data,
                               std::uint32_t size, std::int32_t deleted) {
    FileSystemHandle* handle = fileSystems().find(fs);
    if (!handle) return noSuchFileSystem();
    std::optional<velk::FileBytes> stored;
    // A nonzero `deleted` restores a deletion and ignores the data and size.
    if (!deleted) stored = velk::FileBytes(data, data + size);
    handle->fs.restore(text(path, pathSize), std::move(stored));
    return answer({});
}

VelkStatus velk_vfs_index_original(std::int32_t fs, const char* path, std::uint32_t size) {
    FileSystemHandle* handle = fileSystems().find(fs);
    if (!handle) return noSuchFileSystem();
    handle->fs.indexOriginalPath(text(path, size));
    return answer({});
}

VelkStatus velk_vfs_mount_original(std::int32_t fs, const char* path, std::uint32_t pathSize, const std::uint8_t* data,
                                   std::uint32_t size) {
    FileSystemHandle* handle = fileSystems().find(fs);
    if (!handle) return noSuchFileSystem();
    handle->fs.mountOriginal(text(path, pathSize), bytes(data, size));
    return answer({});
}

VelkStatus velk_vfs_read(std::int32_t fs, const char* path, std::uint32_t size) {
    FileSystemHandle* handle = fileSystems().find(fs);
    // An unknown handle reads as no file, the same answer as a missing path.
    const auto file = handle ? handle->fs.read(text(path, size)) : std::nullopt;
    return file ? answer(std::string(file->begin(), file->end())) : answerNothing();
}

VelkStatus velk_vfs_exists(std::int32_t fs, const char* path, std::uint32_t size) {
    FileSystemHandle* handle = fileSystems().find(fs);
    // Short-circuits to false for an unknown handle, so exists, shadows, delete, copy and move
    // never answer an error.
    return answerBool(handle && handle->fs.exists(text(path, size)));
}

VelkStatus velk_vfs_shadows(std::int32_t fs, const char* path, std::uint32_t size) {
    FileSystemHandle* handle = fileSystems().find(fs);
    return answerBool(handle && handle->fs.shadows(text(path, size)));
}

VelkStatus velk_vfs_write(std::int32_t fs, const char* path, std::uint32_t pathSize, const std::uint8_t* data,
                          std::uint32_t size) {
    FileSystemHandle* handle = fileSystems().find(fs);
    if (!handle) return noSuchFileSystem();
    // Writing is the only overlay edit here that answers an error message rather than false.
    const auto written = handle->fs.write(text(path, pathSize), bytes(data, size));
    return written ? answer({}) : answerError(written);
}

VelkStatus velk_vfs_delete(std::int32_t fs, const char* path, std::uint32_t size) {
    FileSystemHandle* handle = fileSystems().find(fs);
    return answerBool(handle && handle->fs.remove(text(path, size)));
}

VelkStatus velk_vfs_copy(std::int32_t fs, const char* from, std::uint32_t fromSize, const char* to, std::uint32_t toSize) {
    FileSystemHandle* handle = fileSystems().find(fs);
    return answerBool(handle && handle->fs.copy(text(from, fromSize), text(to, toSize)));
}

VelkStatus velk_vfs_move(std::int32_t fs, const char* from, std::uint32_t fromSize, const char* to, std::uint32_t toSize) {
    FileSystemHandle* handle = fileSystems().find(fs);
    return answerBool(handle && handle->fs.move(text(from, fromSize), text(to, toSize)));
}

VelkStatus velk_vfs_overlay_entries(std::int32_t fs) {
    JsonWriter json;
    json.beginArray();
    if (FileSystemHandle* handle = fileSystems().find(fs)) {
        for (const auto& entry : handle->fs.overlayEntries()) {
            // One [path, hasBytes] pair per overlay entry; an unknown handle leaves the outer
            // array empty.
            json.beginArray().value(entry.path).value(entry.hasBytes).endArray();
        }
    }
    return answer(json.endArray().take());
}

VelkStatus velk_vfs_original_paths(std::int32_t fs) {
    JsonWriter json;
    json.beginArray();
    if (FileSystemHandle* handle = fileSystems().find(fs)) {
        for (const auto& path : handle->fs.originalPaths()) json.value(path);
    }
    return answer(json.endArray().take());
}

VelkStatus velk_vfs_next_change(std::int32_t fs) {
    FileSystemHandle* handle = fileSystems().find(fs);
    // An unknown handle and an empty queue both answer nothing, so the shell drains until
    // VELK_NONE.
    if (!handle || handle->changes.empty()) return answerNothing();
    auto [path, file] = std::move(handle->changes.front());
    handle->changes.pop_front();
    // The first byte is the flag: 1 when the change carries bytes, 0 for a deletion.
    std::string out(1, file ? '\x01' : '\x00');
    const auto length = static_cast<std::uint32_t>(path.size());
    // The path length goes out as four bytes, low byte first: a 5-character path gives 05 00 00
    // 00, then the path, then any file bytes.
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>(length >> shift);
    out += path;
    if (file) out.append(file->begin(), file->end());
    return answer(std::move(out));
}

VelkStatus velk_vfs_find(std::int32_t fs, std::int32_t source, const char* pattern, std::uint32_t size, std::int32_t flags) {
    JsonWriter json;
    json.beginArray();
    FileSystemHandle* handle = fileSystems().find(fs);
    if (handle) {
        // Static, so the reference below stays valid when the source handle is 0 or unknown; the
        // search then runs against a default-constructed catalogue.
        static const velk::GameCatalogue kNoCatalogue;
        velk::ResourceStore* store = sources().find(source);
        const velk::GameCatalogue& catalogue = store ? store->catalogue() : kNoCatalogue;
        for (const auto& name : velk::findFiles(handle->fs, catalogue, text(pattern, size), flags)) json.value(name);
    }
    // An unknown file system answers an empty array rather than an error.
    return answer(json.endArray().take());
}
}

/*
 * Exposes map loading to the shell through a data source handle. Answers and failures for the
 * non-pack files are stored in a MapFiles cache kept for each source. velk_map_load reads packs
 * from the source's store and every other file from that cache, and answers the map as JSON or the
 * load's error. filesOf links the handle to its cache and rebuilds the cache whenever the handle
 * names a different store. Fog checking stands apart and needs no source.
 */
#include "engine/abi/map_exports.h"

#include <map>
#include <memory>

#include "engine/abi/answer.h"
#include "engine/abi/core_memory.h"
#include "engine/abi/data_handles.h"
#include "engine/data/json_writer.h"
#include "engine/world/map_ground_sink.h"
#include "engine/world/map_load.h"
#include "engine/world/map_load_json.h"
#include "engine/world/map_scene.h"

namespace {

std::string_view text(const char* pointer, std::uint32_t size) { return {pointer, size}; }

// The non-pack files of each source, kept with the store they belong to: a
// handle that now names another store starts over.
struct SourceFiles {
    const velk::ResourceStore* store = nullptr;
    std::unique_ptr<velk::world::MapFiles> files;
};

velk::world::MapFiles* filesOf(std::int32_t source, velk::ResourceStore** storeOut) {
    // The map is keyed by handle and lasts for the whole process; an entry is removed only when
    // its handle no longer names a store.
    static std::map<std::int32_t, SourceFiles> registry;
    velk::ResourceStore* store = velk::abi::dataSource(source);
    if (!store) {
        registry.erase(source);
        return nullptr;
    }
    SourceFiles& entry = registry[source];
    // Comparing the store pointer stops a handle reused for another store from serving files
    // cached for the old catalogue.
    if (entry.store != store || !entry.files) {
        entry.store = store;
        entry.files = std::make_unique<velk::world::MapFiles>(store->catalogue());
    }
    if (storeOut) *storeOut = store;
    return entry.files.get();
}

VelkStatus noSuchSource() { return velk::abi::answerError(velk::Error("No such game file source")); }

}  // namespace

extern "C" {

VelkStatus velk_map_provide_file(std::int32_t source, const char* path, std::uint32_t pathSize, std::uint8_t* bytes,
                                 std::uint32_t size) {
    // The bytes are copied before adoption because the block is taken over even when the source
    // turns out to be unknown.
    std::vector<std::uint8_t> copy(bytes, bytes + size);
    velk::abi::adoptBlock(bytes);  // freed when this returns
    velk::world::MapFiles* files = filesOf(source, nullptr);
    if (!files) return noSuchSource();
    files->provide(text(path, pathSize), std::move(copy));
    return velk::abi::answer({});
}

VelkStatus velk_map_fail_file(std::int32_t source, const char* path, std::uint32_t pathSize, const char* message,
                              std::uint32_t messageSize) {
    velk::world::MapFiles* files = filesOf(source, nullptr);
    if (!files) return noSuchSource();
    // A failure is stored under the path just as bytes would be, so a later load reads that file
    // as failed.
    files->provide(text(path, pathSize), velk::fail(std::string(text(message, messageSize))));
    return velk::abi::answer({});
}

VelkStatus velk_map_load(std::int32_t source, const char* pack, std::uint32_t size, std::uint32_t detail) {
    velk::ResourceStore* store = nullptr;
    velk::world::MapFiles* files = filesOf(source, &store);
    if (!files) return noSuchSource();
    velk::world::MapGroundIndices ground;  // movable objects settle on the ground
    const auto load = velk::world::loadMap(*store, *files, text(pack, size), {}, &ground.sink);
    if (!load) return velk::abi::answerError(load);
    // Any nonzero detail selects the placements; only 0 gives the summary.
    return velk::abi::answer(velk::world::mapLoadJson(
        *load, detail ? velk::world::MapJsonDetail::Placements : velk::world::MapJsonDetail::Summary));
}

VelkStatus velk_map_check_fog(double color, double near, double far) {
    // An invalid setting answers its message instead of the JSON.
    const auto fog = velk::world::checkMapFog(color, near, far);
    if (!fog) return velk::abi::answerError(fog);
    velk::JsonWriter json;
    json.beginObject().key("fog").beginObject().key("color").value(fog->color).key("near").value(fog->near);
    json.key("far").value(fog->far).endObject().endObject();
    return velk::abi::answer(json.take());
}

}  // extern "C"

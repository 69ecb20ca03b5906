// The game data layer's exports: game paths, packs and saved-data
// containers, the resource store of a game file source, and the virtual file
// system. Sources and file systems are handles (positive numbers, answered as
// JSON numbers). Strings are UTF-8 (pointer, length) pairs in core memory.
// Answers follow engine/abi/answer.h: JSON for structured answers, raw bytes
// for file contents.
//
// Reading packs: a lookup that needs packs not read yet answers
// VELK_PENDING with every such pack it can name (normalised game paths), so
// the shell reads them side by side. It hands each file's bytes over with
// velk_data_source_provide_pack (or the failure with
// velk_data_source_fail_pack) and asks again; packs already provided are not
// read or parsed again.
#pragma once

#include <cstdint>

#include "engine/abi/exports.h"

extern "C" {

// Paths: the normalised path as the answer.
VELK_EXPORT("velk_data_normalize_game_path")
VelkStatus velk_data_normalize_game_path(const char* path, std::uint32_t size);
VELK_EXPORT("velk_data_normalize_pack_path")
VelkStatus velk_data_normalize_pack_path(const char* path, std::uint32_t size);
// true or false.
VELK_EXPORT("velk_data_is_vehicle_save_path") VelkStatus velk_data_is_vehicle_save_path(const char* path, std::uint32_t size);

// Formats: a pack's listing, an SDAT container (with "vehicle": the vehicle
// save header when the payload is one, else null), as JSON.
VELK_EXPORT("velk_data_parse_rpak") VelkStatus velk_data_parse_rpak(const std::uint8_t* bytes, std::uint32_t size);
VELK_EXPORT("velk_data_parse_sdat") VelkStatus velk_data_parse_sdat(const std::uint8_t* bytes, std::uint32_t size);

// Game file sources. The catalogue comes in the transfer form of
// engine/data/game_catalogue.h.
VELK_EXPORT("velk_data_source_create") VelkStatus velk_data_source_create(const std::uint8_t* catalogue, std::uint32_t size);
VELK_EXPORT("velk_data_source_release") VelkStatus velk_data_source_release(std::int32_t source);
// The catalogue record to read for a path: its index as the answer's text,
// or "Invalid relative asset path" / "Asset missing: {path}".
VELK_EXPORT("velk_data_source_resolve")
VelkStatus velk_data_source_resolve(std::int32_t source, const char* path, std::uint32_t size);
// The record index for a normalised path; VELK_NONE when there is none.
VELK_EXPORT("velk_data_source_index_of")
VelkStatus velk_data_source_index_of(std::int32_t source, const char* normalisedPath, std::uint32_t size);

// Takes over `bytes`, a block from velk_alloc, whatever the status: the core frees it.
VELK_EXPORT("velk_data_source_provide_pack")
VelkStatus velk_data_source_provide_pack(std::int32_t source, const char* path, std::uint32_t pathSize, std::uint8_t* bytes,
                                   std::uint32_t size);
VELK_EXPORT("velk_data_source_fail_pack")
VelkStatus velk_data_source_fail_pack(std::int32_t source, const char* path, std::uint32_t pathSize, const char* message,
                                std::uint32_t messageSize);

VELK_EXPORT("velk_data_source_pack")
VelkStatus velk_data_source_pack(std::int32_t source, const char* pack, std::uint32_t size);
// {"packPath", "entry": {… as in a pack listing …}}
VELK_EXPORT("velk_data_source_resource")
VelkStatus velk_data_source_resource(std::int32_t source, const char* pack, std::uint32_t size, std::uint32_t id);
// {"path", "textures": [...]}
VELK_EXPORT("velk_data_source_model")
VelkStatus velk_data_source_model(std::int32_t source, const char* pack, std::uint32_t size, std::uint32_t id);
// [...] or null
VELK_EXPORT("velk_data_source_textures_for_model")
VelkStatus velk_data_source_textures_for_model(std::int32_t source, const char* path, std::uint32_t size);
// {"pack", "id"}
VELK_EXPORT("velk_data_source_register_texture")
VelkStatus velk_data_source_register_texture(std::int32_t source, const char* path, std::uint32_t size);
// The image path as text; VELK_NONE for an id that is not registered.
VELK_EXPORT("velk_data_source_runtime_texture")
VelkStatus velk_data_source_runtime_texture(std::int32_t source, std::uint32_t id);

// Virtual file systems. Every overlay change is queued for the shell's
// store; velk_vfs_next_change takes the oldest.
VELK_EXPORT("velk_vfs_create") VelkStatus velk_vfs_create();
VELK_EXPORT("velk_vfs_release") VelkStatus velk_vfs_release(std::int32_t fs);
// Fills the overlay from the store before use (not queued again); deleted != 0 marks a deletion.
VELK_EXPORT("velk_vfs_load_entry")
VelkStatus velk_vfs_load_entry(std::int32_t fs, const char* path, std::uint32_t pathSize, const std::uint8_t* bytes,
                         std::uint32_t size, std::int32_t deleted);
VELK_EXPORT("velk_vfs_index_original") VelkStatus velk_vfs_index_original(std::int32_t fs, const char* path, std::uint32_t size);
VELK_EXPORT("velk_vfs_mount_original")
VelkStatus velk_vfs_mount_original(std::int32_t fs, const char* path, std::uint32_t pathSize, const std::uint8_t* bytes,
                             std::uint32_t size);
// The file's bytes; VELK_NONE for no file.
VELK_EXPORT("velk_vfs_read") VelkStatus velk_vfs_read(std::int32_t fs, const char* path, std::uint32_t size);
// exists, shadows, delete, copy and move answer true or false.
VELK_EXPORT("velk_vfs_exists") VelkStatus velk_vfs_exists(std::int32_t fs, const char* path, std::uint32_t size);
VELK_EXPORT("velk_vfs_shadows") VelkStatus velk_vfs_shadows(std::int32_t fs, const char* path, std::uint32_t size);
VELK_EXPORT("velk_vfs_write")
VelkStatus velk_vfs_write(std::int32_t fs, const char* path, std::uint32_t pathSize, const std::uint8_t* bytes,
                              std::uint32_t size);
VELK_EXPORT("velk_vfs_delete") VelkStatus velk_vfs_delete(std::int32_t fs, const char* path, std::uint32_t size);
VELK_EXPORT("velk_vfs_copy")
VelkStatus velk_vfs_copy(std::int32_t fs, const char* from, std::uint32_t fromSize, const char* to, std::uint32_t toSize);
VELK_EXPORT("velk_vfs_move")
VelkStatus velk_vfs_move(std::int32_t fs, const char* from, std::uint32_t fromSize, const char* to, std::uint32_t toSize);
// [[path, hasBytes], …] and [path, …] as JSON.
VELK_EXPORT("velk_vfs_overlay_entries") VelkStatus velk_vfs_overlay_entries(std::int32_t fs);
VELK_EXPORT("velk_vfs_original_paths") VelkStatus velk_vfs_original_paths(std::int32_t fs);
// VELK_NONE when no change waits; otherwise u8 1 for a written file or 0 for
// a deleted one, u32 path length, the path, then the written file's bytes.
VELK_EXPORT("velk_vfs_next_change") VelkStatus velk_vfs_next_change(std::int32_t fs);
// The names java.io.FindFile reports, as a JSON array; `source` gives the catalogue (0: none).
VELK_EXPORT("velk_vfs_find")
VelkStatus velk_vfs_find(std::int32_t fs, std::int32_t source, const char* pattern, std::uint32_t size, std::int32_t flags);
}

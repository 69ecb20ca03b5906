// The game data layer's exports: game paths, packs and saved-data
// containers, the resource store of a game file source, and the virtual file
// system. Sources and file systems are handles (positive numbers; 0 means
// none). Strings are UTF-8 (pointer, length) pairs in core memory.
//
// Answers are left in the data result buffer (velk_data_result_data /
// velk_data_result_size) until the next call that answers: JSON for
// structured answers, raw bytes for file contents, the message on failure.
//
// Reading packs: a lookup that needs a pack not read yet returns
// VELK_DATA_PENDING with the pack's normalised game path as its answer. The
// shell reads the file through its game file source, hands the bytes over
// with velk_data_source_provide_pack (or the failure with
// velk_data_source_fail_pack) and asks again.
#pragma once

#include <cstdint>

#include "engine/abi/exports.h"

extern "C" {

enum VelkDataStatus : std::int32_t { VELK_DATA_OK = 0, VELK_DATA_FAILED = 1, VELK_DATA_PENDING = 2 };

VELK_EXPORT("velk_data_result_data") const std::uint8_t* velk_data_result_data();
VELK_EXPORT("velk_data_result_size") std::uint32_t velk_data_result_size();

// Paths: the normalised path as the answer.
VELK_EXPORT("velk_data_normalize_game_path")
VelkDataStatus velk_data_normalize_game_path(const char* path, std::uint32_t size);
VELK_EXPORT("velk_data_normalize_pack_path")
VelkDataStatus velk_data_normalize_pack_path(const char* path, std::uint32_t size);
VELK_EXPORT("velk_data_is_vehicle_save_path") std::int32_t velk_data_is_vehicle_save_path(const char* path, std::uint32_t size);

// Formats: a pack's listing, an SDAT container (with "vehicle": the vehicle
// save header when the payload is one, else null), as JSON.
VELK_EXPORT("velk_data_parse_rpak") VelkDataStatus velk_data_parse_rpak(const std::uint8_t* bytes, std::uint32_t size);
// Parses a pack and returns its entry count, or -1 when it does not parse.
VELK_EXPORT("velk_data_rpak_entry_count") std::int32_t velk_data_rpak_entry_count(const std::uint8_t* bytes, std::uint32_t size);
VELK_EXPORT("velk_data_parse_sdat") VelkDataStatus velk_data_parse_sdat(const std::uint8_t* bytes, std::uint32_t size);

// Game file sources. The catalogue comes in the transfer form of
// engine/data/game_catalogue.h.
VELK_EXPORT("velk_data_source_create") std::int32_t velk_data_source_create(const std::uint8_t* catalogue, std::uint32_t size);
VELK_EXPORT("velk_data_source_release") void velk_data_source_release(std::int32_t source);
// The catalogue record to read for a path: its index as the answer's text,
// or "Invalid relative asset path" / "Asset missing: {path}".
VELK_EXPORT("velk_data_source_resolve")
VelkDataStatus velk_data_source_resolve(std::int32_t source, const char* path, std::uint32_t size);
// The record index for a normalised path, or -1.
VELK_EXPORT("velk_data_source_index_of")
std::int32_t velk_data_source_index_of(std::int32_t source, const char* normalisedPath, std::uint32_t size);

// Takes over `bytes`, a block from velk_alloc: the core frees it.
VELK_EXPORT("velk_data_source_provide_pack")
void velk_data_source_provide_pack(std::int32_t source, const char* path, std::uint32_t pathSize, std::uint8_t* bytes,
                                   std::uint32_t size);
VELK_EXPORT("velk_data_source_fail_pack")
void velk_data_source_fail_pack(std::int32_t source, const char* path, std::uint32_t pathSize, const char* message,
                                std::uint32_t messageSize);

VELK_EXPORT("velk_data_source_pack")
VelkDataStatus velk_data_source_pack(std::int32_t source, const char* pack, std::uint32_t size);
// {"packPath", "entry": {… as in a pack listing …}}
VELK_EXPORT("velk_data_source_resource")
VelkDataStatus velk_data_source_resource(std::int32_t source, const char* pack, std::uint32_t size, std::uint32_t id);
// {"path", "textures": [...]}
VELK_EXPORT("velk_data_source_model")
VelkDataStatus velk_data_source_model(std::int32_t source, const char* pack, std::uint32_t size, std::uint32_t id);
// [...] or null
VELK_EXPORT("velk_data_source_textures_for_model")
VelkDataStatus velk_data_source_textures_for_model(std::int32_t source, const char* path, std::uint32_t size);
// {"pack", "id"}
VELK_EXPORT("velk_data_source_register_texture")
VelkDataStatus velk_data_source_register_texture(std::int32_t source, const char* path, std::uint32_t size);
// The image path as a JSON string, or null.
VELK_EXPORT("velk_data_source_runtime_texture")
VelkDataStatus velk_data_source_runtime_texture(std::int32_t source, std::uint32_t id);

// Virtual file systems. Every overlay change is queued for the shell's
// store; velk_vfs_next_change takes the oldest.
VELK_EXPORT("velk_vfs_create") std::int32_t velk_vfs_create();
VELK_EXPORT("velk_vfs_release") void velk_vfs_release(std::int32_t fs);
// Fills the overlay from the store before use (not queued again); deleted != 0 marks a deletion.
VELK_EXPORT("velk_vfs_load_entry")
void velk_vfs_load_entry(std::int32_t fs, const char* path, std::uint32_t pathSize, const std::uint8_t* bytes,
                         std::uint32_t size, std::int32_t deleted);
VELK_EXPORT("velk_vfs_index_original") void velk_vfs_index_original(std::int32_t fs, const char* path, std::uint32_t size);
VELK_EXPORT("velk_vfs_mount_original")
void velk_vfs_mount_original(std::int32_t fs, const char* path, std::uint32_t pathSize, const std::uint8_t* bytes,
                             std::uint32_t size);
// 1 with the bytes as the answer, 0 for no file.
VELK_EXPORT("velk_vfs_read") std::int32_t velk_vfs_read(std::int32_t fs, const char* path, std::uint32_t size);
VELK_EXPORT("velk_vfs_exists") std::int32_t velk_vfs_exists(std::int32_t fs, const char* path, std::uint32_t size);
VELK_EXPORT("velk_vfs_shadows") std::int32_t velk_vfs_shadows(std::int32_t fs, const char* path, std::uint32_t size);
VELK_EXPORT("velk_vfs_write")
VelkDataStatus velk_vfs_write(std::int32_t fs, const char* path, std::uint32_t pathSize, const std::uint8_t* bytes,
                              std::uint32_t size);
VELK_EXPORT("velk_vfs_delete") std::int32_t velk_vfs_delete(std::int32_t fs, const char* path, std::uint32_t size);
VELK_EXPORT("velk_vfs_copy")
std::int32_t velk_vfs_copy(std::int32_t fs, const char* from, std::uint32_t fromSize, const char* to, std::uint32_t toSize);
VELK_EXPORT("velk_vfs_move")
std::int32_t velk_vfs_move(std::int32_t fs, const char* from, std::uint32_t fromSize, const char* to, std::uint32_t toSize);
// [[path, hasBytes], …] and [path, …] as JSON.
VELK_EXPORT("velk_vfs_overlay_entries") void velk_vfs_overlay_entries(std::int32_t fs);
VELK_EXPORT("velk_vfs_original_paths") void velk_vfs_original_paths(std::int32_t fs);
// -1 when no change waits; otherwise 1 for a written file, 0 for a deleted
// one, with the answer u32 path length, the path, then the file's bytes.
VELK_EXPORT("velk_vfs_next_change") std::int32_t velk_vfs_next_change(std::int32_t fs);
// The names java.io.FindFile reports, as a JSON array; `source` gives the catalogue (0: none).
VELK_EXPORT("velk_vfs_find")
void velk_vfs_find(std::int32_t fs, std::int32_t source, const char* pattern, std::uint32_t size, std::int32_t flags);
}

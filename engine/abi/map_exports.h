// The core's exports for maps (answers as in engine/abi/answer.h). A map is
// loaded over a game file source of the data exports: its packs come
// through that source (velk_data_source_provide_pack), every other file the
// load reads (meshes, placement files, a pack read as bytes for its packed
// ground) through velk_map_provide_file. velk_map_load answers VELK_PENDING
// with the files it waits for until it has them all.
#pragma once

#include <cstdint>

#include "engine/abi/exports.h"

extern "C" {

// Takes over `bytes`, a block from velk_alloc, whatever the status.
VELK_EXPORT("velk_map_provide_file")
VelkStatus velk_map_provide_file(std::int32_t source, const char* path, std::uint32_t pathSize, std::uint8_t* bytes,
                                 std::uint32_t size);
VELK_EXPORT("velk_map_fail_file")
VelkStatus velk_map_fail_file(std::int32_t source, const char* path, std::uint32_t pathSize, const char* message,
                              std::uint32_t messageSize);
// The map as JSON (engine/world/map_load_json.h) with every group's
// instances; detail 0 answers the summary only.
VELK_EXPORT("velk_map_load")
VelkStatus velk_map_load(std::int32_t source, const char* pack, std::uint32_t size, std::uint32_t detail);
// The scene defaults a map starts from and the checks of the scene
// settings: JSON {"fog": {"color", "near", "far"}} or the setting's message.
VELK_EXPORT("velk_map_check_fog")
VelkStatus velk_map_check_fog(double color, double near, double far);

}  // extern "C"

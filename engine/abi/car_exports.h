// The workbench's car exports: the stock car of a car resource assembled
// from its parts, over a game file source (engine/abi/data_handles.h), and
// the dyno curve of its engine. Answers as in engine/abi/answer.h.
//
// Reading files: an assembly that needs files not read yet answers
// VELK_PENDING with their normalised game paths. Packs (".rpk") go to the
// source with velk_data_source_provide_pack; every other file (the parts'
// CFG texts) comes back through velk_car_provide_file (or
// velk_car_fail_file), after which the shell asks again. What was provided
// is kept for the source until it is released.
//
// velk_car_assemble answers the tree of engine/vehicle/part_assembler_json.h:
//   {"partCount", "root": {"part", "alias", "pack", "id", "cfg", "condition",
//    "model", "textures", "matrix" (16 numbers, row-major, metres),
//    "slots", "children"}, "warnings"}
// velk_car_dyno answers the engine's curve (engine/vehicle/dyno_report.h).
#pragma once

#include <cstdint>

#include "engine/abi/exports.h"

extern "C" {

VELK_EXPORT("velk_car_assemble")
VelkStatus velk_car_assemble(std::int32_t source, const char* pack, std::uint32_t packSize, std::uint32_t id);

// The dyno curve of an engine part, or of the first engine part of a car's
// stock assembly: engine/vehicle/dyno_report.h.
VELK_EXPORT("velk_car_dyno")
VelkStatus velk_car_dyno(std::int32_t source, const char* pack, std::uint32_t packSize, std::uint32_t id);

// Takes over `bytes`, a block from velk_alloc, whatever the status: the core frees it.
VELK_EXPORT("velk_car_provide_file")
VelkStatus velk_car_provide_file(std::int32_t source, const char* path, std::uint32_t pathSize, std::uint8_t* bytes,
                                 std::uint32_t size);
VELK_EXPORT("velk_car_fail_file")
VelkStatus velk_car_fail_file(std::int32_t source, const char* path, std::uint32_t pathSize, const char* message,
                              std::uint32_t messageSize);
}

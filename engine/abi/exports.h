// The core's exports: plain C functions named velk_*, the only entry points
// the web shell calls. Pointers are offsets into the module's memory; the side
// that allocates frees, except where an export says it takes a block over.
//
// Every export but the memory primitives (velk_alloc, velk_free and the
// result buffer's two accessors) returns a VelkStatus and leaves its answer
// in the one result buffer; engine/abi/answer.h defines what each status
// answers.
#pragma once

#include <cstdint>

#if defined(__wasm__)
#define VELK_EXPORT(name) __attribute__((export_name(name)))
#else
#define VELK_EXPORT(name)
#endif

extern "C" {

enum VelkStatus : std::int32_t { VELK_OK = 0, VELK_FAILED = 1, VELK_PENDING = 2, VELK_NONE = 3 };

VELK_EXPORT("velk_alloc") std::uint8_t* velk_alloc(std::uint32_t size);
VELK_EXPORT("velk_free") void velk_free(std::uint8_t* pointer);

VELK_EXPORT("velk_result_data") const std::uint8_t* velk_result_data();
VELK_EXPORT("velk_result_size") std::uint32_t velk_result_size();

// The project's version text.
VELK_EXPORT("velk_version") VelkStatus velk_version();
// Reports that the core is ready; the shell calls it once after _initialize.
VELK_EXPORT("velk_start") VelkStatus velk_start();

// Decodes windows-1252 bytes to UTF-8 through the core's ByteReader.
VELK_EXPORT("velk_decode_windows1252") VelkStatus velk_decode_windows1252(const std::uint8_t* bytes, std::uint32_t size);
}

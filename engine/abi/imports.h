// Services the shell supplies to the core: the import module "velk". On the
// native build the same functions are defined in imports_native.cpp.
#pragma once

#include <cstdint>

#if defined(__wasm__)
#define VELK_IMPORT(name) __attribute__((import_module("velk"), import_name(name)))
#else
#define VELK_IMPORT(name)
#endif

extern "C" {

// One report record: level 0 info, 1 error, 2 native; the message is UTF-8.
enum VelkReportLevel : std::int32_t { VELK_REPORT_INFO = 0, VELK_REPORT_ERROR = 1, VELK_REPORT_NATIVE = 2 };
VELK_IMPORT("report") void velk_import_report(VelkReportLevel level, const char* message, std::uint32_t size);

// The width in pixels of a UTF-8 text drawn in Arial weight 600 at a font
// size in pixels, measured on the shell's surface; negative when the shell
// has no surface to measure on.
VELK_IMPORT("measure_text") double velk_import_measure_text(const char* text, std::uint32_t size, double fontPx);
}

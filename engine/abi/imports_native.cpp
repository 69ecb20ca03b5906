// The native build's answers to the core's imports: reports go to standard
// error, which is what the command-line tools and the tests want.
#if !defined(__wasm__)

#include <cstdio>

#include "engine/abi/imports.h"

extern "C" void velk_import_report(VelkReportLevel level, const char* message, std::uint32_t size) {
    static const char* const kLevels[] = {"info", "error", "native"};
    const char* name = level >= 0 && level <= 2 ? kLevels[level] : "info";
    std::fprintf(stderr, "[%s] %.*s\n", name, static_cast<int>(size), message);
}

// The tools have no surface: the core's width estimate stands in.
extern "C" double velk_import_measure_text(const char*, std::uint32_t, double) { return -1; }

#endif

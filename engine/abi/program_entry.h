// For stand-alone programs built both natively and as WebAssembly (the
// benchmarks): the target's name, and the entry point. Natively that is
// main(); in WebAssembly the module is a reactor whose runner calls an
// export after initialising it, since a command module's exit through WASI
// brings Node 20 down once the module's memory is large.
#pragma once

#include <algorithm>
#include <cstdlib>

#include "engine/abi/exports.h"

namespace velk::abi {

#if defined(__wasm__)
inline constexpr bool kWebAssembly = true;
inline constexpr const char* kTargetName = "wasm32-wasi";
#else
inline constexpr bool kWebAssembly = false;
inline constexpr const char* kTargetName = "native";
#endif

}  // namespace velk::abi

// Defines the entry point that calls run(rounds): the export `name` in
// WebAssembly, main() with an optional first argument natively; at least one
// round, `rounds` when none is given.
#if defined(__wasm__)
#define VELK_ROUNDS_PROGRAM(name, run, rounds) \
    extern "C" VELK_EXPORT(name) int velkProgramEntry(int given) { return run(std::max(1, given)); }
#else
#define VELK_ROUNDS_PROGRAM(name, run, rounds) \
    int main(int argc, char** argv) { return run(argc > 1 ? std::max(1, std::atoi(argv[1])) : (rounds)); }
#endif

// java.lang.System and java.lang.Debug: the game's clock and engine
// settings, quitting, the console, packs opened by scripts and array copies.
#pragma once

#include "engine/base/result.h"
#include "engine/script/natives/native_environment.h"
#include "engine/script/natives/native_registry.h"

namespace velk::script {

Result<void> registerSystemNatives(NativeRegistry& natives, NativeEnvironment& environment);
Result<void> registerDebugNatives(NativeRegistry& natives, NativeEnvironment& environment);

// Packs above this size are not read when a script opens them, except the
// track data pack ("t_data.rpk").
inline constexpr std::uint64_t kMaxOpenedPackBytes = 2 * 1024 * 1024;

// Adds the real time since the previous sample, times the warp, to the
// simulation time; nothing is added while the engine loads a scene.
void sampleSimulationTime(NativeEnvironment& environment);
// The engine's time scale: 0 while a scene loads, the script's warp otherwise.
double engineTimeScale(const NativeEnvironment& environment);

}  // namespace velk::script

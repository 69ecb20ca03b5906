// The engine part's sound table natives: getSfxTable(n) on a part gives its
// java.game.parts.SfxTable n (null for a negative or fractional n), on which
// clear(), addItem(ResourceRef, referenceRpm, minRpm, maxRpm, minVolume,
// maxVolume) and setSfxExhaustMinVol(v) build the part's tables. The
// vehicle audio reads the same tables from the part's source
// (engine_sound_tables.h); these natives let the scripts run.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/audio/engine_sound_tables.h"
#include "engine/base/result.h"
#include "engine/script/natives/native_registry.h"

namespace velk::audio {

inline constexpr std::string_view kSfxTableClass = "java.game.parts.SfxTable";
inline constexpr std::string_view kPartClassForTables = "java.game.parts.Part";

using ResourceOfValue = std::function<std::optional<std::pair<std::string, std::uint32_t>>(const java::JavaValue&)>;

Result<void> registerSfxTableNatives(script::NativeRegistry& registry, ResourceOfValue resourceOf);

// The tables a part object's scripts built; null when it built none.
const EngineSoundTables* partSoundTables(const java::JavaValue& part);

}  // namespace velk::audio

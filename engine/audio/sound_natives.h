// The script natives of sound: java.sound.Sound (music sets and tracks,
// channel volumes) and java.util.resource.SfxRef (effects the scripts
// play and stop). Sound.init stays a host stub: there is nothing to set up.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/audio/audio_levels.h"
#include "engine/audio/music_player.h"
#include "engine/audio/script_effects.h"
#include "engine/base/result.h"
#include "engine/script/natives/native_registry.h"

namespace velk::audio {

inline constexpr std::string_view kSoundClass = "java.sound.Sound";
inline constexpr std::string_view kSfxRefClass = "java.util.resource.SfxRef";

struct SoundNativeTargets {
    AudioLevels* levels = nullptr;
    MusicPlayer* music = nullptr;
    ScriptEffects* effects = nullptr;
    // The resource an SfxRef receiver stands for (pack empty: the front end's
    // pack); nothing when the receiver names none.
    std::function<std::optional<std::pair<std::string, std::uint32_t>>(const java::JavaValue& receiver)> sfxResource;
    std::function<double()> now;  // seconds, for the repeat rule
};

Result<void> registerSoundNatives(script::NativeRegistry& registry, SoundNativeTargets targets);

}  // namespace velk::audio

// The vehicle audio's set-up from the engine part's sound tables: each item
// of the engine and exhaust tables becomes a voice whose sample is its
// resource's `sourcefile`, with the resource's `mindist` (default 2.5) and
// `maxdist` (default 60) as the panner's distances. Items whose resource has
// no sample, or whose file the game folder lacks, are left out.
#pragma once

#include "engine/audio/engine_sound_tables.h"
#include "engine/audio/vehicle_audio.h"
#include "engine/data/resource_store.h"

namespace velk::audio {

inline constexpr double kEngineVoiceRefDistance = 2.5;
inline constexpr double kEngineVoiceMaxDistance = 60;

VehicleAudioSetup vehicleAudioSetup(const EngineSoundTables& tables, ResourceStore& store, const Vec3& engineBlock);

}  // namespace velk::audio

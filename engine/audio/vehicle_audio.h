// The driven car's sounds: engine and exhaust voices from the engine part's
// tables, ignition, wind, tyre rolling and skids by surface, the sharp skid
// and collision one-shots, on three buses (master ← engine, effects; the
// collisions pass a compressor into effects).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/audio_levels.h"
#include "engine/audio/engine_sound_tables.h"
#include "engine/audio/vehicle_audio_state.h"
#include "engine/audio/voice_slot.h"

namespace velk::audio {

namespace vehicle_sounds {
inline constexpr const char* kIgnition = "sound/wav/engine/ignition.wav";
inline constexpr const char* kWind = "sound/wav/Air.wav";
inline constexpr const char* kSharpSkid = "sound/wav/surface/skid_ok.wav";
inline constexpr const char* kCollision = "sound/wav/collision/Collision.wav";
inline constexpr const char* kMetalHit = "sound/wav/collision/MetalHit2.WAV";
inline constexpr const char* kHeavyHit = "sound/wav/collision/Metal_plane_hit_04.WAV";
// Rolling and skid loops by surface kind (road, dirt, grass).
struct SurfacePair {
    const char* rolling;
    const char* skid;
};
SurfacePair surfaceSounds(vehicle::SurfaceKind surface);
}  // namespace vehicle_sounds

// The tail, in the car's frame, where the exhaust voices sit.
inline constexpr Vec3 kExhaustPlace{0, -0.2, 2};

// One engine voice: its table item and the resource's sample and distances.
struct EngineVoiceSource {
    EngineSoundItem item;
    std::string path;
    double refDistance = 2.5;  // the resource's mindist
    double maxDistance = 60;   // the resource's maxdist
};

struct VehicleAudioSetup {
    std::vector<EngineVoiceSource> engineVoices;  // items of tables 0 and 2 whose sample exists
    double exhaustMinVolume = 0;
    Vec3 engineBlock{};  // in the car's frame
    // Whether a game file exists; missing samples are skipped silently.
    std::function<bool(const std::string& path)> available;
};

// Per-wheel and collision formulas, for the tables of tests.
double windGain(double speed);
double windRate(double speed);
double rollingGain(const WheelAudioState& wheel);
double skidSpeedFactor(double speed);
double skidGain(const WheelAudioState& wheel, double speed);

class VehicleAudio {
public:
    VehicleAudio(VehicleAudioSetup setup, const AudioLevels& levels);

    // Starts the loops; until then update only keeps its state.
    void activate();
    // A hidden page silences the master bus.
    void suspend(bool hidden);
    void update(const VehicleAudioState& state, bool muted);
    void dispose();

    AudioCommands takeCommands() { return std::exchange(commands_, {}); }
    bool sharpSkidArmed() const { return sharpSkidArmed_; }
    int loopCount() const;

private:
    struct EngineVoice {
        EngineVoiceSource source;
        VoiceSlot slot;
    };
    struct WheelVoices {
        bool started = false;
        vehicle::SurfaceKind surface = vehicle::SurfaceKind::Road;
        VoiceSlot rolling;
        VoiceSlot skid;
    };

    void updateBuses(bool muted);
    void updateEngine(const VehicleAudioState& state);
    void updateWind(const VehicleAudioState& state);
    void updateWheels(const VehicleAudioState& state);
    void updateSharpSkid(const VehicleAudioState& state);
    void updateCollisions(const VehicleAudioState& state);
    void oneShot(AudioBus bus, const std::string& path, double gain, double rate, double offset, const Vec3& place);
    bool has(const std::string& path) const { return !setup_.available || setup_.available(path); }

    VehicleAudioSetup setup_;
    const AudioLevels* levels_;
    std::vector<EngineVoice> engineVoices_;
    VoiceSlot wind_;
    std::vector<WheelVoices> wheels_;
    bool active_ = false;
    bool hidden_ = false;
    bool wasCranking_ = false;
    bool sharpSkidArmed_ = true;
    double lastCollision_ = -1e300;
    std::array<double, 3> busGains_{-1, -1, -1};
    AudioCommands commands_;
};

}  // namespace velk::audio

// Positional sounds of map objects: samples played at a place, looping or
// once, on the ambient bus (game sound level × effects volume), within the
// limits that keep a dense map from flooding the mixer: at most 32 voices
// (playing loops and one-shots, and starts the shell has not confirmed yet),
// at most 4 starts in flight, and the same sample not again within 0.035 s
// nor while two of its one-shots play. A sample the shell finds silent is
// never played again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "engine/audio/audio_levels.h"
#include "engine/audio/sample_start_gate.h"
#include "engine/audio/voice_slot.h"
#include "engine/base/result.h"

namespace velk::audio {

inline constexpr int kAmbientVoiceLimit = 32;
inline constexpr int kAmbientStartsInFlight = 4;

// What a resource gives the ambient player: its sample and how it spreads.
struct AmbientSample {
    std::string path;       // the resource's sourcefile
    double volume = 1;      // the `volume` property
    double minDistance = 1; // `mindist`
    double maxDistance = 1e9;  // `maxdist`
};

// The panner and gain of a resource's properties: gain = min(1, volume),
// reference = max(0.01, mindist), maximum = max(reference, maxdist), roll-off 1.
AudioPanner ambientPanner(const AmbientSample& sample, const Vec3& position);
double ambientGain(const AmbientSample& sample);

class AmbientAudio {
public:
    // The sample of (pack, id); fails "Ambient sound {pack}:{id} has no sourcefile".
    using SampleLookup = std::function<Result<AmbientSample>(const std::string& pack, std::uint32_t id)>;

    AmbientAudio(const AudioLevels& levels, SampleLookup lookup) : levels_(&levels), lookup_(std::move(lookup)) {}

    // The voice started, 0 when a limit holds it back or the sample is
    // unavailable; the lookup's failure is returned and kept for the
    // diagnostics line.
    Result<int> play(const std::string& pack, std::uint32_t id, const Vec3& position, bool loop, double now);
    void stop(int voice);
    bool playing(int voice) const { return voices_.contains(voice); }
    // The shell's reports about a voice.
    void started(int voice);
    void ended(int voice);
    void silent(int voice);  // its sample's peak is below 1e-7

    bool unavailable(const std::string& pack, std::uint32_t id) const;
    void pause(bool on);
    // Bus gain follows the levels; call once per frame.
    void followLevels();
    std::string diagnosticLine() const;
    int voiceCount() const { return int(voices_.size()); }
    int startsInFlight() const { return inFlight_; }

    AudioCommands takeCommands() { return std::exchange(commands_, {}); }

private:
    struct Voice {
        std::string pack;
        std::uint32_t id = 0;
        std::string path;
        bool loop = false;
        bool inFlight = true;
    };
    void release(std::map<int, Voice>::iterator it);

    const AudioLevels* levels_;
    SampleLookup lookup_;
    SampleStartGate gate_;
    std::map<int, Voice> voices_;
    int inFlight_ = 0;
    std::set<std::pair<std::string, std::uint32_t>> unavailable_;
    std::string lastError_;
    bool paused_ = false;
    double busGain_ = -1;
    AudioCommands commands_;
};

}  // namespace velk::audio

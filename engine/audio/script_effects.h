// Effects the scripts start with SfxRef.nplay and end with stop: one-shots
// or loops, positional or not, keyed loops that reuse their voice, under the
// effects channel and the game sound level.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "engine/audio/audio_commands.h"
#include "engine/audio/audio_levels.h"
#include "engine/audio/sample_start_gate.h"
#include "engine/base/result.h"

namespace velk::audio {

inline constexpr std::string_view kDefaultEffectsPack = "frontend.rpk";
inline constexpr int kEffectLoopFlag = 1;

struct EffectRequest {
    std::string pack;  // empty: the front end's pack
    std::uint32_t id = 0;
    std::optional<Vec3> position;
    double distance = 0;
    double pitch = 1;
    double volume = 1;
    int flags = 0;
    int key = 0;
};

// The playback rate a pitch asks for: clamped to 0.1..4, 1 for 0 or not a number.
double effectRate(double pitch);
// The gain: volume × effects volume × game sound level, clamped to 0..1.
double effectGain(double volume, const AudioLevels& levels);

class ScriptEffects {
public:
    // The sample file of a resource (its `sourcefile`), nothing when it has none.
    using SourceLookup = std::function<std::optional<std::string>(const std::string& pack, std::uint32_t id)>;

    ScriptEffects(const AudioLevels& levels, SourceLookup lookup) : levels_(&levels), lookup_(std::move(lookup)) {}

    // The voice playing the effect; 0 when the sample may not start again yet.
    // "SfxRef {pack}:0x{id} has no audio source" when the resource names no sample.
    Result<int> play(const EffectRequest& request, double now);
    void stop(int voice);
    // The shell's word that a one-shot finished.
    void ended(int voice);

    AudioCommands takeCommands() { return std::exchange(commands_, {}); }
    std::size_t voiceCount() const { return voices_.size(); }

private:
    struct Voice {
        std::string path;
        bool loop = false;
        std::optional<std::tuple<std::string, std::uint32_t, int>> key;
    };
    const AudioLevels* levels_;
    SourceLookup lookup_;
    SampleStartGate gate_;
    std::map<int, Voice> voices_;
    std::map<std::tuple<std::string, std::uint32_t, int>, int> keyedLoops_;
    AudioCommands commands_;
};

}  // namespace velk::audio

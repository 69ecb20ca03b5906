// What the shell's audio graph does this frame: start, change and stop
// voices, and set bus gains. The core decides every gain, rate and position;
// the shell maps each voice id to its buffer source, gain, filter and panner.
// Gain and rate changes carry the time constant the shell glides with.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/data/json_writer.h"
#include "engine/vehicle/part_config.h"

namespace velk::audio {

using vehicle::Vec3;

// Buses of the shell's graph. Engine and effects feed the vehicle's master;
// collisions pass a compressor into effects.
enum class AudioBus { Master, Engine, Effects, Collisions, Traffic, Ambient, Script };
const char* busName(AudioBus bus);

struct AudioPanner {
    Vec3 position{};
    double refDistance = 1;
    double maxDistance = 10000;
    double rolloff = 1;
    friend bool operator==(const AudioPanner&, const AudioPanner&) = default;
};

struct AudioCommand {
    enum class Kind { Start, Update, Stop, BusGain, MusicPlay, MusicStop, MusicVolume };
    Kind kind = Kind::Start;
    int voice = 0;
    AudioBus bus = AudioBus::Effects;
    std::string path;   // Start: the game file to decode (once per path)
    bool loop = false;  // Start
    double gain = 0;
    double rate = 1;
    double offset = 0;        // Start: seconds into the sample
    double timeConstant = 0;      // how the gain glides to its new value (a stop's fade)
    double rateTimeConstant = 0;  // how the rate glides
    std::optional<AudioPanner> panner;
    double lowpassHz = 0;  // Start: a low-pass filter before the panner when > 0
    double lowpassQ = 0;
    friend bool operator==(const AudioCommand&, const AudioCommand&) = default;
};

using AudioCommands = std::vector<AudioCommand>;

// Voice ids unique across the audio room's engines, so that one batch can carry them all.
int nextVoiceId();

// The commands as the batch's JSON array:
//   {"op":"start","voice","bus","path","loop","offset","lowpass":[hz,q]?,"gain","rate","tc","rtc","pos"?,"ref"?,"max"?,"rolloff"?}
//   {"op":"update","voice","gain","rate","tc","rtc","pos"?,...}   {"op":"stop","voice","tc"}   {"op":"bus","bus","gain","tc"}
//   {"op":"music.play","path","gain"}   {"op":"music.stop"}   {"op":"music.volume","gain"}
void writeAudioCommands(JsonWriter& json, const AudioCommands& commands);
std::string audioCommandsJson(const AudioCommands& commands);

}  // namespace velk::audio

// One voice the core keeps alive across frames (a loop, or a one-shot it
// follows): started once, then changed only when its gain, rate or place
// moved enough to be heard, so a quiet frame sends nothing.
#pragma once

#include <optional>
#include <string>

#include "engine/audio/audio_commands.h"

namespace velk::audio {

struct VoiceStart {
    AudioBus bus = AudioBus::Effects;
    std::string path;
    bool loop = true;
    double gain = 0;
    double rate = 1;
    double offset = 0;
    double gainTime = 0;
    double rateTime = 0;
    std::optional<AudioPanner> panner;
    double lowpassHz = 0;
    double lowpassQ = 0;
};

class VoiceSlot {
public:
    bool active() const { return voice_ != 0; }
    int voice() const { return voice_; }
    double gain() const { return gain_; }
    double rate() const { return rate_; }

    void start(AudioCommands& out, const VoiceStart& start);
    // Sends an update when the gain or rate changed by more than 1e-4 or the
    // place by more than a centimetre.
    void set(AudioCommands& out, double gain, double rate, double gainTime, double rateTime,
             const std::optional<Vec3>& position = std::nullopt);
    void stop(AudioCommands& out, double fade = 0);

private:
    int voice_ = 0;
    double gain_ = 0;
    double rate_ = 1;
    std::optional<AudioPanner> panner_;
};

// A one-shot started and forgotten: the shell ends it with its buffer.
int startOneShot(AudioCommands& out, const VoiceStart& start);

}  // namespace velk::audio

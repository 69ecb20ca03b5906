/*
 * Keeps one audio voice in step with the shell through queued commands. start() emits a Start and
 * records the voice id, gain, rate and panner it sent, and set() emits an Update only when a value
 * moved past its step. stop() emits a Stop and clears the id. A zero id marks an idle slot, on
 * which set() and stop() do nothing, and startOneShot() emits a non-looping Start that no slot
 * follows.
 */
#include "engine/audio/voice_slot.h"

#include <cmath>

namespace velk::audio {
namespace {

// One threshold serves both gain and rate; place has its own step, in metres.
constexpr double kGainStep = 1e-4;
constexpr double kPlaceStep = 0.01;

AudioCommand startCommand(const VoiceStart& start) {
    AudioCommand command;
    command.kind = AudioCommand::Kind::Start;
    command.voice = nextVoiceId();
    command.bus = start.bus;
    command.path = start.path;
    command.loop = start.loop;
    command.gain = start.gain;
    command.rate = start.rate;
    command.offset = start.offset;
    command.timeConstant = start.gainTime;
    command.rateTimeConstant = start.rateTime;
    command.panner = start.panner;
    command.lowpassHz = start.lowpassHz;
    command.lowpassQ = start.lowpassQ;
    return command;
}

}  // namespace

void VoiceSlot::start(AudioCommands& out, const VoiceStart& start) {
    // Stopping first means no earlier voice is left playing with no slot holding its id.
    if (active()) stop(out);
    out.push_back(startCommand(start));
    voice_ = out.back().voice;
    gain_ = start.gain;
    rate_ = start.rate;
    panner_ = start.panner;
}

void VoiceSlot::set(AudioCommands& out, double gain, double rate, double gainTime, double rateTime,
                    const std::optional<Vec3>& position) {
    if (!active()) return;
    bool moved = false;
    if (position && panner_) {
        const Vec3& was = panner_->position;
        moved = std::abs(was[0] - (*position)[0]) > kPlaceStep || std::abs(was[1] - (*position)[1]) > kPlaceStep ||
                std::abs(was[2] - (*position)[2]) > kPlaceStep;
    }
    // Skipped values are not stored, so small steps pile up against the last sent value until
    // their sum crosses the step and is sent.
    if (std::abs(gain - gain_) <= kGainStep && std::abs(rate - rate_) <= kGainStep && !moved) return;
    gain_ = gain;
    rate_ = rate;
    // The place is likewise stored only when sent, so slow drift is measured from the last sent
    // position.
    if (moved) panner_->position = *position;
    AudioCommand command;
    command.kind = AudioCommand::Kind::Update;
    command.voice = voice_;
    command.gain = gain;
    command.rate = rate;
    command.timeConstant = gainTime;
    command.rateTimeConstant = rateTime;
    if (moved) command.panner = panner_;
    out.push_back(std::move(command));
}

void VoiceSlot::stop(AudioCommands& out, double fade) {
    if (!active()) return;
    AudioCommand command;
    command.kind = AudioCommand::Kind::Stop;
    command.voice = voice_;
    command.timeConstant = fade;
    out.push_back(std::move(command));
    // A zero id turns later set() and stop() calls into no-ops until start() runs again.
    voice_ = 0;
}

int startOneShot(AudioCommands& out, const VoiceStart& start) {
    // Loop is forced off on a copy, whatever the caller passed.
    VoiceStart once = start;
    once.loop = false;
    out.push_back(startCommand(once));
    return out.back().voice;
}

}  // namespace velk::audio

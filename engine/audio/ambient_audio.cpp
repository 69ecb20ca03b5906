/*
 * Plays positioned ambient sounds. play looks the sample up, checks the voice limit, the limit on
 * starts in flight and a gate keyed by sample path, then queues a start command. The shell reports
 * each voice back through started, ended or silent, and stop queues a Stop. Voices are kept in a
 * map along with a count of starts not yet confirmed. Samples whose lookup failed or that played
 * silent are remembered, and play skips them. followLevels queues a bus gain only when the
 * effective level has changed.
 */
#include "engine/audio/ambient_audio.h"

#include <algorithm>

namespace velk::audio {

AudioPanner ambientPanner(const AmbientSample& sample, const Vec3& position) {
    // The reference distance is at least 0.01 and the maximum at least the reference, so a sample
    // with min 0 and max 0 gets 0.01 for both.
    const double reference = std::max(0.01, sample.minDistance);
    return {position, reference, std::max(reference, sample.maxDistance), 1};
}

// Volumes above 1 are capped at full gain.
double ambientGain(const AmbientSample& sample) { return std::min(1.0, sample.volume); }

Result<int> AmbientAudio::play(const std::string& pack, std::uint32_t id, const Vec3& position, bool loop, double now) {
    // A return of 0 means no voice was started but there is no error: the sample is unavailable, a
    // limit is reached or the gate refuses.
    if (unavailable(pack, id)) return 0;
    if (int(voices_.size()) >= kAmbientVoiceLimit || inFlight_ >= kAmbientStartsInFlight) return 0;
    const Result<AmbientSample> sample = lookup_(pack, id);
    if (!sample) {
        lastError_ = sample.error().message();
        // The failed pair is remembered, so later plays of it return 0 with no new lookup and only
        // the first failure reports an error.
        unavailable_.insert({pack, id});
        return std::unexpected(sample.error());
    }
    if (!gate_.mayStart(sample->path, now)) return 0;
    // The last argument marks one-shots, whose gate entry is cleared when release calls
    // oneShotEnded.
    gate_.started(sample->path, now, !loop);
    const int voice = startOneShot(commands_, {AudioBus::Ambient, sample->path, loop, ambientGain(*sample), 1, 0, 0, 0,
                                               ambientPanner(*sample, position)});
    commands_.back().loop = loop;
    voices_[voice] = Voice{pack, id, sample->path, loop, true};
    ++inFlight_;
    return voice;
}

void AmbientAudio::release(std::map<int, Voice>::iterator it) {
    // A voice released before its start was confirmed still holds an in-flight slot, so that slot
    // is given back here.
    if (it->second.inFlight) --inFlight_;
    if (!it->second.loop) gate_.oneShotEnded(it->second.path);
    voices_.erase(it);
}

void AmbientAudio::stop(int voice) {
    const auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    release(it);
    AudioCommand command;
    command.kind = AudioCommand::Kind::Stop;
    command.voice = voice;
    commands_.push_back(std::move(command));
}

void AmbientAudio::started(int voice) {
    const auto it = voices_.find(voice);
    // Only the first confirmation counts, so a duplicate started call cannot lower the count
    // twice.
    if (it == voices_.end() || !it->second.inFlight) return;
    it->second.inFlight = false;
    --inFlight_;
}

void AmbientAudio::ended(int voice) {
    const auto it = voices_.find(voice);
    if (it != voices_.end()) release(it);
}

void AmbientAudio::silent(int voice) {
    const auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    // A voice that played no sound marks its pack and id unavailable, so play skips that sample
    // from then on.
    unavailable_.insert({it->second.pack, it->second.id});
    release(it);
}

bool AmbientAudio::unavailable(const std::string& pack, std::uint32_t id) const {
    return unavailable_.contains({pack, id});
}

void AmbientAudio::pause(bool on) {
    if (paused_ == on) return;
    paused_ = on;
    busGain_ = -1;  // the next followLevels sends the bus's gain
}

void AmbientAudio::followLevels() {
    // Pausing mutes the bus to 0; otherwise the gain is the game level times the effects volume.
    const double gain = paused_ ? 0 : levels_->gameLevel() * levels_->volume(AudioChannel::Effects);
    if (gain == busGain_) return;
    busGain_ = gain;
    AudioCommand command;
    command.kind = AudioCommand::Kind::BusGain;
    command.bus = AudioBus::Ambient;
    command.gain = gain;
    command.timeConstant = 0.05;
    commands_.push_back(std::move(command));
}

std::string AmbientAudio::diagnosticLine() const {
    std::string line = "ambient " + std::to_string(voices_.size()) + "/" + std::to_string(kAmbientVoiceLimit) +
                       " voices, " + std::to_string(inFlight_) + " starting";
    // The last lookup error is appended after a middle dot and stays until a later lookup fails.
    if (!lastError_.empty()) line += " · " + lastError_;
    return line;
}

}  // namespace velk::audio

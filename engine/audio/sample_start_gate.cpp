/*
 * Keeps a start record per sample path: started stamps the time and counts one-shots, oneShotEnded
 * takes one back, and mayStart reads both.
 */
#include "engine/audio/sample_start_gate.h"

namespace velk::audio {

bool SampleStartGate::mayStart(const std::string& path, double now) const {
    const auto it = samples_.find(path);
    // A path never started has no record and may start.
    if (it == samples_.end()) return true;
    return now - it->second.lastStart >= kSampleRepeatSeconds && it->second.oneShotsPlaying < kOneShotsPerSample;
}

void SampleStartGate::started(const std::string& path, double now, bool oneShot) {
    Sample& sample = samples_[path];
    sample.lastStart = now;
    if (oneShot) ++sample.oneShotsPlaying;
}

void SampleStartGate::oneShotEnded(const std::string& path) {
    const auto it = samples_.find(path);
    if (it != samples_.end() && it->second.oneShotsPlaying > 0) --it->second.oneShotsPlaying;
}

}  // namespace velk::audio

/*
 * Checks and applies changes to the channel volumes and the game sound level. Every accepted
 * change bumps the revision.
 */
#include "engine/audio/audio_levels.h"

#include <algorithm>
#include <cmath>

namespace velk::audio {
namespace {

bool validChannel(int channel) { return channel >= 0 && channel < kChannelCount; }

}  // namespace

Result<void> AudioLevels::setVolume(int channel, double volume) {
    // Non-finite input is refused before clamping, so the stored volumes stay within 0..1.
    if (!validChannel(channel) || !std::isfinite(volume)) return fail("Invalid audio channel or volume");
    volumes_[channel] = std::clamp(volume, 0.0, 1.0);
    // Bumped even when the clamped value equals the old one.
    ++revision_;
    return {};
}

Result<void> AudioLevels::increaseVolume(int channel, double step) {
    // A bad channel fails here; a NaN step reaches setVolume and fails there.
    const double current = TRY(volume(channel));
    return setVolume(channel, current + step);
}

Result<void> AudioLevels::decreaseVolume(int channel, double step) {
    const double current = TRY(volume(channel));
    return setVolume(channel, current - step);
}

Result<double> AudioLevels::volume(int channel) const {
    if (!validChannel(channel)) return fail("Invalid audio channel or volume");
    return volumes_[channel];
}

Result<void> AudioLevels::setGameLevel(double level) {
    if (!std::isfinite(level)) return fail("Invalid game sound volume");
    gameLevel_ = std::clamp(level, 0.0, 1.0);
    ++revision_;
    return {};
}

}  // namespace velk::audio

// The volumes the player sets: one per channel (effects, music, engine),
// each 0..1, and the game sound level over them. The game sound level
// multiplies every effect, engine and ambient gain; the music channel alone
// sets the music player's volume, without the game sound level.
#pragma once

#include <array>

#include "engine/base/result.h"

namespace velk::audio {

enum class AudioChannel { Effects = 0, Music = 1, Engine = 2 };
inline constexpr int kChannelCount = 3;

class AudioLevels {
public:
    // "Invalid audio channel or volume" for a channel outside 0..2 or a
    // volume that is not finite; a finite volume is clamped to 0..1.
    Result<void> setVolume(int channel, double volume);
    Result<void> increaseVolume(int channel, double step);
    Result<void> decreaseVolume(int channel, double step);
    Result<double> volume(int channel) const;
    double volume(AudioChannel channel) const { return volumes_[static_cast<int>(channel)]; }

    // "Invalid game sound volume" for a value that is not finite; clamped to 0..1.
    Result<void> setGameLevel(double level);
    double gameLevel() const { return gameLevel_; }

    // Grows with every change, so that the shell's buses follow only when something changed.
    unsigned revision() const { return revision_; }

private:
    std::array<double, kChannelCount> volumes_{1.0, 0.5, 1.0};
    double gameLevel_ = 1.0;
    unsigned revision_ = 0;
};

}  // namespace velk::audio

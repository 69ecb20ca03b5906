// When the splash gives way to the game window: once the game page has
// loaded and the splash has been seen for at least 3 whole seconds, or after
// 15 whole seconds in any case, so that a splash that never loads cannot keep
// the game hidden.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "host/core/platform.h"

namespace velk::host {

class HandOverState {
public:
    explicit HandOverState(Clock::TimePoint start) : start_(start) {}

    // The splash page finished loading; only the first report counts.
    void splashLoaded(Clock::TimePoint now);
    // The game page finished loading.
    void gameLoaded() { gameLoaded_.store(true); }

    bool due(Clock::TimePoint now) const;

private:
    const Clock::TimePoint start_;
    mutable std::mutex mutex_;
    std::optional<Clock::TimePoint> splashLoadedAt_;
    std::atomic<bool> gameLoaded_{false};
};

// Checks every 50 ms until the hand-over is due (on the hand-over thread).
void waitForHandOver(const HandOverState& state, const Clock& clock);

}  // namespace velk::host

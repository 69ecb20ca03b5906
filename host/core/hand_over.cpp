/*
 * Decides when the splash gives way: HandOverState records the splash and game loads, and
 * waitForHandOver polls due() on an injected clock until it turns true.
 */
#include "host/core/hand_over.h"

namespace velk::host {
namespace {

// duration_cast truncates, so 2.999 s gives 2, and "> 2" first holds at a full 3 s.
long long wholeSecondsBetween(Clock::TimePoint from, Clock::TimePoint to) {
    return std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
}

}  // namespace

void HandOverState::splashLoaded(Clock::TimePoint now) {
    const std::lock_guard lock(mutex_);
    if (!splashLoadedAt_) splashLoadedAt_ = now;
}

bool HandOverState::due(Clock::TimePoint now) const {
    {
        const std::lock_guard lock(mutex_);
        if (splashLoadedAt_ && wholeSecondsBetween(*splashLoadedAt_, now) > 2 && gameLoaded_.load()) return true;
    }
    return wholeSecondsBetween(start_, now) > 14;
}

void waitForHandOver(const HandOverState& state, const Clock& clock) {
    while (!state.due(clock.now())) clock.sleepFor(std::chrono::milliseconds(50));
}

}  // namespace velk::host

/*
 * Checks the hand-over timing against fixed time points and a stepped clock, so no test waits in
 * real time.
 */
#include "host/core/hand_over.h"

#include <gtest/gtest.h>

namespace velk::host {
namespace {

using namespace std::chrono_literals;

const Clock::TimePoint kStart = Clock::TimePoint() + 1000s;

TEST(HandOver, WaitsForTheGamePageAndThreeWholeSecondsOfSplash) {
    HandOverState state(kStart);
    state.splashLoaded(kStart + 1s);
    state.gameLoaded();
    EXPECT_FALSE(state.due(kStart + 1s));
    EXPECT_FALSE(state.due(kStart + 3999ms));  // 2.999 s of splash: two whole seconds
    EXPECT_TRUE(state.due(kStart + 4s));
}

TEST(HandOver, OnlyTheFirstSplashReportCounts) {
    HandOverState state(kStart);
    state.gameLoaded();
    state.splashLoaded(kStart + 1s);
    state.splashLoaded(kStart + 5s);
    // Only the report at 1 s counts, so at 4 s the splash has shown 3 whole seconds; the later
    // report at 5 s would give none.
    EXPECT_TRUE(state.due(kStart + 4s));
}

TEST(HandOver, SplashAloneDoesNotHandOverBeforeFifteenSeconds) {
    HandOverState state(kStart);
    state.splashLoaded(kStart);
    EXPECT_FALSE(state.due(kStart + 10s));
    // 14.999 s truncates to 14, which is not more than 14; without the game page, the splash alone
    // never ends the wait early.
    EXPECT_FALSE(state.due(kStart + 14999ms));
    EXPECT_TRUE(state.due(kStart + 15s));
}

TEST(HandOver, SplashThatNeverLoadsHandsOverAfterFifteenSeconds) {
    HandOverState state(kStart);
    state.gameLoaded();
    EXPECT_FALSE(state.due(kStart + 14s));
    EXPECT_TRUE(state.due(kStart + 15s));
}

// A clock that moves only when the code under test sleeps.
class SteppedClock final : public Clock {
public:
    mutable TimePoint current = kStart;
    mutable int sleeps = 0;
    TimePoint now() const override { return current; }
    void sleepFor(std::chrono::milliseconds duration) const override {
        ++sleeps;
        current += duration;
    }
};

TEST(HandOver, WaitingChecksEveryFiftyMilliseconds) {
    HandOverState state(kStart);
    state.splashLoaded(kStart + 200ms);
    state.gameLoaded();
    const SteppedClock clock;
    waitForHandOver(state, clock);
    // A splash loaded at 200 ms needs 3 whole seconds, so due first holds at 3200 ms; from kStart
    // in 50 ms steps that is 3200 / 50 = 64 sleeps.
    EXPECT_EQ(clock.current, kStart + 3200ms);
    EXPECT_EQ(clock.sleeps, 64);
}

}  // namespace
}  // namespace velk::host

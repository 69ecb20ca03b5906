/*
 * Tests the fixed clock built through carClock and create: step and backlog counts under the cap,
 * leftover time carried into alpha and the accumulator, catching up over later advances, tolerance
 * for rounded frame times, rejection of bad parameters, elapsed times and snapshots, restore, and
 * the frequency rule with its step cap.
 */
#include "engine/vehicle/sim_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velk::vehicle {
namespace {

TEST(FixedClock, RunsWholeStepsUpToTheCapAndKeepsTheRestPending) {
    struct Case {
        double hertz;
        double elapsedSteps;  // elapsed time in steps of the clock
        std::uint32_t steps;
        std::uint32_t backlog;
    };
    // At 120 Hz, 100 steps of time run the cap of 32 and leave 68 pending; at 60 Hz, 3.5 steps run
    // 3 and keep half a step; 0.4 of a step runs nothing.
    for (Case c : std::vector<Case>{{120, 10, 10, 0},
                                    {120, 100, 32, 68},
                                    {240, 100, 64, 36},
                                    {60, 3.5, 3, 0},
                                    {60, 20, 16, 4},
                                    {120, 0.4, 0, 0}}) {
        FixedClock clock = MUST(carClock(c.hertz));
        std::vector<std::uint64_t> ticks;
        // Elapsed time is given in clock steps, so the seconds passed are elapsedSteps / hertz.
        const ClockSteps result = MUST(clock.advance(c.elapsedSteps / c.hertz, [&](std::uint64_t tick, double dt) {
            EXPECT_EQ(dt, 1.0 / c.hertz);
            ticks.push_back(tick);
        }));
        EXPECT_EQ(result.steps, c.steps) << c.hertz << " Hz, " << c.elapsedSteps << " steps";
        EXPECT_EQ(result.backlogTicks, c.backlog) << c.hertz << " Hz, " << c.elapsedSteps << " steps";
        ASSERT_EQ(ticks.size(), c.steps);
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            // Ticks count from 1 because advance increments the tick before calling step.
            EXPECT_EQ(ticks[i], i + 1);
        }
        const double leftover = c.elapsedSteps - c.steps;
        // alpha is the leftover fraction of a step, capped at 1 while whole steps remain pending.
        EXPECT_NEAR(result.alpha, std::fmin(1.0, leftover), 1e-9);
        EXPECT_NEAR(clock.accumulator(), leftover / c.hertz, 1e-12);
    }
}

TEST(FixedClock, PendingTimeRunsOnLaterAdvancesAndFrameTimesAddUpToWholeSteps) {
    FixedClock clock = MUST(carClock(120));
    int steps = 0;
    auto count = [&](std::uint64_t, double) { ++steps; };
    // 100 steps of time with a cap of 32 run as 32, 32, 32 and finally 4, the later calls adding
    // no time.
    EXPECT_EQ(MUST(clock.advance(100.0 / 120, count)).steps, 32u);
    EXPECT_EQ(MUST(clock.advance(0, count)).steps, 32u);
    EXPECT_EQ(MUST(clock.advance(0, count)).steps, 32u);
    const ClockSteps last = MUST(clock.advance(0, count));
    EXPECT_EQ(last.steps, 4u);
    EXPECT_EQ(last.backlogTicks, 0u);
    EXPECT_EQ(steps, 100);

    // Sixty frames of a sixtieth of a second are exactly 120 steps, although
    // 1/60 does not add up exactly in binary.
    FixedClock frames = MUST(carClock(120));
    steps = 0;
    // Each 1/60 s frame holds two 1/120 s steps; stepDue's tolerance lets a slightly short
    // accumulator still run its step.
    for (int i = 0; i < 60; ++i) {
        MUST(frames.advance(1.0 / 60, count));
    }
    EXPECT_EQ(steps, 120);
    EXPECT_EQ(frames.tick(), 120u);
}

TEST(FixedClock, RefusesBadParametersElapsedTimesAndSnapshots) {
    for (auto [frequency, maxSteps] : std::vector<std::pair<double, double>>{
             {0, 8}, {-60, 8}, {double(NAN), 8}, {double(INFINITY), 8}, {60, 0}, {60, 2.5}, {60, -1}, {60, double(NAN)}}) {
        auto clock = FixedClock::create(frequency, maxSteps);
        ASSERT_FALSE(clock.has_value()) << frequency << " " << maxSteps;
        EXPECT_EQ(clock.error().message(), "Invalid fixed clock parameters");
    }
    FixedClock clock = MUST(FixedClock::create(60, 8));
    for (double elapsed : {-0.001, double(NAN), double(INFINITY)}) {
        auto result = clock.advance(elapsed, [](std::uint64_t, double) { FAIL() << "no step on bad input"; });
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), "Invalid elapsed time");
    }
    // Rejected elapsed times run no step and leave the accumulator unchanged.
    EXPECT_EQ(clock.accumulator(), 0.0);
    for (auto [tick, accumulator] : std::vector<std::pair<double, double>>{{-1, 0}, {1.5, 0}, {3, -0.1}, {double(NAN), 0}, {2, double(INFINITY)}}) {
        auto restored = clock.restore(tick, accumulator);
        ASSERT_FALSE(restored.has_value());
        EXPECT_EQ(restored.error().message(), "Invalid fixed clock snapshot");
    }
    // 0.02 s is more than one 1/60 s step but less than two, so the next advance runs exactly one
    // step, tick 42, with no new time.
    MUST(clock.restore(41, 0.02));
    int steps = 0;
    MUST(clock.advance(0, [&](std::uint64_t tick, double) { EXPECT_EQ(tick, 42u); ++steps; }));
    EXPECT_EQ(steps, 1);
}

TEST(PhysicsFrequency, AcceptsMultiplesOfSixtyAndCapsStepsByTheReferenceRate) {
    // 90, 30 and 120.5 break the multiple-of-60 rule; 0, a negative rate and NaN fail the earlier
    // checks.
    for (double hertz : {90.0, 0.0, 30.0, -120.0, 120.5, double(NAN)}) {
        auto checked = physicsFrequency(hertz);
        ASSERT_FALSE(checked.has_value()) << hertz;
        EXPECT_EQ(checked.error().message(), "Physics frequency must be a positive multiple of 60 Hz");
    }
    struct Case { double hertz; std::uint32_t cap; };
    // The cap grows linearly with the rate, 16 steps per 60 Hz.
    for (Case c : std::vector<Case>{{60, 16}, {120, 32}, {180, 48}, {240, 64}, {480, 128}}) {
        EXPECT_EQ(MUST(physicsFrequency(c.hertz)), static_cast<std::uint32_t>(c.hertz));
        EXPECT_EQ(physicsStepCap(static_cast<std::uint32_t>(c.hertz)), c.cap) << c.hertz;
        EXPECT_EQ(MUST(carClock(c.hertz)).maxSteps(), c.cap);
    }
}

}  // namespace
}  // namespace velk::vehicle

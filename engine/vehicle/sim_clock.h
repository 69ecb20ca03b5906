// The fixed clock of the vehicle physics: wall time in, a whole number of
// fixed steps out. Time the steps could not take (a cap per advance) stays
// pending, so a slow frame catches up over the next ones instead of running
// a burst of steps at once.
#pragma once

#include <cstdint>

#include "engine/base/result.h"

namespace velk::vehicle {

struct ClockSteps {
    std::uint32_t steps = 0;         // steps run by this advance
    std::uint32_t backlogTicks = 0;  // whole steps still pending
    double alpha = 0;                // how far into the next step the time is (0..1), for drawing
};

class FixedClock {
public:
    // `frequency` steps per second (positive), at most `maxSteps` (a positive integer) per advance;
    // else "Invalid fixed clock parameters".
    static Result<FixedClock> create(double frequency, double maxSteps);

    // Adds `seconds` (finite, at least 0, else "Invalid elapsed time") and runs
    // `step(tick, dt)` for each whole step, at most maxSteps of them.
    template <typename Step>
    Result<ClockSteps> advance(double seconds, Step&& step) {
        TRY(addElapsed(seconds));
        ClockSteps result;
        while (stepDue() && result.steps < maxSteps_) {
            ++tick_;
            step(tick_, dt_);
            accumulator_ = accumulator_ - dt_ > 0 ? accumulator_ - dt_ : 0;
            ++result.steps;
        }
        finish(result);
        return result;
    }

    // Restores a saved tick and accumulator (a non-negative integer tick and
    // a non-negative accumulator, else "Invalid fixed clock snapshot").
    Result<void> restore(double tick, double accumulator);

    double dt() const { return dt_; }
    double frequency() const { return frequency_; }
    std::uint64_t tick() const { return tick_; }
    double accumulator() const { return accumulator_; }
    std::uint32_t maxSteps() const { return maxSteps_; }

private:
    FixedClock(double frequency, std::uint32_t maxSteps)
        : frequency_(frequency), dt_(1.0 / frequency), maxSteps_(maxSteps) {}
    Result<void> addElapsed(double seconds);
    // A step is due when the accumulator holds a whole dt, forgiving the
    // rounding of many added frame times.
    bool stepDue() const { return accumulator_ + dt_ * 1e-10 >= dt_; }
    void finish(ClockSteps& result) const;

    double frequency_;
    double dt_;
    std::uint32_t maxSteps_;
    std::uint64_t tick_ = 0;
    double accumulator_ = 0;
};

// The reference rate of the physics, used when a car is given none.
inline constexpr std::uint32_t kReferencePhysicsHz = 240;
// The rate the engine creates every car at.
inline constexpr std::uint32_t kCarPhysicsHz = 120;

// A car's physics frequency: a positive integer multiple of 60 Hz, else
// "Physics frequency must be a positive multiple of 60 Hz".
Result<std::uint32_t> physicsFrequency(double hertz);
// The cap on steps per advance of a car's clock: max(1, round(64 f / 240)).
std::uint32_t physicsStepCap(std::uint32_t hertz);
// A car's clock at a checked frequency, with its step cap.
Result<FixedClock> carClock(double hertz);

}  // namespace velk::vehicle

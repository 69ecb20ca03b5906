/*
 * Validates and builds fixed-step clocks and does the bookkeeping around advance: elapsed time
 * goes into an accumulator, advance takes whole steps from it, and finish reports the backlog and
 * drawing fraction. restore reloads a saved tick and accumulator, and carClock chains the
 * frequency check with the step cap.
 */
#include "engine/vehicle/sim_clock.h"

#include <cmath>

namespace velk::vehicle {

Result<FixedClock> FixedClock::create(double frequency, double maxSteps) {
    if (!std::isfinite(frequency) || !(frequency > 0) || !std::isfinite(maxSteps) || maxSteps < 1 ||
        std::floor(maxSteps) != maxSteps || maxSteps > 4294967295.0) {
        return fail("Invalid fixed clock parameters");
    }
    return FixedClock(frequency, static_cast<std::uint32_t>(maxSteps));
}

Result<void> FixedClock::addElapsed(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) {
        return fail("Invalid elapsed time");
    }
    accumulator_ += seconds;
    return {};
}

void FixedClock::finish(ClockSteps& result) const {
    // The same 1e-10·dt tolerance as stepDue, so the backlog matches the steps later advances
    // would run.
    const double pending = std::floor((accumulator_ + dt_ * 1e-10) / dt_);
    result.backlogTicks = pending > 0 ? static_cast<std::uint32_t>(std::fmin(pending, 4294967295.0)) : 0;
    // alpha reaches 1 while whole steps are still pending.
    result.alpha = std::fmin(1.0, accumulator_ / dt_);
}

Result<void> FixedClock::restore(double tick, double accumulator) {
    // 9.0e15 is below 2^53, so an integer-valued tick converts to uint64 exactly.
    if (!std::isfinite(tick) || tick < 0 || std::floor(tick) != tick || tick > 9.0e15 ||
        !std::isfinite(accumulator) || accumulator < 0) {
        return fail("Invalid fixed clock snapshot");
    }
    tick_ = static_cast<std::uint64_t>(tick);
    accumulator_ = accumulator;
    return {};
}

Result<std::uint32_t> physicsFrequency(double hertz) {
    if (!std::isfinite(hertz) || hertz < 60 || std::floor(hertz) != hertz || std::fmod(hertz, 60.0) != 0 ||
        hertz > 1.0e6) {
        return fail("Physics frequency must be a positive multiple of 60 Hz");
    }
    return static_cast<std::uint32_t>(hertz);
}

std::uint32_t physicsStepCap(std::uint32_t hertz) {
    // 64 steps at the 240 Hz reference, scaled by rate: 120 Hz gives 32, 60 Hz gives 16.
    const double cap = std::round(64.0 * hertz / kReferencePhysicsHz);
    return cap < 1 ? 1 : static_cast<std::uint32_t>(cap);
}

Result<FixedClock> carClock(double hertz) {
    const std::uint32_t checked = TRY(physicsFrequency(hertz));
    return FixedClock::create(checked, physicsStepCap(checked));
}

}  // namespace velk::vehicle

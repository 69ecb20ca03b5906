// The engine's script clock and its timers. Time is in milliseconds since
// the script runtime was created and only moves when its driver (the engine
// frame, or a command-line run) says so; timers run only from runDue(), that
// is never while a script is running, so a timer can never interrupt one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace velk::script {

using TimerId = std::uint64_t;

class TimerQueue {
public:
    double now() const { return now_; }
    // Moves the clock forward (never back).
    void advanceTo(double ms);

    // A timer due `delayMs` from now (negative counts as 0).
    TimerId add(double delayMs, std::function<void()> run);
    // False when the timer already ran or was cancelled.
    bool cancel(TimerId id);

    // Runs every timer due at the current time, earliest first and in the
    // order they were added for equal times; timers added meanwhile that are
    // due run too. Returns how many ran.
    std::size_t runDue();
    std::optional<double> nextDue() const;
    bool empty() const { return timers_.empty(); }
    // Forgets every timer without running it.
    void clear() { timers_.clear(); }

private:
    double now_ = 0;
    TimerId nextId_ = 1;
    // (due time, id): ids grow, so equal due times keep their order.
    std::map<std::pair<double, TimerId>, std::function<void()>> timers_;
};

}  // namespace velk::script

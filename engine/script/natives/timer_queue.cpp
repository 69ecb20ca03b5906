/*
 * Keeps a script clock and a map from (due time, id) to callbacks. add stamps each timer with the
 * current clock, advanceTo moves the clock forward, and runDue drains the due entries in key
 * order.
 */
#include "engine/script/natives/timer_queue.h"

#include <algorithm>

namespace velk::script {

void TimerQueue::advanceTo(double ms) { now_ = std::max(now_, ms); }

TimerId TimerQueue::add(double delayMs, std::function<void()> run) {
    const TimerId id = nextId_++;
    timers_.emplace(std::pair{now_ + std::max(0.0, delayMs), id}, std::move(run));
    return id;
}

bool TimerQueue::cancel(TimerId id) {
    // The map key starts with the due time, so finding a timer by id needs a linear scan.
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->first.second == id) {
            timers_.erase(it);
            return true;
        }
    }
    return false;
}

std::size_t TimerQueue::runDue() {
    std::size_t ran = 0;
    while (!timers_.empty() && timers_.begin()->first.first <= now_) {
        // The node is taken out before its callback runs, so a callback that adds or cancels
        // timers never touches the entry that is running.
        auto node = timers_.extract(timers_.begin());
        ++ran;
        node.mapped()();
    }
    return ran;
}

std::optional<double> TimerQueue::nextDue() const {
    if (timers_.empty()) return std::nullopt;
    return timers_.begin()->first.first;
}

}  // namespace velk::script

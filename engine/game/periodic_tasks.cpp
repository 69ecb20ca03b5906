/*
 * Keeps named repeating jobs on the script timer queue. every() stores a shared Task and
 * schedule() arms a one-shot timer that runs it, then re-arms only after it returns true. stop()
 * and stopAll() mark tasks stopped and cancel their pending timers. A timer that fires anyway
 * finds its weak pointer expired or the stopped flag set, and does nothing.
 */
#include "engine/game/periodic_tasks.h"

#include <algorithm>

namespace velk::game {

void PeriodicTasks::every(std::string name, double periodMs, std::function<bool()> task) {
    auto entry = std::make_shared<Task>(Task{std::move(name), periodMs, std::move(task)});
    tasks_.push_back(entry);
    schedule(entry);
}

void PeriodicTasks::schedule(const std::shared_ptr<Task>& task) {
    // The timer holds the task weakly: a stopped task's timer finds nothing to run.
    std::weak_ptr<Task> weak = task;
    task->timer = timers_.add(task->periodMs, [this, weak] {
        const std::shared_ptr<Task> task = weak.lock();
        if (!task || task->stopped) return;
        // The fired timer's id is dropped before the run, so a stop() called from inside the task
        // has nothing left to cancel.
        task->timer.reset();
        const bool again = task->run();
        // A task that stop() marked during its own run is not re-armed, even if it returned true.
        if (again && !task->stopped) schedule(task);
        else task->stopped = true;
    });
}

// every() does not check names, so several tasks may share one; all of them are stopped and
// removed.
void PeriodicTasks::stop(std::string_view name) {
    for (const std::shared_ptr<Task>& task : tasks_) {
        if (task->name != name) continue;
        task->stopped = true;
        if (task->timer) timers_.cancel(*task->timer);
        task->timer.reset();
    }
    std::erase_if(tasks_, [name](const std::shared_ptr<Task>& task) { return task->name == name; });
}

void PeriodicTasks::stopAll() {
    for (const std::shared_ptr<Task>& task : tasks_) {
        task->stopped = true;
        if (task->timer) timers_.cancel(*task->timer);
    }
    tasks_.clear();
}

bool PeriodicTasks::running(std::string_view name) const {
    return std::ranges::any_of(tasks_, [name](const auto& task) { return task->name == name && !task->stopped; });
}

}  // namespace velk::game

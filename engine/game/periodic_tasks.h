// Periodic tasks on the script clock (the class runtime's TimerQueue): each
// runs every period from the moment it is started, on the engine thread,
// between script runs. A task never overlaps itself: the next run is
// scheduled only when the current one returns.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/script/natives/timer_queue.h"

namespace velk::game {

class PeriodicTasks {
public:
    explicit PeriodicTasks(script::TimerQueue& timers) : timers_(timers) {}
    ~PeriodicTasks() { stopAll(); }
    PeriodicTasks(const PeriodicTasks&) = delete;
    PeriodicTasks& operator=(const PeriodicTasks&) = delete;

    // Runs `task` every `periodMs`, first one period from now. A task that
    // returns false is not run again.
    void every(std::string name, double periodMs, std::function<bool()> task);
    void stop(std::string_view name);
    void stopAll();
    bool running(std::string_view name) const;

private:
    struct Task {
        std::string name;
        double periodMs = 0;
        std::function<bool()> run;
        std::optional<script::TimerId> timer;
        bool stopped = false;
    };
    void schedule(const std::shared_ptr<Task>& task);

    script::TimerQueue& timers_;
    std::vector<std::shared_ptr<Task>> tasks_;
};

}  // namespace velk::game

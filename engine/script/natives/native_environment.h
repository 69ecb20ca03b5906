// What the natives reach besides their arguments: the console, the script
// clock, the class runtime (for natives that run script code), the engine's
// hooks and the game's files. The class runtime owns one environment and
// hands it to every registration function; the engine fills in the hooks it
// connects (a hook left empty does nothing).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.h"
#include "engine/data/resource_store.h"
#include "engine/data/virtual_file_system.h"
#include "engine/script/java/java_machine.h"
#include "engine/script/natives/timer_queue.h"

namespace velk::script {

// Reads a file of the game folder by its catalogue path; `done` receives the
// bytes or the failure, at once (command line, tests) or later (the page).
using FileFetcher =
    std::function<void(const std::string& path, std::function<void(Result<std::vector<std::uint8_t>>)> done)>;

// Engine state the java.lang.System natives set and the engine reads.
struct SystemState {
    double gameTimeSeconds = 0;  // syncGameTime
    double measure = 1000;       // setMeasure
    double warp = 1;             // timeWarp; the engine's time scale (0 while a scene loads)
    double simTimeSeconds = 0;   // simTime
    double lastSampleMs = 0;     // the clock at the previous simulation-time sample
    std::int32_t loadPriority = 0;
    bool loading = false;        // the loading flag isLoadingReset clears
    bool exitRequested = false;  // System.exit() ran once
};

struct NativeEnvironment {
    // The script console: level "info", "error" or "native".
    std::function<void(std::string_view level, std::string message)> report;
    TimerQueue* timers = nullptr;

    // Calls a script method by name on a receiver in a new asynchronous
    // invocation (the class runtime's overload rules apply); `done` receives
    // the result when the invocation ends.
    std::function<void(const java::JavaValue& receiver, std::string_view method, std::vector<java::JavaValue> arguments,
                       java::JavaMachine::Completion done)>
        callAsync;
    // The class of an object value, for natives that name it (its full name).
    std::function<java::Symbol(const java::JavaValue&)> classOf;

    // Engine hooks.
    std::function<void()> exitHandler;                  // the game asked to quit
    std::function<void(const std::string&)> showMessage;  // a modal message to the user
    std::function<bool()> sceneLoading;                 // the engine is loading a scene
    SystemState system;

    // The game's files (may be null where a caller runs scripts without a game).
    VirtualFileSystem* files = nullptr;
    ResourceStore* resources = nullptr;
    FileFetcher fetch;
    std::function<void()> beforeWrite;  // runs before a script opens a file for writing

    // Run when the runtime is disposed (threads stop, waiters fail).
    std::vector<std::function<void()>> disposers;

    void say(std::string_view level, std::string message) const {
        if (report) report(level, std::move(message));
    }
};

}  // namespace velk::script

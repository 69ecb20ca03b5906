// What the game's scripts run on: the game's class sources, a class runtime
// with the game's settings, and every native the engine has so far (the
// language classes and the script file access). One per game session.
#pragma once

#include <functional>
#include <memory>

#include "engine/data/resource_store.h"
#include "engine/data/virtual_file_system.h"
#include "engine/script/game_class_sources.h"
#include "engine/script/java_runtime.h"

namespace velk::script {

class GameScripts {
public:
    // The store, the file system and the fetcher's reads outlive the scripts.
    // `wallClockMs` times the scripts' handlers (none when empty).
    static Result<std::unique_ptr<GameScripts>> create(ResourceStore& store, VirtualFileSystem& files,
                                                       FileFetcher fetch, std::function<double()> wallClockMs = {});

    JavaRuntime& runtime() { return *runtime_; }
    GameClassSources& sources() { return sources_; }

    // Loads the class and runs one of its static methods asynchronously;
    // `done` receives the result or the failure when it ends.
    void runStatic(std::string_view className, std::string_view method, std::vector<JavaValue> arguments,
                           java::JavaMachine::Completion done);

private:
    GameScripts(ResourceStore& store, FileFetcher fetch);

    GameClassSources sources_;
    std::unique_ptr<JavaRuntime> runtime_;
};

}  // namespace velk::script

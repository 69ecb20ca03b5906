/*
 * Sets up the game's script runtime once per session. create builds the class sources, a
 * JavaRuntime using them, and the native environment, then registers the language and file
 * natives. runStatic loads a class asynchronously and then starts one of its static methods.
 */
#include "engine/script/game_scripts.h"

#include "engine/script/natives/file_natives.h"
#include "engine/script/natives/language_natives.h"

namespace velk::script {

GameScripts::GameScripts(ResourceStore& store, FileFetcher fetch) : sources_(store, std::move(fetch)) {}

Result<std::unique_ptr<GameScripts>> GameScripts::create(ResourceStore& store, VirtualFileSystem& files,
                                                          FileFetcher fetch, std::function<double()> wallClockMs) {
    // Built with new because the constructor is private, out of make_unique's reach.
    std::unique_ptr<GameScripts> scripts(new GameScripts(store, fetch));
    // The runtime gets a pointer to sources_ inside the heap object, which stays put for the
    // object's lifetime.
    RuntimeOptions options = gameRuntimeOptions(&scripts->sources_);
    options.wallClockMs = std::move(wallClockMs);
    scripts->runtime_ = std::make_unique<JavaRuntime>(std::move(options));
    NativeEnvironment& environment = scripts->runtime_->environment();
    environment.files = &files;
    environment.resources = &store;
    environment.fetch = std::move(fetch);
    // If registration fails, the error is returned and the half-built scripts are discarded.
    TRY(registerLanguageNatives(scripts->runtime_->natives(), environment));
    TRY(registerFileNatives(scripts->runtime_->natives(), environment));
    return scripts;
}

void GameScripts::runStatic(std::string_view className, std::string_view method,
                                    std::vector<JavaValue> arguments, java::JavaMachine::Completion done) {
    // Name, method and arguments are copied into the callback, since the views may not outlive the
    // asynchronous load.
    runtime_->loadClassAsync(std::string(className), [this, className = std::string(className),
                                                      method = std::string(method), arguments = std::move(arguments),
                                                      done](Result<const ExecutableClass*> loaded) mutable {
        // A load failure ends the call through done, without invoking anything.
        if (!loaded) return done(std::unexpected(std::move(loaded).error()));
        auto started = runtime_->invokeAsync(JavaValue::classValue(java::intern(className)), method,
                                             std::move(arguments), done);
        // done is called here only if invocation could not start; otherwise invokeAsync calls it
        // when the method ends.
        if (!started) done(std::unexpected(std::move(started).error()));
    });
}

}  // namespace velk::script

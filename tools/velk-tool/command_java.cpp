// velk-tool java FILE.java Class.method
// velk-tool java --game DIR Class.method
//
// Runs a static method without arguments on the class runtime with every
// native the engine has: classes come from the file (and anything it
// imports from the game folder, with --game) or from the game folder alone.
// Prints every report as "[{level}] {message}", then "=> {result}" as string
// concatenation writes it. The script clock then runs the timers the method
// left (threads, sleeps) until none is left, at most one minute of script
// time.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/data/game_catalogue.h"
#include "engine/data/resource_store.h"
#include "engine/data/virtual_file_system.h"
#include "engine/script/game_scripts.h"
#include "engine/vehicle/dyno_natives.h"
#include "engine/script/objects/game_object_natives.h"
#include "engine/script/objects/resource_scripts.h"
#include "engine/vehicle/chassis_natives.h"
#include "engine/vehicle/part_natives.h"
#include "tools/velk-tool/commands.h"
#include "tools/velk-tool/tool_files.h"

namespace velk::tool {

namespace {

constexpr double kScriptTimeLimitMs = 60000;

}  // namespace

int runJava(Arguments arguments) {
    std::string gameFolder;
    std::string sourceFile;
    if (arguments.size() == 3 && arguments[0] == "--game") {
        gameFolder = arguments[1];
    } else if (arguments.size() == 2) {
        sourceFile = arguments[0];
    } else {
        std::fprintf(stderr, "usage: velk-tool java FILE.java Class.method | velk-tool java --game DIR Class.method\n");
        return 2;
    }
    const std::string_view target = arguments.back();
    const std::size_t dot = target.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == target.size()) {
        return failWith(Error("Expected Class.method, got " + std::string(target)));
    }
    if (!gameFolder.empty() && !std::filesystem::is_directory(gameFolder)) {
        return failWith(Error("Not a folder: " + gameFolder));
    }

    const std::filesystem::path root = gameFolder;
    ResourceStore store(GameCatalogue(gameFolder.empty() ? std::vector<CatalogueRecord>{} : listFolder(root)));
    VirtualFileSystem files;
    for (const CatalogueRecord& record : store.catalogue().files()) files.indexOriginalPath(record.path);
    script::FileFetcher fetch = [root](const std::string& path, auto done) {
        done(readFileBytes((root / path).string()));
    };
    auto scripts = script::GameScripts::create(store, files, fetch);
    if (!scripts) return failWith(scripts.error());
    script::JavaRuntime& runtime = (*scripts)->runtime();
    if (auto registered = vehicle::registerDynoNatives(runtime.natives()); !registered) return failWith(registered.error());
    runtime.environment().report = [](std::string_view level, std::string message) {
        std::printf("[%.*s] %s\n", int(level.size()), level.data(), message.c_str());
    };
    // With a game folder, the game's objects and car parts answer too, as in the running game.
    std::unique_ptr<script::GameResourceScripts> resourceScripts;
    std::unique_ptr<script::GameObjectStore> objects;
    std::unique_ptr<vehicle::PartScripts> parts;
    std::unique_ptr<vehicle::ChassisScripts> chassis;
    if (!gameFolder.empty()) {
        resourceScripts = std::make_unique<script::GameResourceScripts>((*scripts)->sources(), runtime, fetch);
        script::ObjectStoreOptions options;
        script::GameClassSources* sources = &(*scripts)->sources();
        options.resourceOfHandle = [sources](std::int32_t handle) { return sources->literals().resourceOf(handle); };
        options.scripts = resourceScripts.get();
        objects = std::make_unique<script::GameObjectStore>(runtime, std::move(options));
        if (auto registered = script::registerGameObjectNatives(runtime.natives(), runtime.environment(), *objects,
                                                                runtime);
            !registered) {
            return failWith(registered.error());
        }
        parts = std::make_unique<vehicle::PartScripts>(*objects);
        if (auto registered = parts->registerAll(runtime.natives()); !registered) return failWith(registered.error());
        chassis = std::make_unique<vehicle::ChassisScripts>(*objects, *parts);
        if (auto registered = chassis->registerAll(runtime.natives()); !registered) return failWith(registered.error());
        objects->options().configure = [partScripts = parts.get()](script::ObjectNode& node,
                                                                   const java::JavaValue& object,
                                                                   const std::string& file) {
            return partScripts->configure(node, object, file);
        };
    }

    std::string className(target.substr(0, dot));
    if (!sourceFile.empty()) {
        auto bytes = readFileBytes(sourceFile);
        if (!bytes) return failWith(bytes.error());
        if (auto added = runtime.addSource(sourceFile, std::string(bytes->begin(), bytes->end())); !added) {
            return failWith(added.error());
        }
        // A simple name names the file's class of that name.
        className = std::string(runtime.resolveName(java::intern(className))->text);
    }

    std::optional<Result<java::JavaValue>> outcome;
    (*scripts)->runStatic(className, target.substr(dot + 1), {},
                          [&outcome](Result<java::JavaValue> result) { outcome = std::move(result); });
    script::TimerQueue& timers = *runtime.environment().timers;
    runtime.collectGarbage();
    while (!timers.empty() && timers.now() < kScriptTimeLimitMs) {
        timers.advanceTo(*timers.nextDue());
        timers.runDue();
        runtime.collectGarbage();
    }
    if (!outcome) return failWith(Error("The method is still waiting"));
    if (!*outcome) return failWith(outcome->error());
    const std::string text = (*outcome)->isNull() ? "null" : java::concatText(**outcome);
    std::printf("=> %s\n", text.c_str());
    return 0;
}

}  // namespace velk::tool

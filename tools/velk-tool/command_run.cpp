// velk-tool run --game DIR [--seconds N] [--until-text TEXT] [--changes]
//
// Runs the game as the page does, with a recording shell on a simulated
// clock: start-up, then the ticks, for N seconds of game time (10 unless
// given) or until a console line contains TEXT. Prints every console line as
// "[{level}] {message}" and, with --changes, every render instance change
// and scene request as one line of text, and so every change of the script
// camera and of the on-screen display's elements. The shell reads files at once from the
// folder, and answers an exit request as a host that does not close (the
// game then stops). Exits 0 when start-up completed, else 1 with the
// start-up error last on standard error.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <optional>
#include <string>

#include "engine/data/resource_store.h"
#include "engine/data/virtual_file_system.h"
#include "engine/game/game_runtime.h"
#include "engine/ui/camera_motion.h"
#include "engine/ui/osd_changes.h"
#include "tools/velk-tool/commands.h"
#include "tools/velk-tool/tool_files.h"

namespace velk::tool {

namespace {

constexpr double kDefaultSeconds = 10;
// The recording shell's frame: how far the simulated clock moves per call.
constexpr double kFrameMs = 10;

struct RunOptions {
    std::string game;
    double seconds = kDefaultSeconds;
    std::optional<std::string> untilText;
    bool changes = false;
};

Result<RunOptions> parseOptions(Arguments arguments) {
    RunOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view name = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (name == "--changes") {
            options.changes = true;
        } else if (name == "--game" && hasValue) {
            options.game = arguments[++i];
        } else if (name == "--until-text" && hasValue) {
            options.untilText = std::string(arguments[++i]);
        } else if (name == "--seconds" && hasValue) {
            const std::string text(arguments[++i]);
            char* end = nullptr;
            const double seconds = std::strtod(text.c_str(), &end);
            if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(seconds) || seconds < 0) {
                return fail("Invalid --seconds: " + text);
            }
            options.seconds = seconds;
        } else {
            return fail("usage: velk-tool run --game DIR [--seconds N] [--until-text TEXT] [--changes]");
        }
    }
    if (options.game.empty()) return fail("usage: velk-tool run --game DIR [--seconds N] [--until-text TEXT] [--changes]");
    return options;
}

// Prints a batch; true when a console line contains the awaited text.
bool printBatch(const game::ChangeBatch& batch, const RunOptions& options) {
    bool found = false;
    for (const game::ConsoleLine& line : batch.console) {
        std::printf("[%s] %s\n", line.level.c_str(), line.message.c_str());
        if (options.untilText && line.message.find(*options.untilText) != std::string::npos) found = true;
    }
    if (options.changes) {
        for (const auto& record : batch.render) std::printf("%s\n", script::render::renderRecordLine(record).c_str());
        if (batch.scene) std::printf("scene %s\n", game::sceneKey(*batch.scene).c_str());
        if (batch.light) {
            std::printf("light diffuse 0x%06X ambient 0x%06X specular 0x%06X\n", unsigned(batch.light->diffuse),
                        unsigned(batch.light->ambient), unsigned(batch.light->specular));
        }
        if (batch.camera) std::printf("%s\n", ui::scriptCameraLine(*batch.camera).c_str());
        if (batch.stage) std::printf("%s\n", ui::osdStageLine(*batch.stage).c_str());
        for (const auto& record : batch.osd) std::printf("%s\n", ui::osdRecordLine(record).c_str());
        if (batch.exit) std::printf("exit requested\n");
    }
    return found;
}

}  // namespace

int runGame(Arguments arguments) {
    const Result<RunOptions> parsed = parseOptions(arguments);
    if (!parsed) return failWith(parsed.error());
    const RunOptions& options = *parsed;
    const std::filesystem::path root = options.game;
    if (!std::filesystem::is_directory(root)) return failWith(Error("Not a folder: " + options.game));

    ResourceStore store(GameCatalogue(listFolder(root)));
    VirtualFileSystem files;
    auto runtime = game::GameRuntime::create(game::GameSetup{
        .store = &store,
        .files = &files,
        .fetch = [root](const std::string& path, auto done) { done(readFileBytes((root / path).string())); },
    });
    if (!runtime) return failWith(runtime.error());
    game::GameRuntime& game = **runtime;

    game.start();
    const double endMs = options.seconds * 1000;
    bool found = printBatch(game.takeChanges(), options);
    for (double now = 0; !found && now < endMs && game.state() != game::GameState::Exited;) {
        now = std::min(now + kFrameMs, endMs);
        game.advanceTo(now);
        game::ChangeBatch batch = game.takeChanges();
        // The recording shell is a host that does not close on request.
        const bool exit = batch.exit;
        found = printBatch(batch, options);
        if (exit) {
            game.exitAnswered(false);
            printBatch(game.takeChanges(), options);
        }
    }
    if (game.error()) return failWith(Error(*game.error()));
    if (game.state() == game::GameState::Starting) {
        return failWith(Error(std::format("Start-up did not complete in {:g} s", options.seconds)));
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace velk::tool

// velk: the desktop client, or with --serve the same provider over loopback HTTP.
//   velk [--game DIR]
//   velk --serve [--port N] [--game DIR]
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/child_process.h"
#include "host/core/embedded_files.h"
#include "host/core/game_folder.h"
#include "host/core/game_provider.h"
#include "host/core/platform.h"
#include "host/core/video_conversion.h"
#include "host/gtk/client_app.h"
#include "host/serve/loopback_server.h"

namespace {

using namespace velk::host;

struct Options {
    bool serve = false;
    std::uint16_t port = 0;
};

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--serve") {
            options.serve = true;
        } else if (arg == "--port") {
            if (i + 1 >= argc) return std::nullopt;
            const std::string_view text = argv[++i];
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), options.port);
            if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
        } else if (arg == "--game") {
            ++i;  // the folder, read by the game folder decision
        }
    }
    return options;
}

// The loopback server has no one to ask: it says why there is no game folder
// and serves without one.
class ServeDialogs final : public GameFolderDialogs {
public:
    bool confirm(std::string_view text) override {
        const std::string_view message = text.substr(0, text.find("\n\n"));
        std::fprintf(stderr, "velk: %.*s\nvelk: serving without a game folder\n", int(message.size()), message.data());
        return false;
    }
    std::optional<std::filesystem::path> pickFolder() override { return std::nullopt; }
};

int serve(int argc, char** argv, std::uint16_t port, const Environment& environment, VideoConverter& converter) {
    ServeDialogs dialogs;
    const GameFolderSources sources{
        .arguments = std::vector<std::string>(argv + 1, argv + argc),
        .environment = environment,
        .savedChoice = savedChoiceFile(environment),
        .defaultFolders = defaultGameFolders(environment),
    };
    // Lives until the process ends: request threads may still hold it.
    auto* provider =
        new GameProvider(decideGameRoot(sources, dialogs), builtinFrontEnd(), converter, [] { exitProcessNow(0); });
    return runLoopbackServer(*provider, port);
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: velk [--game DIR] | velk --serve [--port N] [--game DIR]\n");
        return 2;
    }
    static const ProcessEnvironment environment;
    static PosixChildProcessRunner runner;
    static FfmpegVideoConverter converter(environment, executableFolder(), runner);
    if (options->serve) return serve(argc, argv, options->port, environment, converter);
    const int status = runClientApp(argc, argv, ClientServices{environment, builtinFrontEnd(), converter});
    // Request threads may still be converting a video with the objects above:
    // end without running their destructors.
    exitProcessNow(status);
}

// velk: the desktop client, or with --serve the same provider over loopback HTTP.
//   velk [--game DIR]
//   velk --serve [--port N] [--game DIR]
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "host/core/embedded_files.h"
#include "host/core/game_provider.h"
#include "host/gtk/client_app.h"
#include "host/serve/loopback_server.h"

namespace {

struct Options {
    bool serve = false;
    std::uint16_t port = 0;
    std::optional<std::filesystem::path> game;
};

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--serve") {
            options.serve = true;
        } else if (arg == "--port" && i + 1 < argc) {
            const std::string_view text = argv[++i];
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), options.port);
            if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
        } else if (arg == "--game" && i + 1 < argc) {
            options.game = argv[++i];
        } else if (arg.starts_with("--game=")) {
            options.game = std::string(arg.substr(7));
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: velk [--game DIR] | velk --serve [--port N] [--game DIR]\n");
        return 2;
    }
    const velk::host::GameProvider provider(options->game, velk::host::builtinFrontEnd());
    if (options->serve) return velk::host::runLoopbackServer(provider, options->port);
    return velk::host::runClientApp(argc, argv, provider);
}

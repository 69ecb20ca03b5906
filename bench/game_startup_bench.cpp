// The game's start-up as a user runs it: `velk-tool run --game DIR
// --until-text "Init.java completed"` on the demo game against `cat` of
// every file that start-up reads, each as a whole process, A B A B, ratio
// pair by pair. The files are found by running the start-up once in this
// process with a fetcher that records what it reads.
//   velk_bench_game_startup [ROUNDS] [GAME_DIR] [VELK_TOOL]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "bench/host_bench_support.h"
#include "engine/data/resource_store.h"
#include "engine/data/virtual_file_system.h"
#include "engine/game/game_runtime.h"
#include "tools/velk-tool/tool_files.h"

namespace {

namespace fs = std::filesystem;

// Every file the start-up reads, in reading order, each once.
std::vector<std::string> filesReadByStartup(const fs::path& root) {
    velk::ResourceStore store{velk::GameCatalogue(velk::tool::listFolder(root))};
    velk::VirtualFileSystem files;
    std::vector<std::string> read;
    std::set<std::string> seen;
    auto runtime = velk::game::GameRuntime::create(velk::game::GameSetup{
        .store = &store,
        .files = &files,
        .fetch =
            [&](const std::string& path, auto done) {
                if (seen.insert(path).second) read.push_back((root / path).string());
                std::ifstream in(root / path, std::ios::binary);
                done(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
            },
    });
    if (!runtime) {
        std::fprintf(stderr, "%s\n", runtime.error().message().c_str());
        std::exit(1);
    }
    (*runtime)->start();
    for (double now = 0; (*runtime)->state() == velk::game::GameState::Starting && now < 10000; now += 10) {
        (*runtime)->advanceTo(now);
    }
    if ((*runtime)->state() != velk::game::GameState::Running) {
        std::fprintf(stderr, "the start-up did not complete\n");
        std::exit(1);
    }
    return read;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const fs::path game = argc > 2 ? argv[2] : VELK_DEMO_GAME_PATH;
    const std::string tool = argc > 3 ? argv[3] : VELK_TOOL_PATH;

    const std::vector<std::string> files = filesReadByStartup(game);
    std::uintmax_t bytes = 0;
    for (const std::string& file : files) bytes += fs::file_size(file);
    std::printf("velk-tool run until \"Init.java completed\" against cat of the %zu files it reads (%.1f KiB), %d rounds\n",
                files.size(), double(bytes) / 1024, rounds);
    std::vector<std::string> cat = {"cat"};
    cat.insert(cat.end(), files.begin(), files.end());
    velk::bench::compare("velk-tool run (start-up)",
                         {tool, "run", "--game", game.string(), "--until-text", "Init.java completed"}, "cat", cat,
                         rounds);
    return 0;
}

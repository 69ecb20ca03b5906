// The catalogue route over a generated game folder of 50,000 files, as a
// whole process printing the JSON, against `find` listing the same tree, and
// against `find -printf` listing it with sizes: the catalogue reads the size
// of every file of a type the engine may read, one stat each, which a plain
// `find` does not need.
//   velk_bench_catalogue [ROUNDS]
//   velk_bench_catalogue --catalogue ROOT    (one run of the route, JSON on stdout)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "bench/host_bench_support.h"
#include "host/core/game_provider.h"
#include "host/core/test_folder.h"

namespace {

using namespace velk::host;
namespace fs = std::filesystem;

class NoVideos final : public VideoConverter {
public:
    velk::Result<std::vector<std::uint8_t>> convert(const fs::path&) override { return velk::fail("no videos here"); }
};

int printCatalogue(const char* root) {
    NoVideos videos;
    const EmbeddedFileSet noFrontEnd({});
    const GameProvider provider(fs::path(root), noFrontEnd, videos, nullptr);
    const HttpResponse response = provider.handle(HttpRequest{.path = "/api/game/index"});
    if (response.status != 200) return 1;
    const auto bytes = response.body.bytes();
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}

// 50 folders of 10 sub-folders of 100 files: packs, meshes, textures, scripts
// and a share of files of other types, each a few bytes long.
void generateTree(const fs::path& root) {
    static constexpr std::string_view kExtensions[] = {"rpk", "scx", "ptx", "class", "cfg", "avi", "txt", "ogg"};
    for (int top = 0; top < 50; ++top) {
        for (int sub = 0; sub < 10; ++sub) {
            const fs::path folder = root / ("area" + std::to_string(top)) / ("part" + std::to_string(sub));
            fs::create_directories(folder);
            for (int file = 0; file < 100; ++file) {
                const std::string_view extension = kExtensions[file % std::size(kExtensions)];
                std::ofstream(folder / ("asset_" + std::to_string(file) + "." + std::string(extension))) << file;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--catalogue") return printCatalogue(argv[2]);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    TestFolder temp;
    const fs::path root = temp.path() / "game";
    generateTree(root);
    std::printf("catalogue of 50,000 files against find, %d rounds\n", rounds);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::vector<std::string> catalogue{self, "--catalogue", root.string()};
    velk::bench::compare("catalogue route", catalogue, "find", {"find", root.string()}, rounds);
    velk::bench::compare("catalogue route", catalogue, "find -printf '%P %s\\n'",
                         {"find", root.string(), "-printf", "%P %s\n"}, rounds);
    return 0;
}

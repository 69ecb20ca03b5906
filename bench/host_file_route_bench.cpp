// The file route serving a 64 MiB pack, as a whole process writing the body
// to its standard output, against `cat` of the same file.
//   velk_bench_file_route [ROUNDS]
//   velk_bench_file_route --file ROOT PATH    (one request of the route, body on stdout)
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "bench/host_bench_support.h"
#include "host/core/game_provider.h"
#include "host/core/test_folder.h"

namespace {

using namespace velk::host;
namespace fs = std::filesystem;

// A video converter that fails every request: the provider takes one, and no videos are served
// here.
class NoVideos final : public VideoConverter {
public:
    velk::Result<std::vector<std::uint8_t>> convert(const fs::path&) override { return velk::fail("no videos here"); }
};

// Runs one request of the file route for PATH under ROOT and writes the body to standard output;
// it returns 1 on a status other than 200 or a failed write, and timeCommand then stops the
// benchmark.
int printFile(const char* root, const char* path) {
    NoVideos videos;
    const EmbeddedFileSet noFrontEnd({});
    const GameProvider provider(fs::path(root), noFrontEnd, videos, nullptr);
    const HttpResponse response =
        provider.handle(HttpRequest{.path = "/api/game/file", .query = std::string("path=") + path});
    if (response.status != 200) return 1;
    const auto bytes = response.body.bytes();
    // write may take fewer bytes than asked (a pipe takes a 64 MiB body in many pieces), so this
    // loops until every byte is out.
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t count = write(STDOUT_FILENO, bytes.data() + written, bytes.size() - written);
        if (count <= 0) return 1;
        written += std::size_t(count);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The benchmark starts itself this way as command A, so that the route runs as a whole process
    // just as cat does.
    if (argc == 4 && std::string_view(argv[1]) == "--file") return printFile(argv[2], argv[3]);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    TestFolder temp;
    const fs::path root = temp.path() / "game";
    fs::create_directories(root / "cars");
    const fs::path pack = root / "cars/big.rpk";
    {
        // 64 MiB / 8 = 8,388,608 words from a fixed seed, so every run serves the same bytes.
        std::vector<std::uint64_t> words(64 * 1024 * 1024 / sizeof(std::uint64_t));
        std::mt19937_64 random(42);
        for (auto& word : words) word = random();
        std::ofstream(pack, std::ios::binary)
            .write(reinterpret_cast<const char*>(words.data()), std::streamsize(words.size() * 8));
    }
    std::printf("file route serving a 64 MiB pack against cat, %d rounds\n", rounds);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    velk::bench::compare("file route", {self, "--file", root.string(), "cars/big.rpk"}, "cat", {"cat", pack.string()},
                         rounds);
    return 0;
}

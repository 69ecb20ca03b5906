// Map loading of the demo city against reading its files alone.
//
// Each round loads maps/demo_city.rpk from scratch (a fresh resource store
// and file list: the pack parsed, the placement file's 20,000 placements
// parsed and dropped or kept by their rules, the 16 ground chunks parsed,
// the 40 object types read from their CFGs, props, emitters, fixtures and
// groups built), reading every file from the folder; beside it, a round
// reads the same files (recorded by the first load) into memory and does
// nothing else. Alternating rounds, medians, ratio load / read (the bar: 3).
//
// Built natively and as a wasm32-wasi reactor (map_load_wasm/), so the same
// program measures both builds.
//   velk_bench_map_load [ROUNDS] [GAME_DIR]
//   node map_load_wasm/run.mjs velk-bench-map-load.wasm GAME_DIR [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/abi/program_entry.h"
#include "engine/world/map_load.h"

namespace {

using namespace velk;
using Clock = std::chrono::steady_clock;

constexpr const char* kCity = "maps/demo_city.rpk";

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Result<std::vector<std::uint8_t>> readFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return fail("Cannot read " + path);
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return bytes;
}

// Every file below the folder, as the catalogue lists them.
void listFolder(const std::string& root, const std::string& relative, std::vector<CatalogueRecord>& out) {
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(root + "/" + relative, error)) {
        const std::string name = (relative.empty() ? "" : relative + "/") + item.path().filename().string();
        if (item.is_directory()) listFolder(root, name, out);
        else out.push_back({name, static_cast<std::uint64_t>(item.file_size())});
    }
}

int runBenchmark(int rounds, const std::string& root) {
    std::vector<CatalogueRecord> records;
    listFolder(root, "", records);
    std::vector<std::string> readPaths;
    auto loadOnce = [&](bool record, std::size_t& objects) -> bool {
        ResourceStore store{GameCatalogue(records)};
        world::MapFiles files(store.catalogue());
        const world::MapFileReader read = [&](const std::string& path) {
            if (record) readPaths.push_back(path);
            return readFile(root + "/" + path);
        };
        const auto load = world::loadMapReading(store, files, read, kCity, {}, nullptr);
        if (!load) {
            std::fprintf(stderr, "%s: %s\n", kCity, load.error().message().c_str());
            return false;
        }
        objects = load->objects;
        return true;
    };
    std::size_t objects = 0;
    if (!loadOnce(true, objects)) return 1;
    std::uint64_t bytes = 0;
    for (const std::string& path : readPaths) bytes += readFile(root + "/" + path).value().size();

    std::vector<double> loads, reads;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        std::size_t ignored = 0;
        if (!loadOnce(false, ignored)) return 1;
        loads.push_back(millisecondsSince(start));
        start = Clock::now();
        std::uint64_t total = 0;
        for (const std::string& path : readPaths) total += readFile(root + "/" + path).value().size();
        reads.push_back(millisecondsSince(start));
        if (total != bytes) return 1;
    }
    const double load = medianOf(loads), read = medianOf(reads);
    std::printf("%s: %s (%zu placements, %zu files, %llu bytes), %d rounds: load %.2f ms, read files %.2f ms, "
                "ratio %.2f (bar 3)\n",
                abi::kTargetName, kCity, objects, readPaths.size(), static_cast<unsigned long long>(bytes), rounds,
                load, read, load / read);
    return 0;
}

}  // namespace

#if defined(__wasm__)
// The runner preopens the game folder as /game.
extern "C" VELK_EXPORT("velk_bench_map_load") int velkProgramEntry(int rounds) {
    return runBenchmark(std::max(1, rounds), "/game");
}
#else
int main(int argc, char** argv) {
    return runBenchmark(argc > 1 ? std::max(1, std::atoi(argv[1])) : 21, argc > 2 ? argv[2] : "build/native/demo-game");
}
#endif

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
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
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

// Read in pieces into a growing array, as a plain reader would; the piece
// lives on the heap (the WebAssembly build's stack is small).
Result<std::vector<std::uint8_t>> readFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return fail("Cannot read " + path);
    static std::vector<std::uint8_t> piece(65536);
    std::vector<std::uint8_t> bytes;
    std::size_t got = 0;
    while ((got = std::fread(piece.data(), 1, piece.size(), file)) > 0) bytes.insert(bytes.end(), piece.data(), piece.data() + got);
    std::fclose(file);
    return bytes;
}

// Every file below the folder, as the catalogue lists them (POSIX calls:
// the WebAssembly C++ library has no directory iteration).
void listFolder(const std::string& root, const std::string& relative, std::vector<CatalogueRecord>& out) {
    DIR* folder = opendir((root + "/" + relative).c_str());
    if (!folder) return;
    std::vector<std::string> names;
    while (const dirent* item = readdir(folder)) {
        const std::string name = item->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(folder);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = relative.empty() ? name : relative + "/" + name;
        struct stat info {};
        if (stat((root + "/" + path).c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) listFolder(root, path, out);
        else out.push_back({path, static_cast<std::uint64_t>(info.st_size)});
    }
}

// The folder's listing, made once: listing is neither loading nor reading.
const std::vector<CatalogueRecord>& catalogueOf(const std::string& root) {
    static std::vector<CatalogueRecord> records;
    if (records.empty()) listFolder(root, "", records);
    return records;
}

int measure(int rounds, const std::string& root, const std::vector<std::string>& readPaths, std::uint64_t bytes,
            std::size_t objects, const char* heap);

int runBenchmark(int rounds, const std::string& root) {
    const std::vector<CatalogueRecord>& records = catalogueOf(root);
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

    if (int status = measure(rounds, root, readPaths, bytes, objects, velk::abi::kWebAssembly ? "wasm heap" : "fresh pages")) {
        return status;
    }
#if defined(__GLIBC__)
    // glibc hands large blocks back to the system at every free, so both
    // sides pay page faults for their buffers; the WebAssembly heap keeps its
    // pages, which the second pass imitates.
    std::fflush(stdout);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return measure(rounds, root, readPaths, bytes, objects, "heap kept");
#else
    return 0;
#endif
}

int measure(int rounds, const std::string& root, const std::vector<std::string>& readPaths, std::uint64_t bytes,
            std::size_t objects, const char* heap) {
    const auto loadOnce = [&]() -> bool {
        ResourceStore store{GameCatalogue(catalogueOf(root))};
        world::MapFiles files(store.catalogue());
        const world::MapFileReader read = [&](const std::string& path) { return readFile(root + "/" + path); };
        return bool(world::loadMapReading(store, files, read, kCity, {}, nullptr));
    };
    // Elapsed time, and beside it the processor time the round was charged
    // (the steadier figure on a shared machine).
    std::vector<double> loads, reads, loadCpu, readCpu;
    auto cpuMs = [] {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return 1000.0 * static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e6;
    };
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        double cpu = cpuMs();
        if (!loadOnce()) return 1;
        loads.push_back(millisecondsSince(start));
        loadCpu.push_back(cpuMs() - cpu);
        start = Clock::now();
        cpu = cpuMs();
        std::uint64_t total = 0;
        for (const std::string& path : readPaths) total += readFile(root + "/" + path).value().size();
        reads.push_back(millisecondsSince(start));
        readCpu.push_back(cpuMs() - cpu);
        if (total != bytes) return 1;
    }
    const double load = medianOf(loads), read = medianOf(reads);
    const double loadP = medianOf(loadCpu), readP = medianOf(readCpu);
    std::printf("%s (%s): %s (%zu placements, %zu files, %llu bytes), %d rounds: load %.2f ms, read files %.2f ms, "
                "ratio %.2f; processor time %.2f ms against %.2f ms, ratio %.2f (bar 3)\n",
                abi::kTargetName, heap, kCity, objects, readPaths.size(), static_cast<unsigned long long>(bytes), rounds,
                load, read, load / read, loadP, readP, readP > 0 ? loadP / readP : 0.0);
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

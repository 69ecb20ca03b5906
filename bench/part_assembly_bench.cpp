// Part assembly of a car against reading and parsing its files alone.
//
// 1. The demo game's Rovuda: each round assembles the stock car from
//    scratch (a fresh resource store and definition cache; the pack, the
//    CFGs and the lookups) and, beside it, reads and parses the same car's
//    files alone: a copy of every file's bytes, the pack parsed, each CFG
//    parsed, and every part model's SCX checked (materials and counts). Alternating rounds, medians, ratio assembly / files (the bar: 2).
// 2. A generated car of 300 parts (a root with 23 carriers of 12 parts
//    each, every part its own resource and CFG, written with the engine's
//    pack writer): 100 assemblies, per assembly, with cold caches (each from
//    the bytes) and warm (definitions and slot aliases kept).
//
// Built natively and as a wasm32-wasi reactor (part_assembly_wasm/), so the
// same program measures both builds.
//   velk_bench_part_assembly [ROUNDS] [GAME_DIR]
//   node part_assembly_wasm/run.mjs velk-bench-part-assembly.wasm GAME_DIR [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <format>
#include <map>
#include <string>
#include <vector>

#include "engine/abi/program_entry.h"
#include "engine/data/entry_properties.h"
#include "engine/data/game_path.h"
#include "engine/data/rpak_writer.h"
#include "engine/formats/scx_reader.h"
#include "engine/vehicle/part_assembler.h"

namespace {

using namespace velk;
using Clock = std::chrono::steady_clock;
using Files = std::map<std::string, std::vector<std::uint8_t>>;

constexpr const char* kRovudaPack = "cars/racers/Rovuda.rpk";
constexpr const char* kRovudaFolder = "cars/racers/Rovuda_data";  // as the folder spells it
constexpr std::uint32_t kRovudaCar = 6;

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool readInto(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bytes.clear();
    // Off the stack: a wasm32 build has a small one.
    static std::uint8_t buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return true;
}

// The car's files as its pack names them: the pack, every CFG a `native`
// property names, every mesh a render's `sourcefile` names.
struct CarFiles {
    Files files;
    std::vector<std::string> cfgs;
    std::vector<std::string> meshes;
};

bool loadCarFiles(const std::string& root, CarFiles& car) {
    std::vector<std::uint8_t> pack;
    if (!readInto(root + "/" + kRovudaPack, pack)) return false;
    const auto parsed = parseRpak(pack);
    if (!parsed) return false;
    for (const RpakEntry& entry : parsed->entries) {
        const EntryProperties properties = parseEntryProperties(entry.data);
        if (const auto native = properties.first("native")) {
            const auto reference = vehicle::parseNativeProperty(*native);
            if (reference && *reference) car.cfgs.push_back((*reference)->path);
        }
        if (entry.type == 14) {
            if (const auto source = properties.first("sourcefile")) car.meshes.push_back(*source);
        }
    }
    car.files[kRovudaPack] = std::move(pack);
    for (const auto* list : {&car.cfgs, &car.meshes}) {
        for (const std::string& path : *list) {
            // The CFG paths are normalised (lower case); the folder keeps its spelling.
            const std::string folder = kRovudaFolder;
            const bool inFolder = normalizeGamePath(path).value_or("").starts_with(normalizeGamePath(folder).value_or("-"));
            const std::string spelledInFolder = inFolder ? folder + path.substr(folder.size()) : path;
            for (const std::string& spelled : {path, spelledInFolder}) {
                std::vector<std::uint8_t> bytes;
                if (readInto(root + "/" + spelled, bytes)) {
                    car.files[spelled] = std::move(bytes);
                    break;
                }
            }
        }
    }
    return true;
}

std::vector<CatalogueRecord> recordsOf(const Files& files) {
    std::vector<CatalogueRecord> records;
    for (const auto& [path, bytes] : files) records.push_back({path, bytes.size()});
    return records;
}

// One assembly from the bytes: a fresh store (its catalogue listed before,
// as the game lists its folder once) and cache, every file copied in as a
// read would hand it over.
Result<std::size_t> assembleCold(ResourceStore& store, const Files& files, std::string_view pack, std::uint32_t id) {
    vehicle::PartFiles partFiles(store.catalogue());
    vehicle::PartAssembler assembler(store, partFiles);
    const vehicle::PartFileReader read = [&files](const std::string& path) -> Result<std::vector<std::uint8_t>> {
        const auto found = files.find(path);
        if (found == files.end()) return fail("Asset missing: " + path);
        return found->second;
    };
    const auto assembly = vehicle::completePartLookup<vehicle::StockAssembly>(
        store, partFiles, read, [&] { return assembler.stock(pack, id); });
    if (!assembly) return fail(assembly.error());
    return assembly->world->parts().size();
}

// The same car's files read and parsed alone: the pack, the CFGs, the meshes' materials and counts.
Result<std::size_t> readAndParse(const Files& files) {
    std::size_t work = 0;
    for (const auto& [path, bytes] : files) {
        std::vector<std::uint8_t> copy(bytes);
        work += copy.size();
    }
    for (const auto& [path, bytes] : files) {
        const std::string normalised = normalizeGamePath(path).value_or(path);
        if (normalised.ends_with(".rpk")) {
            const auto pack = parseRpak(bytes);
            if (!pack) return fail(pack.error());
            work += pack->entries.size();
        } else if (normalised.ends_with(".cfg")) {
            const auto config = vehicle::parseCfgBytes(bytes);
            if (!config) return fail(config.error());
            work += config->slots.size();
        } else if (normalised.ends_with(".scx")) {
            const auto model = parseScx(bytes, ScxGeometry::Checked);
            if (!model) return fail(model.error());
            work += model->meshes.size();
        }
    }
    return work;
}

int demoCar(const std::string& root, int rounds) {
    CarFiles car;
    if (!loadCarFiles(root, car)) {
        std::fprintf(stderr, "cannot read %s/%s\n", root.c_str(), kRovudaPack);
        return 1;
    }
    std::vector<double> assemblyMs, filesMs;
    std::size_t parts = 0;
    const GameCatalogue catalogue(recordsOf(car.files));
    for (int round = 0; round < rounds; ++round) {
        ResourceStore store{catalogue};
        auto start = Clock::now();
        const auto assembled = assembleCold(store, car.files, kRovudaPack, kRovudaCar);
        assemblyMs.push_back(millisecondsSince(start));
        if (!assembled) {
            std::fprintf(stderr, "%s\n", assembled.error().message().c_str());
            return 1;
        }
        parts = *assembled;
        start = Clock::now();
        const auto parsed = readAndParse(car.files);
        filesMs.push_back(millisecondsSince(start));
        if (!parsed) {
            std::fprintf(stderr, "%s\n", parsed.error().message().c_str());
            return 1;
        }
    }
    const double assembly = medianOf(assemblyMs), files = medianOf(filesMs);
    std::printf("%s: Rovuda, %zu parts from %zu CFGs and %zu meshes, %d rounds: assembly %.3f ms, "
                "files read and parsed %.3f ms, assembly/files %.2f (bar 2)\n",
                abi::kTargetName, parts, car.cfgs.size(), car.meshes.size(), rounds, assembly, files, assembly / files);
    return 0;
}

// The generated car: a root whose 23 slots take one carrier each, every
// carrier with 12 slots for parts of its own; each part names its slot with
// `attach`, the carriers from below and the small parts from above.
Files generatedCar() {
    constexpr std::uint32_t kCarriers = 23, kPerCarrier = 12;
    Files files;
    RpakDraft draft;
    const auto add = [&](std::uint32_t id, std::string cfg) {
        const std::string path = std::format("cars/generated/part_{}.cfg", id);
        files[path] = std::vector<std::uint8_t>(cfg.begin(), cfg.end());
        draft.entries.push_back(RpakDraftEntry{.typeId = id, .type = 8, .compatibility = 1.0f,
                                               .alias = std::format("part {}", id),
                                               .payload = propertyPayload("native part " + path + "\r\n")});
    };
    std::string root = "body 0 0 0 0 0 0 900 box 1 0.3 2\r\n";
    for (std::uint32_t c = 0; c < kCarriers; ++c) {
        root += std::format("slot {} 0.4 {} 0 0 0 {}\r\n", 0.1 * c, -1.0 + 0.08 * c, 100 + c);
        root += std::format("stockpart 0x{:x}\r\n", 0x100 + c);
    }
    add(1, root);
    for (std::uint32_t c = 0; c < kCarriers; ++c) {
        std::string carrier = std::format("slot 0 0 0 0 0.1 0 1\r\nattach 0x1 {}\r\n", 100 + c);
        for (std::uint32_t p = 0; p < kPerCarrier; ++p) {
            const std::uint32_t part = 0x1000 + c * kPerCarrier + p;
            carrier += std::format("slot 0 {} 0.05 0.2 0 0 {}\r\nattach 0x{:x} 1\r\nstockpart 0x{:x}\r\n", 0.02 * p,
                                   10 + p, part, part);
        }
        add(0x100 + c, carrier);
        for (std::uint32_t p = 0; p < kPerCarrier; ++p) {
            add(0x1000 + c * kPerCarrier + p, "body 0 0 0 0 0 0 2 box 0.1 0.1 0.1\r\nslot 0 0 0 0 0 0 1\r\n");
        }
    }
    files["cars/generated.rpk"] = writeRpak(draft);
    return files;
}

int syntheticCar(int assemblies) {
    const Files files = generatedCar();
    // Cold: every assembly from the bytes, in a store of its own.
    const GameCatalogue catalogue(recordsOf(files));
    double coldMs = 0;
    std::size_t parts = 0;
    for (int i = 0; i < assemblies; ++i) {
        ResourceStore fresh{catalogue};
        const auto start = Clock::now();
        const auto assembled = assembleCold(fresh, files, "cars/generated.rpk", 1);
        coldMs += millisecondsSince(start);
        if (!assembled) {
            std::fprintf(stderr, "%s\n", assembled.error().message().c_str());
            return 1;
        }
        parts = *assembled;
    }
    coldMs /= assemblies;
    // Warm: one store and assembler, definitions and aliases kept.
    ResourceStore store{GameCatalogue(recordsOf(files))};
    vehicle::PartFiles partFiles(store.catalogue());
    vehicle::PartAssembler assembler(store, partFiles);
    const vehicle::PartFileReader read = [&files](const std::string& path) -> Result<std::vector<std::uint8_t>> {
        return files.at(path);
    };
    const auto once = [&] {
        return vehicle::completePartLookup<vehicle::StockAssembly>(
            store, partFiles, read, [&] { return assembler.stock("cars/generated.rpk", 1); });
    };
    if (!once()) return 1;
    const auto start = Clock::now();
    for (int i = 0; i < assemblies; ++i) {
        if (!once()) return 1;
    }
    const double warmMs = millisecondsSince(start) / assemblies;
    std::printf("%s: generated car of %zu parts, %d assemblies: %.3f ms per assembly from the bytes, "
                "%.3f ms with definitions cached\n",
                abi::kTargetName, parts, assemblies, coldMs, warmMs);
    return 0;
}

int runBenchmark(int rounds, const std::string& root) {
    if (int status = demoCar(root, rounds)) return status;
    std::fflush(stdout);
    // A reactor never exits, so nothing flushes its output but this.
    const int status = syntheticCar(100);
    std::fflush(stdout);
    return status;
}

}  // namespace

#if defined(__wasm__)
// The runner preopens the game folder as /game.
extern "C" VELK_EXPORT("velk_bench_part_assembly") int velkProgramEntry(int rounds) {
    return runBenchmark(std::max(1, rounds), "/game");
}
#else
int main(int argc, char** argv) {
    return runBenchmark(argc > 1 ? std::max(1, std::atoi(argv[1])) : 21, argc > 2 ? argv[2] : "build/native/demo-game");
}
#endif

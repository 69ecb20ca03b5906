// RPAK parsing against a plain copy of the same bytes: a generated pack of
// 64 MiB with 50,000 entries is parsed and copied in alternating rounds in
// one run, and the medians are compared. Built natively and as a wasm32-wasi
// command module (data_wasm/), so the same program measures both builds.
//   velk_bench_rpak_parse [ROUNDS]
//   node data_wasm/run.mjs velk-bench-rpak-parse.wasm [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/abi/program_entry.h"
#include "engine/data/rpak_reader.h"
#include "engine/data/rpak_writer.h"

namespace {

constexpr std::size_t kPackSize = 64u * 1024 * 1024;
constexpr std::size_t kEntries = 50'000;

// Render and texture entries with property payloads, as a car or map pack
// holds them, padded so the file is exactly kPackSize bytes.
std::vector<std::uint8_t> generatePack() {
    velk::RpakDraft draft;
    draft.dependencies = {{0x00010000, "cars\\racers\\common", 0}, {0x00020000, "maps.common", 0}};
    draft.entries.reserve(kEntries);
    for (std::size_t i = 0; i < kEntries; ++i) {
        velk::RpakDraftEntry entry;
        entry.typeId = static_cast<std::uint32_t>(i + 1);
        entry.type = i % 2 ? 7 : 14;
        entry.alias = "entry_" + std::to_string(i);
        if (i % 10 == 0) entry.transform = std::array<float, 12>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        entry.payload = velk::propertyPayload("sourcefile cars/racers/x/part" + std::to_string(i) + ".scx\n");
        draft.entries.push_back(std::move(entry));
    }
    const std::size_t unpadded = velk::writeRpak(draft).size();
    const std::size_t padding = kPackSize - unpadded;
    // Spread the rest over the payloads as comment lines, the last one taking the remainder.
    const std::size_t each = padding / kEntries;
    for (std::size_t i = 0; i < kEntries; ++i) {
        const std::size_t extra = i + 1 == kEntries ? padding - each * (kEntries - 1) : each;
        auto& payload = draft.entries[i].payload;
        payload.push_back(';');
        payload.insert(payload.end(), extra - 1, 'x');
    }
    return velk::writeRpak(draft);
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int runBenchmark(int rounds) {
    const std::vector<std::uint8_t> pack = generatePack();
    std::vector<std::uint8_t> copy(pack.size(), 1);  // touched, so the copy does not pay for first-touch pages

    using Clock = std::chrono::steady_clock;
    std::vector<double> parseMs;
    std::vector<double> copyMs;
    std::size_t entries = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        const auto parsed = velk::parseRpak(pack);
        parseMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!parsed) {
            std::fprintf(stderr, "%s\n", parsed.error().message().c_str());
            return 1;
        }
        entries = parsed->entries.size();

        start = Clock::now();
        std::memcpy(copy.data(), pack.data(), pack.size());
        copyMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (copy[pack.size() / 2] != pack[pack.size() / 2]) return 1;
    }
    const double parse = medianOf(parseMs);
    const double plain = medianOf(copyMs);
    std::printf("%s: RPAK %zu bytes, %zu entries, %d rounds: parse %.2f ms, plain copy %.2f ms, parse/copy %.2f\n",
                velk::abi::kTargetName, pack.size(), entries, rounds, parse, plain, parse / plain);
    std::fflush(stdout);
    return 0;
}

}  // namespace

VELK_ROUNDS_PROGRAM("velk_bench_rpak_parse", runBenchmark, 9)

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

#include "bench/generated_inputs.h"
#include "engine/abi/program_entry.h"
#include "engine/data/rpak_reader.h"

namespace {

constexpr std::size_t kPackSize = 64u * 1024 * 1024;
constexpr std::size_t kEntries = 50'000;

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int runBenchmark(int rounds) {
    const std::vector<std::uint8_t> pack = velk::bench::generatedPack(kPackSize, kEntries);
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

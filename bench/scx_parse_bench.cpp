// SCX parsing against a plain copy of the same bytes: mesh files of 32 MiB
// generated with the engine's SCX writer (version 4: position, normal, colour
// and uv per vertex; version 3: 64-byte vertices) are parsed and copied in
// alternating rounds in one run, and the medians are compared. Built natively
// and as a wasm32-wasi command reactor (formats_wasm/), so the same program
// measures both builds.
//   velk_bench_scx_parse [ROUNDS]
//   node formats_wasm/run.mjs velk-bench-scx-parse.wasm [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "bench/generated_inputs.h"
#include "engine/abi/program_entry.h"
#include "engine/formats/scx_reader.h"

namespace {

constexpr std::size_t kFileSize = 32u * 1024 * 1024;
// Groups of 2,048 vertices: about 350 of them fill the file.
constexpr std::uint32_t kGroupVertices = 2048;

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int measure(const char* what, const char* heap, const std::vector<std::uint8_t>& file, int rounds) {
    std::vector<std::uint8_t> copy(file.size(), 1);  // touched, so the copy does not pay for first-touch pages
    using Clock = std::chrono::steady_clock;
    std::vector<double> parseMs;
    std::vector<double> copyMs;
    std::size_t meshes = 0;
    std::size_t vertices = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        const auto parsed = velk::parseScx(file);
        parseMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!parsed) {
            std::fprintf(stderr, "%s\n", parsed.error().message().c_str());
            return 1;
        }
        meshes = parsed->meshes.size();
        vertices = 0;
        for (const auto& mesh : parsed->meshes) vertices += mesh.vertexCount();

        start = Clock::now();
        std::memcpy(copy.data(), file.data(), file.size());
        copyMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (copy[file.size() / 2] != file[file.size() / 2]) return 1;
    }
    const double parse = medianOf(parseMs);
    const double plain = medianOf(copyMs);
    std::printf("%s: SCX %s %zu bytes, %zu meshes, %zu vertices, %s, %d rounds: parse %.2f ms, plain copy %.2f ms, "
                "parse/copy %.2f\n",
                velk::abi::kTargetName, what, file.size(), meshes, vertices, heap, rounds, parse, plain, parse / plain);
    return 0;
}

}  // namespace

int runBenchmark(int rounds) {
    const std::vector<std::uint8_t> v4 = velk::bench::generatedScx(4, kFileSize, kGroupVertices);
    const std::vector<std::uint8_t> v3 = velk::bench::generatedScx(3, kFileSize, kGroupVertices);
    // The parse allocates its arrays afresh each round while the copy writes
    // into a buffer touched before; glibc hands large blocks back to the
    // system at every free, so the parse also pays for page faults. The
    // WebAssembly heap keeps its pages, which the second pass imitates.
    const char* heap = velk::abi::kWebAssembly ? "wasm heap" : "fresh pages";
    for (int pass = 0; pass < 2; ++pass) {
        if (int status = measure("v4", heap, v4, rounds)) return status;
        if (int status = measure("v3", heap, v3, rounds)) return status;
        std::fflush(stdout);
#if defined(__GLIBC__)
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        heap = "heap kept";
#else
        break;
#endif
    }
    return 0;
}

VELK_ROUNDS_PROGRAM("velk_bench_scx_parse", runBenchmark, 9)

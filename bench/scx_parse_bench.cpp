// SCX parsing against a plain copy of the same bytes: generated mesh files of
// 32 MiB (version 4: position, normal, colour and uv per vertex; version 3:
// 64-byte vertices) are parsed and copied in alternating rounds in one run,
// and the medians are compared. Built natively and as a wasm32-wasi command
// reactor (formats_wasm/), so the same program measures both builds.
//   velk_bench_scx_parse [ROUNDS]
//   node formats_wasm/run.mjs velk-bench-scx-parse.wasm [ROUNDS]
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/abi/program_entry.h"
#include "engine/formats/scx_reader.h"

namespace {

constexpr std::size_t kFileSize = 32u * 1024 * 1024;
constexpr std::uint32_t kGroups = 400;

class Writer {
public:
    void u16(std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void patch(std::size_t at, std::uint32_t v) { std::memcpy(&out[at], &v, 4); }
    std::vector<std::uint8_t> out;
};

// A grid of quads per group, as many vertices as fill the file.
std::vector<std::uint8_t> generateV4() {
    constexpr std::size_t kVertexBytes = 12 + 12 + 4 + 8;
    // Per vertex about 36 bytes plus 1.5 triangles of 6 bytes each.
    const std::uint32_t perGroup = static_cast<std::uint32_t>(kFileSize / kGroups / (kVertexBytes + 10)) & ~15u;
    const std::uint32_t side = 16;
    const std::uint32_t rows = perGroup / side;
    Writer w;
    w.out.reserve(kFileSize + 4096);
    w.out.insert(w.out.end(), {'I', 'N', 'V', 'O'});
    w.u32(4);
    w.u32(kGroups * 3);
    const std::size_t directory = w.out.size();
    for (std::uint32_t i = 0; i < kGroups * 3; ++i) {
        w.u32(0);
        w.u32(0);
    }
    for (std::uint32_t g = 0; g < kGroups; ++g) {
        const auto chunk = [&](std::uint32_t index, std::uint32_t type) {
            w.patch(directory + index * 8, type);
            w.patch(directory + index * 8 + 4, static_cast<std::uint32_t>(w.out.size()));
            w.u32(type);
            const std::size_t size = w.out.size();
            w.u32(0);
            return size;
        };
        std::size_t size = chunk(g * 3, 0);
        w.u32(1);
        w.u32(0);
        w.u32(2);
        w.u32(0);
        w.u32(0xFF8090A0);
        w.u32(0x06000000);
        for (std::uint32_t v : {g % 7, 0u, 0u}) w.u32(v);
        for (float v : {1.0f, 1.0f, 0.0f, 0.0f}) w.f32(v);
        w.patch(size, static_cast<std::uint32_t>(w.out.size() - size + 4));

        size = chunk(g * 3 + 1, 4);
        w.u32(rows * side);
        w.u32(0x1 | 0x40 | 0x80 | 0x200);
        for (std::uint32_t r = 0; r < rows; ++r) {
            for (std::uint32_t c = 0; c < side; ++c) {
                for (float v : {float(c) * 10, float(g), float(r) * 10, 0.0f, 1.0f, 0.0f}) w.f32(v);
                w.u32(0xFFFFFFFF);
                w.f32(float(c) / side);
                w.f32(float(r) / rows);
            }
        }
        w.patch(size, static_cast<std::uint32_t>(w.out.size() - size + 4));

        size = chunk(g * 3 + 2, 5);
        w.u32((rows - 1) * (side - 1) * 6);
        for (std::uint32_t r = 0; r + 1 < rows; ++r) {
            for (std::uint32_t c = 0; c + 1 < side; ++c) {
                const std::uint32_t a = r * side + c;
                for (std::uint32_t i : {a, a + side, a + 1, a + 1, a + side, a + side + 1}) w.u16(i);
            }
        }
        w.patch(size, static_cast<std::uint32_t>(w.out.size() - size + 4));
    }
    return w.out;
}

std::vector<std::uint8_t> generateV3() {
    const std::uint32_t perGroup = static_cast<std::uint32_t>(kFileSize / kGroups / (64 + 24)) & ~15u;
    const std::uint32_t side = 16;
    const std::uint32_t rows = perGroup / side;
    Writer w;
    w.out.reserve(kFileSize + 4096);
    w.out.insert(w.out.end(), {'I', 'N', 'V', 'O'});
    w.u32(3);
    for (std::uint32_t g = 0; g < kGroups; ++g) {
        const std::size_t start = w.out.size();
        w.u32(136);
        for (float v : {1.0f, 1.0f, 1.0f, 1.0f}) w.f32(v);
        w.out.resize(start + 40, 0);
        w.u32(0);
        w.u16(g % 7);
        w.out.resize(start + 104, 0);
        const std::string name = "group_" + std::to_string(g);
        w.out.insert(w.out.end(), name.begin(), name.end());
        w.out.resize(start + 136, 0);
        w.u32(rows * side);
        for (std::uint32_t r = 0; r < rows; ++r) {
            for (std::uint32_t c = 0; c < side; ++c) {
                for (float v : {float(c), float(g), float(r), 0.0f, 1.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f}) w.f32(v);
                w.u32(0xFFFFFFFF);
                w.out.resize(w.out.size() + 8, 0);
                w.f32(0);
                w.f32(0);
                w.u32(0);
            }
        }
        w.u32((rows - 1) * (side - 1) * 2);
        for (std::uint32_t r = 0; r + 1 < rows; ++r) {
            for (std::uint32_t c = 0; c + 1 < side; ++c) {
                const std::uint32_t a = r * side + c;
                for (std::uint32_t i : {a, a + side, a + 1, a + 1, a + side, a + side + 1}) w.u32(i);
            }
        }
    }
    w.u32(0);
    return w.out;
}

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
    const std::vector<std::uint8_t> v4 = generateV4();
    const std::vector<std::uint8_t> v3 = generateV3();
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

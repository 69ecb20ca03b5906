// velk-tool reading whole files as a user runs it, JSON output included:
// `velk-tool rpak` on a generated 64 MiB pack and `velk-tool scx` on
// generated 64 MiB meshes of both versions, each as a whole process against
// `cat` of the same file, A B A B, ratio pair by pair.
//   velk_bench_tool_read [ROUNDS] [VELK_TOOL]
//   velk_bench_tool_read --write DIR     (only writes the inputs, for profiling by hand)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/generated_inputs.h"
#include "bench/host_bench_support.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kInputSize = 64u * 1024 * 1024;

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A folder of its own under the system's temporary folder, removed at exit.
class BenchFolder {
public:
    BenchFolder() {
        std::string pattern = (fs::temp_directory_path() / "velk-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::exit(1);
        path_ = pattern;
    }
    ~BenchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

struct Inputs {
    fs::path pack, meshV4, meshV3;
};

Inputs writeInputs(const fs::path& folder) {
    const Inputs inputs{folder / "big.rpk", folder / "big_v4.scx", folder / "big_v3.scx"};
    writeFile(inputs.pack, velk::bench::generatedPack(kInputSize, 50'000));
    writeFile(inputs.meshV4, velk::bench::generatedScx(4, kInputSize));
    writeFile(inputs.meshV3, velk::bench::generatedScx(3, kInputSize));
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--write") {
        writeInputs(argv[2]);
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string tool = argc > 2 ? argv[2] : VELK_TOOL_PATH;
    const BenchFolder folder;
    const auto [pack, meshV4, meshV3] = writeInputs(folder.path());

    std::printf("velk-tool against cat of the same file, %d rounds (%s)\n", rounds, tool.c_str());
    const struct {
        const char* name;
        const char* command;
        fs::path file;
    } cases[] = {
        {"velk-tool rpak", "rpak", pack},
        {"velk-tool scx (version 4)", "scx", meshV4},
        {"velk-tool scx (version 3)", "scx", meshV3},
    };
    for (const auto& c : cases) {
        std::printf("%s, %.1f MiB\n", c.name, double(fs::file_size(c.file)) / (1024 * 1024));
        velk::bench::compare(c.name, {tool, c.command, c.file.string()}, "cat", {"cat", c.file.string()}, rounds);
    }
    return 0;
}

#include "tools/velk-tool/tool_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <format>
#include <memory>
#include <string>

namespace velk::tool {

Result<std::vector<std::uint8_t>> readFileBytes(std::string_view path) {
    const std::string name(path);
    const auto failed = [&] { return fail(std::format("Cannot read {}: {}", name, std::strerror(errno))); };
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "rb"), std::fclose);
    if (!file) return failed();
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (n < sizeof chunk) break;
    }
    if (std::ferror(file.get())) return failed();
    return bytes;
}

}  // namespace velk::tool

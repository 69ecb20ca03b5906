// The front-end files compiled into the host: pages, script modules, style
// sheet, images and the core module, each under its path relative to the
// web shell's build folder ("index.html", "assets/velk.css").
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace velk::host {

struct EmbeddedFile {
    std::string_view path;
    std::span<const std::uint8_t> bytes;
};

class EmbeddedFileSet {
public:
    explicit EmbeddedFileSet(std::vector<EmbeddedFile> files) : files_(std::move(files)) {}

    const EmbeddedFile* find(std::string_view path) const;
    const std::vector<EmbeddedFile>& files() const { return files_; }

private:
    std::vector<EmbeddedFile> files_;
};

// The set built into this executable (generated at build time).
const EmbeddedFileSet& builtinFrontEnd();

}  // namespace velk::host

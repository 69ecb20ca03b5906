// Files for the command-line tool: the core itself never reads files, so
// the commands read them here and hand the core the bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "engine/base/byte_reader.h"
#include "engine/base/result.h"
#include "engine/data/game_catalogue.h"

namespace velk::tool {

// A whole file's bytes, read once at its known size: a large regular file
// into memory backed by huge pages, a smaller one mapped from the page cache,
// anything else (pipes) read to its end. Nothing is zero-filled or copied
// twice; the parsers' views into the bytes stay valid while this lives.
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&& other) noexcept;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();

    Bytes bytes() const { return bytes_; }
    operator Bytes() const { return bytes_; }

private:
    friend Result<FileBytes> readFile(std::string_view path);

    void* mapping_ = nullptr;  // a mapping of the file or of memory the file was read into
    std::size_t mappedSize_ = 0;
    Bytes bytes_;
    std::vector<std::uint8_t> read_;  // for what is read to its end
};

// The whole file, or "Cannot read {path}: {reason}".
Result<FileBytes> readFile(std::string_view path);

// The same bytes copied once into a vector, for callers that keep them.
Result<std::vector<std::uint8_t>> readFileBytes(std::string_view path);

// Every file below the folder, as the host's catalogue lists it (sorted by path).
std::vector<CatalogueRecord> listFolder(const std::filesystem::path& root);

}  // namespace velk::tool

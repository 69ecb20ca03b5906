// The stream behind a file a script has open: a growable byte buffer with a
// length and a position, limited to 64 MiB.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/byte_reader.h"

namespace velk {

class MemoryFile {
public:
    static constexpr std::size_t kLimit = 64u * 1024 * 1024;
    static constexpr std::size_t kInitialCapacity = 256;

    MemoryFile();
    // Reading a loaded file starts at position 0.
    explicit MemoryFile(Bytes loaded);

    Bytes bytes() const { return Bytes(buffer_.data(), length_); }
    std::size_t length() const { return length_; }
    std::size_t position() const { return position_; }
    std::size_t capacity() const { return buffer_.size(); }

    // Writes at the position, growing the buffer by doubling; more than
    // kLimit bytes fail with "MemoryFile exceeds limit".
    Result<void> write(Bytes bytes);
    Result<void> writeI32(std::int32_t value);
    Result<void> writeF32(float value);
    // Returns the bytes written without the length word (0 for a null string).
    Result<std::size_t> writeString(const std::optional<std::string>& text);

    // Nothing when fewer than 4 bytes remain; the position does not move then.
    std::optional<std::int32_t> readI32();
    std::optional<float> readF32();
    // Null for a null string and at the end of the data; a string whose last
    // byte is not NUL fails with "MemoryFile string missing NUL".
    Result<std::optional<std::string>> readString();

private:
    Result<void> reserve(std::size_t needed);

    std::vector<std::uint8_t> buffer_;
    std::size_t length_ = 0;
    std::size_t position_ = 0;
};

}  // namespace velk

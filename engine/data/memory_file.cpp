/*
 * Backs a script's open file with a byte vector whose size is the capacity. length_ marks how much
 * of that vector holds data, and one position_ is shared by reads and writes. Writes grow the
 * vector by doubling and move length_ forward when they pass it. Reads never grow anything and
 * report running out of data as nothing rather than as a failure.
 */
#include "engine/data/memory_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/base/windows1252.h"
#include "engine/data/legacy_text.h"

namespace velk {

MemoryFile::MemoryFile() : buffer_(kInitialCapacity) {}

MemoryFile::MemoryFile(Bytes loaded) : buffer_(loaded.begin(), loaded.end()), length_(loaded.size()) {
    if (buffer_.empty()) buffer_.resize(kInitialCapacity);
}

Result<void> MemoryFile::reserve(std::size_t needed) {
    if (needed > kLimit) return fail("MemoryFile exceeds limit");
    if (needed <= buffer_.size()) return {};
    // Doubling is capped at kLimit: with capacity 256 and 1000 bytes needed, the capacity grows to
    // 512 and then to 1024.
    std::size_t capacity = std::max<std::size_t>(buffer_.size(), 1);
    while (capacity < needed) capacity = std::min(capacity * 2, kLimit);
    buffer_.resize(capacity);
    return {};
}

Result<void> MemoryFile::write(Bytes bytes) {
    // The check is made as kLimit - position_ rather than as a sum, so a huge size cannot overflow
    // the addition.
    if (bytes.size() > kLimit - position_) return fail("MemoryFile exceeds limit");
    TRY(reserve(position_ + bytes.size()));
    if (!bytes.empty()) std::memcpy(buffer_.data() + position_, bytes.data(), bytes.size());
    position_ += bytes.size();
    length_ = std::max(length_, position_);
    return {};
}

Result<void> MemoryFile::writeI32(std::int32_t value) {
    std::vector<std::uint8_t> bytes;
    appendU32(bytes, static_cast<std::uint32_t>(value));
    return write(bytes);
}

Result<void> MemoryFile::writeF32(float value) { return writeI32(std::bit_cast<std::int32_t>(value)); }

Result<std::size_t> MemoryFile::writeString(const std::optional<std::string>& text) {
    std::vector<std::uint8_t> bytes;
    TRY(appendLegacyString(bytes, text));
    TRY(write(bytes));
    // The 4 length bytes are not counted: a null string gives 4 - 4 = 0, and "ab" gives 7 - 4 = 3.
    return bytes.size() - 4;
}

std::optional<std::int32_t> MemoryFile::readI32() {
    // length_ < 4 is checked first so that length_ - 4 cannot wrap around.
    if (length_ < 4 || position_ > length_ - 4) return std::nullopt;
    const std::uint8_t* at = buffer_.data() + position_;
    position_ += 4;
    return static_cast<std::int32_t>(loadU32(at));
}

std::optional<float> MemoryFile::readF32() {
    const auto bits = readI32();
    if (!bits) return std::nullopt;
    return std::bit_cast<float>(*bits);
}

Result<std::optional<std::string>> MemoryFile::readString() {
    const std::size_t start = position_;
    const auto length = readI32();
    if (!length || *length == 0) return std::optional<std::string>();
    // A negative length is read here as a large unsigned size: -1 becomes 4294967295.
    const auto size = static_cast<std::uint32_t>(*length);
    if (size > length_ - position_) {
        position_ = start;  // a string running past the end reads as the end of the data
        return std::optional<std::string>();
    }
    const Bytes text(buffer_.data() + position_, size);
    // When this fails, the position stays just after the length word.
    if (text.back() != 0) return fail("MemoryFile string missing NUL");
    position_ += size;
    return std::optional<std::string>(decodeWindows1252(text.first(size - 1)));
}

}  // namespace velk

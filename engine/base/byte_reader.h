// A bounded little-endian cursor over a byte array; every reader of a binary
// format in the engine reads through it, so every bounds failure carries the
// same message shape, prefixed with the format's label.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/base/result.h"

namespace velk {

using Bytes = std::span<const std::uint8_t>;

// Unchecked little-endian loads, for loops over a range whose bounds were
// checked once (ByteReader::take); the cursor reads through them too.
inline std::uint16_t loadU16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
inline std::uint32_t loadU32(const std::uint8_t* at) {
    return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
           (std::uint32_t{at[3]} << 24);
}
inline float loadF32(const std::uint8_t* at) { return std::bit_cast<float>(loadU32(at)); }

class ByteReader {
public:
    // Counts above this are refused by count() whatever bytes remain.
    static constexpr std::uint64_t kMaxCount = 10'000'000;
    // Largest count that require() accepts (the largest exactly representable
    // integer of a double, which is what the format descriptions count in).
    static constexpr std::uint64_t kMaxSafeInteger = (std::uint64_t{1} << 53) - 1;

    explicit ByteReader(Bytes bytes, std::string label = "binary")
        : bytes_(bytes), label_(std::move(label)) {}

    Bytes bytes() const { return bytes_; }
    const std::string& label() const { return label_; }
    std::uint64_t offset() const { return offset_; }
    std::uint64_t length() const { return bytes_.size(); }
    std::uint64_t remaining() const { return bytes_.size() - offset_; }

    // Succeeds when `count` bytes starting at `at` lie inside the array.
    Result<void> require(std::uint64_t count) const { return require(count, offset_); }
    Result<void> require(std::uint64_t count, std::uint64_t at) const;

    Result<void> seek(std::uint64_t at);
    Result<void> skip(std::uint64_t count);

    Result<std::uint8_t> u8();
    Result<std::uint16_t> u16();
    Result<std::uint32_t> u32();
    Result<float> f32();

    // The next `count` bytes as a view into the array, without copying.
    Result<Bytes> take(std::uint64_t count);
    // `count` bytes at an absolute position, without moving the cursor.
    Result<Bytes> range(std::uint64_t at, std::uint64_t count) const;
    // The next `count` bytes decoded from windows-1252 to UTF-8.
    Result<std::string> text(std::uint64_t count);
    // As text(), cut at the first NUL character; the cursor still moves by `count`.
    Result<std::string> cstring(std::uint64_t count);

    // Checks a count read from the file before anything is allocated for it:
    // at most kMaxCount items, and `n` items of `unitSize` bytes must fit in
    // the bytes that remain.
    Result<std::uint64_t> count(std::uint64_t n, std::uint64_t unitSize) const;

private:
    Bytes bytes_;
    std::string label_;
    std::uint64_t offset_ = 0;
};

}  // namespace velk

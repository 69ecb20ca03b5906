// A growing little-endian byte buffer: the writing twin of ByteReader, used by
// the engine's format writers (and through them by the forge, the tests and
// the benchmarks).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace velk {

class ByteWriter {
public:
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }
    std::size_t size() const { return bytes_.size(); }
    // Room for `count` more bytes, for writers that know their size ahead.
    void reserve(std::size_t count) { bytes_.reserve(bytes_.size() + count); }

    void u8(std::uint8_t value) { bytes_.push_back(value); }
    void u16(std::uint16_t value) { appendLittleEndian(value); }
    void u32(std::uint32_t value) { appendLittleEndian(value); }
    void f32(float value) { u32(std::bit_cast<std::uint32_t>(value)); }
    void raw(std::span<const std::uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    void ascii(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
    // Text encoded as windows-1252 in exactly `width` bytes, padded with NUL
    // (cut when longer, so that a NUL may not be left: the caller keeps names short).
    void fixedText(std::string_view utf8, std::size_t width);
    void zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }

    // Overwrites a u32 written earlier (sizes and offsets known only later).
    void patchU32(std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }

private:
    template <typename Word>
    void appendLittleEndian(Word value) {
        static_assert(std::endian::native == std::endian::little);
        const std::size_t at = bytes_.size();
        bytes_.resize(at + sizeof value);
        std::memcpy(bytes_.data() + at, &value, sizeof value);
    }

    std::vector<std::uint8_t> bytes_;
};

}  // namespace velk

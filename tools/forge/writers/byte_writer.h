// A growing little-endian byte buffer: the writing twin of the engine's
// ByteReader, used by every format writer of the forge.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace velk::forge {

class ByteWriter {
public:
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }
    std::size_t size() const { return bytes_.size(); }

    void u8(std::uint8_t value) { bytes_.push_back(value); }
    void u16(std::uint16_t value) {
        u8(static_cast<std::uint8_t>(value));
        u8(static_cast<std::uint8_t>(value >> 8));
    }
    void u32(std::uint32_t value) {
        u16(static_cast<std::uint16_t>(value));
        u16(static_cast<std::uint16_t>(value >> 16));
    }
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
    std::vector<std::uint8_t> bytes_;
};

}  // namespace velk::forge

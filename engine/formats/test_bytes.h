// Little-endian byte writer for building format fixtures in the tests from
// their byte layout.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velk::testing {

class ByteWriter {
public:
    ByteWriter& u8(std::uint32_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    ByteWriter& u16(std::uint32_t v) { return u8(v).u8(v >> 8); }
    ByteWriter& u32(std::uint32_t v) { return u16(v).u16(v >> 16); }
    ByteWriter& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
    ByteWriter& text(std::string_view s) {
        for (char c : s) u8(static_cast<std::uint8_t>(c));
        return *this;
    }
    ByteWriter& zeros(std::size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    ByteWriter& append(const std::vector<std::uint8_t>& other) {
        bytes.insert(bytes.end(), other.begin(), other.end());
        return *this;
    }
    // Overwrites a u32 written earlier (sizes and offsets known only later).
    void patchU32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    std::size_t size() const { return bytes.size(); }

    std::vector<std::uint8_t> bytes;
};

}  // namespace velk::testing

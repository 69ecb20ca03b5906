/*
 * Converts between windows-1252 bytes and UTF-8 through one 32-entry table for the bytes 0x80 to
 * 0x9F; every other byte is its own code point. Decoding copies ASCII runs whole and expands each
 * high byte through appendUtf8. Encoding walks the text with decodeUtf8At and looks up each code
 * point, writing '?' where no byte fits.
 */
#include "engine/base/windows1252.h"

#include <array>

#include "engine/base/utf8.h"

namespace velk {
namespace {

// Code points of the bytes 0x80 to 0x9F; the rest of the page equals Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t codePointOf(std::uint8_t byte) {
    if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80];
    return byte;
}

// Returns -1 for a code point with no byte. Code points from 0x80 to 0x9F fail the first test and
// are found only if the table lists them.
int byteOf(char32_t codePoint) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return static_cast<int>(codePoint);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == codePoint) return static_cast<int>(0x80 + i);
    }
    return -1;
}

}  // namespace

std::string decodeWindows1252(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Runs of ASCII, most of any text, go in with one append.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] < 0x80) continue;
        // Flushes the ASCII bytes since the last high byte, then the high byte's UTF-8 form;
        // `plain` marks the first byte not yet written.
        out.append(reinterpret_cast<const char*>(bytes.data()) + plain, i - plain);
        appendUtf8(out, codePointOf(bytes[i]));
        plain = i + 1;
    }
    // Writes the trailing ASCII run, which may be empty.
    out.append(reinterpret_cast<const char*>(bytes.data()) + plain, bytes.size() - plain);
    return out;
}

std::vector<std::uint8_t> encodeWindows1252(std::string_view utf8) {
    std::vector<std::uint8_t> out;
    out.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        const Utf8CodePoint c = decodeUtf8At(utf8, at);
        // A malformed byte decodes with length 1 and value U+FFFD, which has no byte, so each
        // malformed byte becomes its own '?'.
        at += c.length;
        const int byte = byteOf(c.value);
        out.push_back(byte < 0 ? static_cast<std::uint8_t>('?') : static_cast<std::uint8_t>(byte));
    }
    return out;
}

}  // namespace velk

// UTF-8, the engine's text inside: decoding one code point strictly and
// encoding one. Header-only, so that the host uses the same decoder without
// linking a core room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velk {

struct Utf8CodePoint {
    char32_t value;
    std::size_t length;  // bytes taken; 1 for a malformed sequence
    bool valid;
};

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point whose sequence starts at `at` (below text.size()). A lead
// byte that starts no sequence, a missing or wrong continuation byte, an
// overlong form, a surrogate or a value above U+10FFFF is malformed: U+FFFD,
// one byte long, so that decoding goes on at the next byte.
constexpr Utf8CodePoint decodeUtf8At(std::string_view text, std::size_t at) {
    constexpr Utf8CodePoint kMalformed{kReplacementCharacter, 1, false};
    const auto lead = static_cast<std::uint8_t>(text[at]);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return kMalformed;
    }
    if (length > text.size() - at) return kMalformed;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[at + i]);
        if ((next & 0xC0) != 0x80) return kMalformed;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kMalformed;
    return {value, length, true};
}

constexpr bool isValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Utf8CodePoint c = decodeUtf8At(text, at);
        if (!c.valid) return false;
        at += c.length;
    }
    return true;
}

// Appends one code point (at most U+10FFFF) to a UTF-8 string.
inline void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

}  // namespace velk

/*
 * Tests the windows-1252 conversion. It checks single bytes of the special range and Latin-1, and
 * the five undefined bytes decoding to two-byte C1 controls. A round trip runs over all 256 bytes,
 * and the last test checks the '?' written for text the code page cannot hold or that is not valid
 * UTF-8.
 */
#include "engine/base/windows1252.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

std::vector<std::uint8_t> allBytes() {
    std::vector<std::uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

TEST(Windows1252, DecodesTheSpecialRangeAndLatin1) {
    const struct {
        std::uint8_t byte;
        const char* utf8;
    } cases[] = {
        {0x41, "A"},           {0x80, "\u20AC"}, {0x8A, "\u0160"}, {0x92, "\u2019"}, {0x99, "\u2122"},
        {0x9F, "\u0178"},      {0xA0, "\u00A0"}, {0xE9, "\u00E9"}, {0xFF, "\u00FF"},
        {0x81, "\xC2\x81"},    {0x8D, "\xC2\x8D"}, {0x8F, "\xC2\x8F"}, {0x90, "\xC2\x90"}, {0x9D, "\xC2\x9D"},
    };
    for (const auto& c : cases) {
        const std::uint8_t byte[] = {c.byte};
        EXPECT_EQ(decodeWindows1252(byte), c.utf8) << int(c.byte);
    }
}

TEST(Windows1252, EveryByteRoundTrips) {
    const auto bytes = allBytes();
    // The round trip only holds if decoding is one-to-one and byteOf finds every code point that
    // decoding produced.
    EXPECT_EQ(encodeWindows1252(decodeWindows1252(bytes)), bytes);
}

TEST(Windows1252, UnrepresentableAndMalformedTextBecomesQuestionMarks) {
    const struct {
        const char* what;
        std::string utf8;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {"outside the code page", "a\u4E2Db", {'a', '?', 'b'}},
        {"astral character", "\U0001F600", {'?'}},
        {"lone continuation byte", "a\x80z", {'a', '?', 'z'}},
        {"truncated sequence", "\xE2\x82", {'?', '?'}},
        {"overlong encoding", "\xC0\xAF", {'?', '?'}},
        {"encoded surrogate", "\xED\xA0\x80", {'?', '?', '?'}},
        {"euro and e acute", "\u20AC\u00E9", {0x80, 0xE9}},
    };
    // Malformed input yields one '?' per byte, so the three-byte encoded surrogate gives three and
    // the truncated two-byte sequence gives two.
    for (const auto& c : cases) {
        EXPECT_EQ(encodeWindows1252(c.utf8), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace velk

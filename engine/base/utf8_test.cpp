/*
 * Tests the UTF-8 helpers. A table of well-formed and malformed sequences is decoded at offset 0
 * and each is also run through isValidUtf8. A round trip through appendUtf8 and decodeUtf8At then
 * covers code points at the edge of each encoding length.
 */
#include "engine/base/utf8.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

// Every malformed case expects U+FFFD and a length of 1, so a caller resumes at the next byte; the
// last case has a lead byte that matches none of the three length patterns.
TEST(Utf8, DecodesEachLengthAndRefusesMalformedSequencesOneByteAtATime) {
    const struct {
        const char* what;
        std::string text;
        char32_t value;
        std::size_t length;
        bool valid;
    } cases[] = {
        {"ASCII", "A", U'A', 1, true},
        {"two bytes", "\xC3\xA9", U'\u00E9', 2, true},
        {"three bytes", "\xE2\x82\xAC", U'\u20AC', 3, true},
        {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4, true},
        {"highest code point", "\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, true},
        {"lone continuation byte", "\x80", 0xFFFD, 1, false},
        {"truncated", "\xE2\x82", 0xFFFD, 1, false},
        {"wrong continuation", "\xC3\x41", 0xFFFD, 1, false},
        {"overlong two bytes", "\xC0\xAF", 0xFFFD, 1, false},
        {"overlong three bytes", "\xE0\x80\xAF", 0xFFFD, 1, false},
        {"surrogate", "\xED\xA0\x80", 0xFFFD, 1, false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0xFFFD, 1, false},
        {"no such lead byte", "\xF8\x88\x80\x80\x80", 0xFFFD, 1, false},
    };
    for (const auto& c : cases) {
        const Utf8CodePoint decoded = decodeUtf8At(c.text, 0);
        EXPECT_EQ(decoded.value, c.value) << c.what;
        EXPECT_EQ(decoded.length, c.length) << c.what;
        EXPECT_EQ(decoded.valid, c.valid) << c.what;
        // A one-sequence text is valid exactly when its single decode is valid.
        EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.what;
    }
    // A sequence cut by the end of the text, not of the buffer behind it.
    EXPECT_FALSE(decodeUtf8At(std::string_view("\xC3\xA9", 1), 0).valid);
    EXPECT_TRUE(isValidUtf8(""));
}

TEST(Utf8, EncodingRoundTripsThroughDecoding) {
    // The values sit at each edge of the 1-, 2-, 3- and 4-byte ranges and on either side of the
    // surrogate block, so every encoding length is written and accepted.
    for (const char32_t value : {U'\0', U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uD7FF', U'\uE000', U'\uFFFD',
                                 U'\U00010000', U'\U0010FFFF'}) {
        std::string text;
        appendUtf8(text, value);
        const Utf8CodePoint decoded = decodeUtf8At(text, 0);
        EXPECT_TRUE(decoded.valid) << std::uint32_t(value);
        EXPECT_EQ(decoded.value, value);
        // The decoder must consume exactly the bytes the encoder wrote.
        EXPECT_EQ(decoded.length, text.size());
    }
}

}  // namespace
}  // namespace velk

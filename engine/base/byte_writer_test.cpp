/*
 * Checks that ByteWriter lays bytes out as ByteReader and the unchecked loads read them back:
 * little-endian words, fixed-width text and a patched u32.
 */
#include "engine/base/byte_writer.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/base/byte_reader.h"

namespace velk {
namespace {

TEST(ByteWriter, WritesWhatByteReaderReadsBack) {
    ByteWriter out;
    out.ascii("HDR!");
    out.u8(0xAB);
    out.u16(0xBEEF);
    out.u32(0xDEADBEEF);
    out.f32(-1.5f);
    out.f32(std::numeric_limits<float>::infinity());
    // Seven characters, each one windows-1252 byte, leave one NUL of padding in the eight.
    out.fixedText("Vespéra", 8);
    out.zeros(3);
    out.u32(0);
    // Overwrites the zero u32 just written, the last four bytes.
    out.patchU32(out.size() - 4, 0x01020304);
    const std::vector<std::uint8_t> bytes = out.take();
    // 34 bytes in all: each field's width, summed in the order written.
    ASSERT_EQ(bytes.size(), 4 + 1 + 2 + 4 + 4 + 4 + 8 + 3 + 4u);

    ByteReader reader(bytes, "test");
    EXPECT_EQ(*reader.text(4), "HDR!");
    EXPECT_EQ(*reader.u8(), 0xAB);
    EXPECT_EQ(*reader.u16(), 0xBEEF);
    EXPECT_EQ(*reader.u32(), 0xDEADBEEFu);
    EXPECT_EQ(*reader.f32(), -1.5f);
    EXPECT_EQ(*reader.f32(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(*reader.cstring(8), "Vespéra");
    const Bytes padding = *reader.take(3);
    EXPECT_EQ(std::vector<std::uint8_t>(padding.begin(), padding.end()), (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_EQ(*reader.u32(), 0x01020304u);  // patched after it was written
    EXPECT_EQ(reader.remaining(), 0u);
    // Little-endian on the wire, as the unchecked loads read it too.
    EXPECT_EQ(bytes[5], 0xEF);
    EXPECT_EQ(bytes[6], 0xBE);
    EXPECT_EQ(loadU16(bytes.data() + 5), 0xBEEF);
    // Offset 11 is the first f32, after 4 header bytes, then 1, 2 and 4.
    EXPECT_EQ(loadF32(bytes.data() + 11), -1.5f);
}

TEST(ByteWriter, FixedTextIsCutOrPaddedToItsWidth) {
    ByteWriter out;
    // The six-letter text is cut to four bytes with no NUL left; the two-letter one gets two NULs.
    out.fixedText("abcdef", 4);
    out.fixedText("ab", 4);
    EXPECT_EQ(out.bytes(), (std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 'a', 'b', 0, 0}));
}

}  // namespace
}  // namespace velk

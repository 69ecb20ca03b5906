/*
 * Checks both checksums against fixed check values and when continued across pieces. It also
 * compares a 2 x 2 PNG byte for byte with an independently written one. For an image over 65535
 * raw bytes it walks the chunks and unpacks the stored blocks, confirming every row arrives
 * unchanged.
 */
#include "engine/ui/png_encoder.h"

#include <gtest/gtest.h>

#include <string>

namespace velk::ui {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Reads the four bytes at at as a big-endian value, the order that PNG lengths, CRCs and the
// Adler-32 trailer use.
std::uint32_t bigEndian(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
}

TEST(PngEncoder, ChecksumsMatchTheirPublishedCheckValues) {
    // Empty input must give the starting values themselves: CRC 0 and Adler 1.
    const struct {
        std::string text;
        std::uint32_t crc, adler;
    } cases[] = {
        {"", 0, 1},
        {"123456789", 0xCBF43926u, 0x091E01DEu},
        {"Wikipedia", 0xADAAC02Eu, 0x11E60398u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(crc32(bytesOf(c.text)), c.crc);
        EXPECT_EQ(adler32(bytesOf(c.text)), c.adler);
    }
    // Long runs (past the point where Adler's sums must be reduced) and checksums carried across pieces.
    const std::vector<std::uint8_t> ones(100000, 0xFF);
    const std::uint32_t whole = adler32(ones);
    // Passing the first piece's result in as the start must equal one pass over everything, both
    // for a split past Adler's 5552-byte run and for a 3-byte CRC split.
    EXPECT_EQ(adler32(std::span(ones).subspan(70000), adler32(std::span(ones).first(70000))), whole);
    EXPECT_EQ(crc32(std::span(ones).subspan(3), crc32(std::span(ones).first(3))), crc32(ones));
    // zlib's value for 100000 bytes of 0xFF.
    EXPECT_EQ(whole, 0x149A302Cu);
}

TEST(PngEncoder, SmallImageIsByteForByteWhatZlibsStoredFormGives) {
    RgbaImage image{2, 2, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 1, 2, 3, 4}};
    // Written independently (Python's zlib at level 0 and its crc32).
    const std::vector<std::uint8_t> expected = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xB6, 0x0D, 0x24, 0x00, 0x00, 0x00,
        0x1D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x01, 0x01, 0x12, 0x00, 0xED, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00,
        0xFF, 0x00, 0x80, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x3A, 0xF0, 0x05, 0x86, 0x7B, 0xE9,
        0x01, 0x1B, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    EXPECT_EQ(encodePng(image), expected);
}

TEST(PngEncoder, LargeImageSplitsIntoStoredBlocksThatCarryEveryPixel) {
    // 200 x 100 RGBA: 80100 raw bytes, two stored blocks.
    RgbaImage image{200, 100, {}};
    // A byte pattern that changes along each row, so a dropped or shifted row fails the row
    // comparison.
    for (std::uint32_t i = 0; i < 200 * 100 * 4; ++i) image.pixels.push_back(std::uint8_t(i * 7 + i / 13));
    const std::vector<std::uint8_t> png = encodePng(image);

    // Walk the chunks, checking each CRC, and gather the IDAT data.
    std::vector<std::uint8_t> zlib;
    std::vector<std::string> types;
    // Chunks start after the 8-byte signature. Each holds 4 length bytes, 4 type bytes, the data
    // and a 4-byte CRC, hence the step of 12 plus the length.
    for (std::size_t at = 8; at < png.size();) {
        const std::uint32_t length = bigEndian(png, at);
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        types.push_back(type);
        const auto data = png.begin() + static_cast<std::ptrdiff_t>(at + 8);
        // The CRC covers type and data, so it is taken over length + 4 bytes from at + 4.
        EXPECT_EQ(bigEndian(png, at + 8 + length), crc32(std::span(png).subspan(at + 4, length + 4))) << type;
        if (type == "IDAT") zlib.insert(zlib.end(), data, data + length);
        at += 12 + length;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

    // Undo the stored blocks.
    ASSERT_GE(zlib.size(), 6u);
    // The zlib header's two bytes, read big-endian, must be a multiple of 31.
    EXPECT_EQ((zlib[0] << 8 | zlib[1]) % 31, 0);
    std::vector<std::uint8_t> raw;
    std::size_t at = 2;
    int blocks = 0;
    for (bool last = false; !last; ++blocks) {
        // Bit 0 is BFINAL and bits 1 and 2 the block type, which must be 00 for a stored block.
        last = zlib[at] & 1;
        EXPECT_EQ(zlib[at] & 6, 0);  // stored
        const std::uint32_t length = zlib[at + 1] | zlib[at + 2] << 8;
        EXPECT_EQ(length ^ 0xFFFFu, std::uint32_t(zlib[at + 3] | zlib[at + 4] << 8));
        raw.insert(raw.end(), zlib.begin() + at + 5, zlib.begin() + at + 5 + length);
        at += 5 + length;
    }
    // 80100 bytes split as 65535 and 14565, so exactly two blocks.
    EXPECT_EQ(blocks, 2);
    // The Adler-32 follows the last block and covers the unpacked rows.
    EXPECT_EQ(bigEndian(zlib, at), adler32(raw));
    ASSERT_EQ(raw.size(), 100u * 801);
    for (std::uint32_t y = 0; y < 100; ++y) {
        // Each 801-byte row begins with filter 0, followed by the image's 800 bytes for that row.
        EXPECT_EQ(raw[y * 801], 0);
        ASSERT_TRUE(std::equal(image.pixels.begin() + y * 800, image.pixels.begin() + (y + 1) * 800,
                               raw.begin() + y * 801 + 1))
            << "row " << y;
    }
}

}  // namespace
}  // namespace velk::ui

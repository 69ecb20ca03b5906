/*
 * Checks decodeTga against TGA files built by hand. Header holds the header fields, with defaults
 * for a raw 2×2 24-bit true-colour image. tgaFile writes those fields and appends the pixel bytes,
 * pixel reads one RGBA texel from the result, and failure turns a result into its error text or
 * "(decoded)". The tests cover origin corners, pixel depths, colour maps, run-length packets,
 * rejected headers, size checks and a cut at every length.
 */
#include "engine/formats/tga_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/formats/test_bytes.h"

namespace velk {
namespace {

using testing::ByteWriter;
using Blob = std::vector<std::uint8_t>;
using Rgba = std::array<int, 4>;

// Each test changes only the fields it needs; an empty id adds no bytes.
struct Header {
    std::uint8_t type = 2;
    std::uint8_t mapType = 0;
    std::uint16_t mapFirst = 0;
    std::uint16_t mapLength = 0;
    std::uint8_t mapDepth = 0;
    std::uint16_t width = 2;
    std::uint16_t height = 2;
    std::uint8_t depth = 24;
    std::uint8_t descriptor = 0;
    std::string id;
};

// Fields go out in TGA header order: id length, map type, image type, map first index and length,
// map entry depth, two zero origin words, width, height, depth, descriptor, then the id text.
// These fields take 18 bytes, so with an empty id the image data starts at offset 18, the offset
// the count errors report.
Blob tgaFile(const Header& h, const Blob& rest) {
    ByteWriter w;
    w.u8(static_cast<std::uint8_t>(h.id.size())).u8(h.mapType).u8(h.type).u16(h.mapFirst).u16(h.mapLength);
    w.u8(h.mapDepth).u16(0).u16(0).u16(h.width).u16(h.height).u8(h.depth).u8(h.descriptor).text(h.id);
    return w.append(rest).bytes;
}

// Row-major with four bytes per pixel and row 0 at the top: in a 2-wide image, (1, 1) starts at (1
// * 2 + 1) * 4 = 12.
Rgba pixel(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t{y} * image.width + x) * 4;
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

// The "(decoded)" marker lets one string comparison check both a success and a given error.
std::string failure(const Blob& bytes) {
    const auto result = decodeTga(bytes);
    return result ? "(decoded)" : result.error().message();
}

// Four BGR pixels in file order: red, green, blue, white.
const Blob kFourBgr = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};

// With 0x00 the first file row (red, green) becomes the bottom row, so the top row is blue, white;
// 0x30 also reverses each row, so the top reads green, red and the bottom-left pixel is white.
TEST(Tga, TrueColourRowsStartAtTheCornerTheDescriptorNames) {
    struct Case {
        std::uint8_t descriptor;
        Rgba topLeft, topRight, bottomLeft;
    };
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
    const std::vector<Case> cases = {
        {0x00, blue, {255, 255, 255, 255}, red},  // bottom-left origin: the first row is the bottom one
        {0x20, red, green, blue},                 // top-left
        {0x30, green, red, {255, 255, 255, 255}}, // top-right
    };
    for (const auto& c : cases) {
        Header h;
        h.descriptor = c.descriptor;
        // A non-empty id checks that the id is skipped before the pixels are read.
        h.id = "made by hand";
        const RgbaImage image = decodeTga(tgaFile(h, kFourBgr)).value();
        EXPECT_EQ(pixel(image, 0, 0), c.topLeft) << int(c.descriptor);
        EXPECT_EQ(pixel(image, 1, 0), c.topRight) << int(c.descriptor);
        EXPECT_EQ(pixel(image, 0, 1), c.bottomLeft) << int(c.descriptor);
    }
}

TEST(Tga, PixelDepthsOfTrueColourAndGreyscale) {
    Header bgra;
    bgra.width = 1;
    bgra.height = 1;
    bgra.depth = 32;
    // 32-bit pixels are stored B, G, R, A: bytes 1, 2, 3, 4 become RGBA 3, 2, 1, 4.
    EXPECT_EQ(pixel(decodeTga(tgaFile(bgra, {1, 2, 3, 4})).value(), 0, 0), (Rgba{3, 2, 1, 4}));

    // In 16-bit pixels the descriptor's low bits give the alpha bit count and the five-bit
    // channels scale 31 up to 255.
    Header rgb16 = bgra;
    rgb16.depth = 16;
    rgb16.descriptor = 1;  // one alpha bit
    // 0x7C1F: r=31 g=0 b=31, alpha bit clear
    EXPECT_EQ(pixel(decodeTga(tgaFile(rgb16, {0x1F, 0x7C})).value(), 0, 0), (Rgba{255, 0, 255, 0}));
    rgb16.descriptor = 0;  // no alpha bits: opaque
    EXPECT_EQ(pixel(decodeTga(tgaFile(rgb16, {0x1F, 0x7C})).value(), 0, 0), (Rgba{255, 0, 255, 255}));

    Header grey = bgra;
    grey.type = 3;
    grey.depth = 8;
    // An 8-bit grey value fills R, G and B with alpha 255; at 16 bits the second byte is the
    // alpha.
    EXPECT_EQ(pixel(decodeTga(tgaFile(grey, {77})).value(), 0, 0), (Rgba{77, 77, 77, 255}));
    grey.depth = 16;
    EXPECT_EQ(pixel(decodeTga(tgaFile(grey, {77, 9})).value(), 0, 0), (Rgba{77, 77, 77, 9}));
}

// The map starts at index 2 with two BGR entries, so only indices 2 and 3 are valid; entry 2 (10,
// 20, 30) reads back as RGB 30, 20, 10.
TEST(Tga, ColourMappedPixelsLookUpTheirMapFromItsFirstIndex) {
    Header h;
    h.type = 1;
    h.mapType = 1;
    h.mapFirst = 2;
    h.mapLength = 2;
    h.mapDepth = 24;
    h.depth = 8;
    h.descriptor = 0x20;
    ByteWriter rest;
    rest.u8(10).u8(20).u8(30).u8(40).u8(50).u8(60);  // map entries 2 and 3, BGR
    rest.u8(2).u8(3).u8(3).u8(2);
    const RgbaImage image = decodeTga(tgaFile(h, rest.bytes)).value();
    EXPECT_EQ(pixel(image, 0, 0), (Rgba{30, 20, 10, 255}));
    EXPECT_EQ(pixel(image, 1, 0), (Rgba{60, 50, 40, 255}));
    EXPECT_EQ(pixel(image, 1, 1), (Rgba{30, 20, 10, 255}));

    // Index 4 is past the last entry (2 + 2 - 1 = 3) and index 1 is below the first, so both ends
    // of the range are checked.
    rest.bytes.back() = 4;
    EXPECT_EQ(failure(tgaFile(h, rest.bytes)), "TGA: colour index 4 outside the colour map");
    rest.bytes.back() = 1;
    EXPECT_EQ(failure(tgaFile(h, rest.bytes)), "TGA: colour index 1 outside the colour map");
}

// A packet byte with the high bit set repeats one pixel (low seven bits + 1) times; otherwise that
// many raw pixels follow. 0x83 gives four red pixels, filling row 0 and the first pixel of row 1,
// and 0x01 copies two more.
TEST(Tga, RunLengthPacketsRepeatOrCopyPixels) {
    Header h;
    h.type = 10;
    h.width = 3;
    h.height = 2;
    h.descriptor = 0x20;
    ByteWriter rest;
    rest.u8(0x83).u8(0).u8(0).u8(255);  // run of 4 red, across the row end
    rest.u8(0x01).u8(255).u8(0).u8(0).u8(0).u8(255).u8(0);  // two raw pixels: blue, green
    const RgbaImage image = decodeTga(tgaFile(h, rest.bytes)).value();
    EXPECT_EQ(pixel(image, 2, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(image, 0, 1), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(image, 1, 1), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixel(image, 2, 1), (Rgba{0, 255, 0, 255}));

    Header grey = h;
    grey.type = 11;
    grey.depth = 8;
    // 0x85 is one run of six pixels, covering all of the 3×2 image.
    EXPECT_EQ(pixel(decodeTga(tgaFile(grey, {0x85, 99})).value(), 2, 1), (Rgba{99, 99, 99, 255}));
}

TEST(Tga, UnsupportedImagesFailWithTheirMessages) {
    Header type4;
    type4.type = 4;
    Header empty;
    empty.width = 0;
    Header depth;
    depth.depth = 12;
    Header mappedWithoutMap;
    mappedWithoutMap.type = 1;
    mappedWithoutMap.depth = 8;
    Header compressedMapped;
    compressedMapped.type = 32;
    struct Case {
        const char* what;
        Blob bytes;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"type 4", tgaFile(type4, kFourBgr), "TGA: unsupported image type 4"},
        {"type 32", tgaFile(compressedMapped, kFourBgr), "TGA: unsupported image type 32"},
        {"no width", tgaFile(empty, {}), "TGA: invalid image size"},
        {"12 bits", tgaFile(depth, kFourBgr), "TGA: unsupported pixel depth 12"},
        {"mapped without map", tgaFile(mappedWithoutMap, {0, 0, 0, 0}), "TGA: invalid colour map"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.bytes), c.message) << c.what;
}

// 65535 × 65535 = 4294836225 pixels cannot come from 12 bytes, so the raw file fails at offset 18.
// The run-length count is that number / 128 rounded up, 33553409.
TEST(Tga, HugeImagesWithoutTheirDataFailBeforeAllocating) {
    Header raw;
    raw.width = 65535;
    raw.height = 65535;
    EXPECT_EQ(failure(tgaFile(raw, kFourBgr)), "TGA: impossible count 4294836225 at 18");
    Header rle = raw;
    rle.type = 10;
    EXPECT_EQ(failure(tgaFile(rle, kFourBgr)), "TGA: impossible count 33553409 at 18");
}

// Each type's full file must decode; every shorter prefix must then fail with a bounds or count
// error. The one-byte id puts some cuts inside the id.
TEST(Tga, EveryTruncationFailsCleanly) {
    for (std::uint8_t type : {2, 10, 1}) {
        Header h;
        h.type = type;
        h.id = "x";
        Blob rest;
        if (type == 1) {
            h.mapType = 1;
            h.mapLength = 2;
            h.mapDepth = 32;
            h.depth = 8;
            rest = {1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 1, 0};
        } else if (type == 10) {
            rest = {0x81, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9};
        } else {
            rest = kFourBgr;
        }
        const Blob full = tgaFile(h, rest);
        ASSERT_EQ(failure(full), "(decoded)") << int(type);
        for (std::size_t length = 0; length < full.size(); ++length) {
            const std::string message = failure(Blob(full.begin(), full.begin() + length));
            EXPECT_TRUE(message.starts_with("TGA: out of bounds") || message.starts_with("TGA: impossible count"))
                << int(type) << " at " << length << ": " << message;
        }
    }
}

}  // namespace
}  // namespace velk

/*
 * Builds DDS files byte by byte with a 128-byte header and checks decoded texels against
 * hand-computed values. The cases cover DXT1 in both colour modes, 5:6:5 rounding, DXT3 and DXT5
 * alpha, partial blocks and masked 32-bit pixels. They also check the failure messages for
 * unsupported, oversized and truncated input.
 */
#include "engine/formats/dds_decoder.h"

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

// The defaults describe a 4x4 DXT1 image with one mip level.
struct Header {
    std::uint32_t width = 4;
    std::uint32_t height = 4;
    std::string fourCc = "DXT1";  // empty: uncompressed
    std::uint32_t pixelFlags = 0x4;
    std::uint32_t bitCount = 0;
    std::array<std::uint32_t, 4> masks = {};
    std::uint32_t caps2 = 0;
    std::uint32_t mipCount = 1;
};

Blob ddsFile(const Header& h, const Blob& data) {
    ByteWriter w;
    // Fields land at the offsets the decoder seeks to: flags at 8, height at 12, width at 16 and
    // mip count at 28. The flags include 0x20000, so the mip count is read.
    w.text("DDS ").u32(124).u32(0x1007 | 0x20000).u32(h.height).u32(h.width).u32(0).u32(0).u32(h.mipCount);
    w.zeros(44);
    w.u32(32).u32(h.pixelFlags);
    if (h.fourCc.empty()) {
        w.u32(0);
    } else {
        w.text(h.fourCc);
    }
    w.u32(h.bitCount);
    for (auto mask : h.masks) w.u32(mask);
    // Caps come next, then caps2 at offset 112, then twelve zero bytes complete the 128.
    w.u32(0x1000).u32(h.caps2).zeros(12);
    EXPECT_EQ(w.size(), 128u);
    w.append(data);
    return w.bytes;
}

Rgba pixel(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t{y} * image.width + x) * 4;
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

// A colour block whose 16 texels use the codes 0, 1, 2, 3 in turn.
Blob colorBlock(std::uint16_t c0, std::uint16_t c1) {
    return ByteWriter().u16(c0).u16(c1).u32(0xE4E4E4E4).bytes;  // 0b11100100: codes 0,1,2,3 per row
}

std::string failure(const Blob& bytes) {
    const auto result = decodeDdsRgba(bytes);
    return result ? "(decoded)" : result.error().message();
}

// Pure red and pure blue in 5:6:5.
constexpr std::uint16_t kRed = 0xF800;
constexpr std::uint16_t kBlue = 0x001F;

TEST(Dds, Dxt1FourColourBlockInterpolatesInThirds) {
    const RgbaImage image = decodeDdsRgba(ddsFile({}, colorBlock(kRed, kBlue))).value();
    EXPECT_EQ(image.width, 4u);
    EXPECT_EQ(image.height, 4u);
    EXPECT_EQ(pixel(image, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(image, 1, 0), (Rgba{0, 0, 255, 255}));
    // Code 2 is two thirds red: (2*255+1)/3 = 170 and (255+1)/3 = 85.
    EXPECT_EQ(pixel(image, 2, 0), (Rgba{170, 0, 85, 255}));
    EXPECT_EQ(pixel(image, 3, 3), (Rgba{85, 0, 170, 255}));
}

TEST(Dds, Dxt1ThreeColourBlockHasTransparentBlack) {
    // The two pairs cover c0 < c1 and c0 == c1; both select the three-colour mode.
    for (const auto& [c0, c1] : {std::pair{kBlue, kRed}, std::pair{kRed, kRed}}) {
        const RgbaImage image = decodeDdsRgba(ddsFile({}, colorBlock(c0, c1))).value();
        const Rgba a = pixel(image, 0, 0);
        const Rgba b = pixel(image, 1, 0);
        // Texel (2,1) has code 2, the rounded midpoint of the endpoints, and texel (3,2) has code
        // 3, transparent black.
        EXPECT_EQ(pixel(image, 2, 1), (Rgba{(a[0] + b[0] + 1) / 2, 0, (a[2] + b[2] + 1) / 2, 255}));
        EXPECT_EQ(pixel(image, 3, 2), (Rgba{0, 0, 0, 0}));
    }
}

TEST(Dds, Rgb565EndpointsExpandWithRounding) {
    // 0x0841: r=1, g=2, b=1 -> round(255/31), round(510/63), round(255/31)
    const RgbaImage image = decodeDdsRgba(ddsFile({}, colorBlock(0x0841, 0))).value();
    EXPECT_EQ(pixel(image, 0, 0), (Rgba{8, 8, 8, 255}));
}

TEST(Dds, Dxt3AlphaIsTheNibbleTimesSeventeen) {
    ByteWriter w;
    // The little-endian nibbles give texel i the value i, so the expected alpha is i*17.
    w.u32(0x76543210).u32(0xFEDCBA98).append(colorBlock(kRed, kBlue));
    Header h;
    h.fourCc = "DXT3";
    const RgbaImage image = decodeDdsRgba(ddsFile(h, w.bytes)).value();
    for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(pixel(image, i % 4, i / 4)[3], int(i * 17)) << i;
    EXPECT_EQ(pixel(image, 2, 0), (Rgba{170, 0, 85, 0x22}));  // never the three-colour mode
}

TEST(Dds, Dxt5AlphaInterpolatesInSevenOrFiveSteps) {
    // Codes 0..7 for the first eight texels, then 0 for the rest.
    const auto alphaBlock = [](std::uint8_t a0, std::uint8_t a1) {
        std::uint64_t codes = 0;
        for (int i = 0; i < 8; ++i) codes |= std::uint64_t(i) << (3 * i);
        ByteWriter w;
        w.u8(a0).u8(a1);
        for (int i = 0; i < 6; ++i) w.u8(static_cast<std::uint8_t>(codes >> (8 * i)));
        return w.append(colorBlock(kBlue, kRed)).bytes;
    };
    Header h;
    h.fourCc = "DXT5";
    // With a0 > a1, code k+1 is 30*(7-k), so codes 2 to 7 fall from 180 to 30.
    const RgbaImage seven = decodeDdsRgba(ddsFile(h, alphaBlock(210, 0))).value();
    const std::array<int, 8> sevenSteps = {210, 0, 180, 150, 120, 90, 60, 30};
    // With a0 <= a1, codes 2 to 5 are 40, 80, 120 and 160, code 6 is 0 and code 7 is 255.
    const RgbaImage five = decodeDdsRgba(ddsFile(h, alphaBlock(0, 200))).value();
    const std::array<int, 8> fiveSteps = {0, 200, 40, 80, 120, 160, 0, 255};
    for (std::uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(pixel(seven, i % 4, i / 4)[3], sevenSteps[i]) << i;
        EXPECT_EQ(pixel(five, i % 4, i / 4)[3], fiveSteps[i]) << i;
    }
    // Texels 8 to 15 carry code 0, the first endpoint.
    EXPECT_EQ(pixel(seven, 3, 3)[3], 210);
    // colour0 < colour1 in DXT5 still uses four colours
    EXPECT_EQ(pixel(five, 3, 0), (Rgba{170, 0, 85, 80}));
}

TEST(Dds, ImagesNotAMultipleOfFourSkipTexelsOutsideTheImage) {
    Header h;
    h.width = 5;
    // Width 5 and height 3 need two blocks side by side; the second block covers only column 4 of
    // the image.
    h.height = 3;
    Blob data = colorBlock(kRed, kRed);
    const Blob second = colorBlock(kBlue, kBlue);
    data.insert(data.end(), second.begin(), second.end());
    const RgbaImage image = decodeDdsRgba(ddsFile(h, data)).value();
    EXPECT_EQ(image.pixels.size(), 5u * 3 * 4);
    EXPECT_EQ(pixel(image, 1, 2)[0], 255);
    EXPECT_EQ(pixel(image, 4, 0), (Rgba{0, 0, 255, 255}));
}

TEST(Dds, Uncompressed32BitPixelsFollowTheirMasks) {
    Header h;
    h.width = 2;
    h.height = 1;
    h.fourCc.clear();
    h.pixelFlags = 0x40 | 0x1;
    h.bitCount = 32;
    h.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};  // stored B, G, R, A
    const Blob data = {10, 20, 30, 40, 50, 60, 70, 80};
    const RgbaImage image = decodeDdsRgba(ddsFile(h, data)).value();
    // Bytes 10, 20, 30, 40 read little-endian as 0x281E140A, which puts 30 under the red mask and
    // 40 under the alpha mask.
    EXPECT_EQ(pixel(image, 0, 0), (Rgba{30, 20, 10, 40}));
    EXPECT_EQ(pixel(image, 1, 0), (Rgba{70, 60, 50, 80}));

    h.pixelFlags = 0x40;  // no alpha channel: opaque
    EXPECT_EQ(pixel(decodeDdsRgba(ddsFile(h, data)).value(), 1, 0), (Rgba{70, 60, 50, 255}));
}

TEST(Dds, UnsupportedImagesFailWithTheirMessages) {
    Header noWidth;
    noWidth.width = 0;
    Header cube;
    // 0x200 is the cube flag the decoder checks; the other bits are set alongside it.
    cube.caps2 = 0x200 | 0xFC00;
    Header ati2;
    ati2.fourCc = "ATI2";
    Header rgb24;
    rgb24.fourCc.clear();
    rgb24.pixelFlags = 0x40;
    rgb24.bitCount = 24;
    Blob notDds = ddsFile({}, colorBlock(kRed, kRed));
    // Changing the fourth byte breaks the magic.
    notDds[3] = 'X';
    struct Case {
        const char* what;
        Blob bytes;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"magic", notDds, "Unsupported DDS image"},
        {"no width", ddsFile(noWidth, {}), "Unsupported DDS image"},
        {"cube map", ddsFile(cube, colorBlock(kRed, kRed)), "Unsupported DDS image"},
        {"other compression", ddsFile(ati2, Blob(16)), "Unsupported DDS image compression"},
        {"24-bit", ddsFile(rgb24, Blob(48)), "Unsupported DDS image compression"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.bytes), c.message) << c.what;
}

TEST(Dds, HugeSizesWithoutTheirDataFailBeforeAllocating) {
    Header h;
    h.width = 0xFFFFFFFF;
    h.height = 0xFFFFFFFF;
    // Width and height 0xFFFFFFFF round up to 2^30 blocks each, 2^60 in all, which the count check
    // rejects at offset 128 before multiplying by the block size.
    EXPECT_EQ(failure(ddsFile(h, colorBlock(kRed, kRed))), "DDS: impossible count 1152921504606846976 at 128");
    h.width = 4096;
    h.height = 4096;
    // 4096x4096 DXT1 asks for 1024*1024 blocks of 8 bytes, 8388608 in all, but the file is 136
    // bytes long.
    EXPECT_EQ(failure(ddsFile(h, colorBlock(kRed, kRed))), "DDS: out of bounds at 0x80 (+8388608, length 136)");
}

TEST(Dds, EveryTruncationFailsCleanly) {
    Header h;
    h.width = 8;
    h.height = 4;
    h.fourCc = "DXT5";
    // 8x4 DXT5 is two 16-byte blocks, so the full file is 160 bytes.
    const Blob full = ddsFile(h, Blob(32, 0x5A));
    ASSERT_EQ(failure(full), "(decoded)");
    // Every shorter prefix must fail with a bounds message or the header rejection, never decode
    // or crash.
    for (std::size_t length = 0; length < full.size(); ++length) {
        const std::string message = failure(Blob(full.begin(), full.begin() + length));
        EXPECT_TRUE(message.starts_with("DDS: out of bounds") || message == "Unsupported DDS image")
            << length << ": " << message;
    }
}

}  // namespace
}  // namespace velk

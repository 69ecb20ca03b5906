/*
 * Decodes the first level of a DDS texture into 8-bit RGBA. decodeDdsRgba checks the 128-byte
 * header by seeking to fixed field offsets. It then dispatches on the pixel-format flags, to
 * decodeBlocks for DXT1, DXT3 and DXT5 or to decodeRgba32 for 32-bit pixels. Both take their whole
 * data span through takeUnits before allocating pixels. Block decoding fills a 16-texel scratch
 * array per 4x4 block and copies out only the texels inside the image.
 */
#include "engine/formats/dds_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace velk {
namespace {

// Header fields, as offsets from the start of the file (after the magic).
constexpr std::uint32_t kHasMipCount = 0x20000;
constexpr std::uint32_t kPixelAlpha = 0x1;
constexpr std::uint32_t kPixelFourCc = 0x4;
constexpr std::uint32_t kPixelRgb = 0x40;
constexpr std::uint32_t kCubeMap = 0x200;
constexpr std::uint64_t kDataStart = 128;

// Packs four characters little-endian, the way a four-character code in the file reads through
// u32.
constexpr std::uint32_t fourCc(const char (&code)[5]) {
    return std::uint32_t(std::uint8_t(code[0])) | (std::uint32_t(std::uint8_t(code[1])) << 8) |
           (std::uint32_t(std::uint8_t(code[2])) << 16) | (std::uint32_t(std::uint8_t(code[3])) << 24);
}

enum class Compression { Dxt1, Dxt3, Dxt5, Rgba32 };

struct Rgb {
    int r, g, b;
};

// For red 1: (1*510+31)/62 = 8, the nearest integer to 255/31.
Rgb expand565(std::uint16_t c) {
    // round(c * 255 / 31) and round(c * 255 / 63) in integers
    return {((c >> 11) * 255 * 2 + 31) / 62, (((c >> 5) & 63) * 255 * 2 + 63) / 126, ((c & 31) * 255 * 2 + 31) / 62};
}

// Weighted mix of two endpoints, rounded: (wa * a + wb * b) / (wa + wb).
int mix(int a, int wa, int b, int wb) { return (wa * a + wb * b + (wa + wb) / 2) / (wa + wb); }

// The 16 colours of one block; `alphaMode` is the three-colour mode of DXT1
// with transparent black, which DXT3 and DXT5 never use.
void decodeColorBlock(const std::uint8_t* block, bool threeColorMode, std::uint8_t out[16][4]) {
    const std::uint16_t c0 = loadU16(block);
    const std::uint16_t c1 = loadU16(block + 2);
    const Rgb a = expand565(c0);
    const Rgb b = expand565(c1);
    int palette[4][4] = {{a.r, a.g, a.b, 255}, {b.r, b.g, b.b, 255}, {}, {}};
    // Only DXT1 switches on the raw endpoints, and equal endpoints also take this mode; code 2 is
    // the rounded midpoint and code 3 is transparent black.
    if (threeColorMode && c0 <= c1) {
        palette[2][0] = mix(a.r, 1, b.r, 1);
        palette[2][1] = mix(a.g, 1, b.g, 1);
        palette[2][2] = mix(a.b, 1, b.b, 1);
        palette[2][3] = 255;
        palette[3][0] = palette[3][1] = palette[3][2] = palette[3][3] = 0;
    } else {
        // In four-colour mode, codes 2 and 3 lie a third and two thirds of the way from b to a.
        // With red 255 and blue 0, code 2 gets red (510+0+1)/3 = 170 and blue (0+255+1)/3 = 85.
        palette[2][0] = mix(a.r, 2, b.r, 1);
        palette[2][1] = mix(a.g, 2, b.g, 1);
        palette[2][2] = mix(a.b, 2, b.b, 1);
        palette[3][0] = mix(a.r, 1, b.r, 2);
        palette[3][1] = mix(a.g, 1, b.g, 2);
        palette[3][2] = mix(a.b, 1, b.b, 2);
        palette[2][3] = palette[3][3] = 255;
    }
    const std::uint32_t codes = loadU32(block + 4);
    for (int i = 0; i < 16; ++i) {
        // Two bits per texel, with texel 0 in the lowest bits and texels in row order within the
        // block.
        const int* colour = palette[(codes >> (2 * i)) & 3];
        for (int c = 0; c < 4; ++c) out[i][c] = static_cast<std::uint8_t>(colour[c]);
    }
}

void decodeDxt3Alpha(const std::uint8_t* block, std::uint8_t out[16][4]) {
    // The eight bytes hold two texels each, low nibble first; multiplying by 17 maps 15 to 255.
    for (int i = 0; i < 16; ++i) out[i][3] = static_cast<std::uint8_t>(((block[i / 2] >> (4 * (i % 2))) & 15) * 17);
}

void decodeDxt5Alpha(const std::uint8_t* block, std::uint8_t out[16][4]) {
    const int a0 = block[0];
    const int a1 = block[1];
    int values[8] = {a0, a1};
    // With a0 > a1 there are six interpolated steps, otherwise four plus a fixed 0 and 255. For
    // 210 and 0, code 2 is (6*210+3)/7 = 180.
    if (a0 > a1) {
        for (int k = 1; k <= 6; ++k) values[k + 1] = mix(a0, 7 - k, a1, k);
    } else {
        for (int k = 1; k <= 4; ++k) values[k + 1] = mix(a0, 5 - k, a1, k);
        values[6] = 0;
        values[7] = 255;
    }
    std::uint64_t codes = 0;
    for (int i = 0; i < 6; ++i) codes |= std::uint64_t{block[2 + i]} << (8 * i);
    for (int i = 0; i < 16; ++i) out[i][3] = static_cast<std::uint8_t>(values[(codes >> (3 * i)) & 7]);
}

// Takes `units` items of `unitSize` bytes, with the reader's own message when
// the file is too short, and without overflowing on absurd sizes.
Result<Bytes> takeUnits(ByteReader& reader, std::uint64_t units, std::uint64_t unitSize) {
    // The test divides instead of multiplying, so it cannot overflow itself; an oversize product
    // goes to reader.count, which the tests expect to report an impossible count.
    if (units > ByteReader::kMaxSafeInteger / unitSize) TRY(reader.count(units, unitSize));
    return reader.take(units * unitSize);
}

Result<RgbaImage> decodeBlocks(ByteReader& reader, RgbaImage image, Compression compression) {
    const std::uint64_t blockSize = compression == Compression::Dxt1 ? 8 : 16;
    const std::uint64_t blocksWide = (std::uint64_t{image.width} + 3) / 4;
    const std::uint64_t blocksHigh = (std::uint64_t{image.height} + 3) / 4;
    // All blocks are taken before the pixel buffer is allocated: 4096x4096 DXT1 needs 1024*1024*8
    // = 8388608 bytes.
    const Bytes data = TRY(takeUnits(reader, blocksWide * blocksHigh, blockSize));
    image.pixels.assign(std::size_t{image.width} * image.height * 4, 0);

    std::uint8_t texels[16][4];
    const std::uint8_t* block = data.data();
    for (std::uint64_t by = 0; by < blocksHigh; ++by) {
        for (std::uint64_t bx = 0; bx < blocksWide; ++bx, block += blockSize) {
            if (compression == Compression::Dxt1) {
                decodeColorBlock(block, true, texels);
            } else {
                // The colour half follows the 8 alpha bytes and always decodes in four-colour
                // mode.
                decodeColorBlock(block + 8, false, texels);
                if (compression == Compression::Dxt3) {
                    decodeDxt3Alpha(block, texels);
                } else {
                    decodeDxt5Alpha(block, texels);
                }
            }
            for (int i = 0; i < 16; ++i) {
                const std::uint64_t x = bx * 4 + i % 4;
                const std::uint64_t y = by * 4 + i / 4;
                if (x >= image.width || y >= image.height) continue;
                std::memcpy(&image.pixels[(y * image.width + x) * 4], texels[i], 4);
            }
        }
    }
    return image;
}

// One 8-bit channel of a 32-bit pixel, located by its mask.
struct Channel {
    int shift = 0;
    bool present = false;

    explicit Channel(std::uint32_t mask) : shift(mask ? std::countr_zero(mask) : 0), present(mask != 0) {}
    std::uint8_t of(std::uint32_t pixel, std::uint8_t absent) const {
        // Truncation keeps the eight bits starting at the shift, whatever the mask's width.
        return present ? static_cast<std::uint8_t>(pixel >> shift) : absent;
    }
};

Result<RgbaImage> decodeRgba32(ByteReader& reader, RgbaImage image, std::uint32_t pixelFlags, const std::uint32_t masks[4]) {
    const std::uint64_t count = std::uint64_t{image.width} * image.height;
    const Bytes data = TRY(takeUnits(reader, count, 4));
    // Alpha is read only when the alpha flag is set; an absent alpha decodes as 255 and an absent
    // colour channel as 0.
    const Channel r(masks[0]), g(masks[1]), b(masks[2]), a((pixelFlags & kPixelAlpha) ? masks[3] : 0);
    image.pixels.resize(count * 4);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t pixel = loadU32(&data[i * 4]);
        image.pixels[i * 4] = r.of(pixel, 0);
        image.pixels[i * 4 + 1] = g.of(pixel, 0);
        image.pixels[i * 4 + 2] = b.of(pixel, 0);
        image.pixels[i * 4 + 3] = a.of(pixel, 255);
    }
    return image;
}

}  // namespace

Result<RgbaImage> decodeDdsRgba(Bytes bytes) {
    ByteReader reader(bytes, "DDS");
    if (TRY(reader.u32()) != fourCc("DDS ")) return fail("Unsupported DDS image");
    TRY(reader.require(kDataStart - 4));
    // Seek targets are absolute file offsets: 8 is the header flags, and 12 and 16 are the height
    // and width.
    TRY(reader.seek(8));
    const std::uint32_t headerFlags = TRY(reader.u32());
    RgbaImage image;
    image.height = TRY(reader.u32());
    image.width = TRY(reader.u32());
    TRY(reader.seek(28));
    // Without the mip-count flag the count is taken as 1, and a stored 0 is raised to 1.
    const std::uint32_t mipCount = (headerFlags & kHasMipCount) ? std::max(1u, TRY(reader.u32())) : 1u;
    TRY(reader.seek(80));
    const std::uint32_t pixelFlags = TRY(reader.u32());
    const std::uint32_t code = TRY(reader.u32());
    const std::uint32_t bitCount = TRY(reader.u32());
    std::uint32_t masks[4];
    for (auto& mask : masks) mask = TRY(reader.u32());
    TRY(reader.seek(112));
    const std::uint32_t caps2 = TRY(reader.u32());
    if (image.width == 0 || image.height == 0 || mipCount == 0 || (caps2 & kCubeMap) != 0) {
        return fail("Unsupported DDS image");
    }
    TRY(reader.seek(kDataStart));

    // A four-character code other than the three DXT codes, or any uncompressed format other than
    // 32-bit RGB, falls through to the compression failure.
    if (pixelFlags & kPixelFourCc) {
        if (code == fourCc("DXT1")) return decodeBlocks(reader, std::move(image), Compression::Dxt1);
        if (code == fourCc("DXT3")) return decodeBlocks(reader, std::move(image), Compression::Dxt3);
        if (code == fourCc("DXT5")) return decodeBlocks(reader, std::move(image), Compression::Dxt5);
    } else if ((pixelFlags & kPixelRgb) && bitCount == 32) {
        return decodeRgba32(reader, std::move(image), pixelFlags, masks);
    }
    return fail("Unsupported DDS image compression");
}

}  // namespace velk

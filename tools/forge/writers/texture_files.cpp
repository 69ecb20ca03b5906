// The game's own texture containers: PTX, TGA and DDS.
#include <algorithm>
#include <array>

#include "engine/base/byte_writer.h"
#include "tools/forge/writers/image.h"

namespace velk::forge {
namespace {

// Keeps the top 5, 6 and 5 bits of red, green and blue: (255, 128, 0) gives 0xF800 | 0x400 =
// 0xFC00.
std::uint16_t rgb565(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
}

// Scales each field back to 0–255 by integer division: 31 gives 255, and green 32 gives 129.
std::array<int, 3> expand565(std::uint16_t c) {
    return {((c >> 11) & 31) * 255 / 31, ((c >> 5) & 63) * 255 / 63, (c & 31) * 255 / 31};
}

// One opaque DXT1 block: endpoints from the darkest and brightest texel,
// each texel coded to the nearest of the four palette colours.
void writeDxt1Block(ByteWriter& out, const Image& image, std::uint32_t bx, std::uint32_t by) {
    std::array<const std::uint8_t*, 16> texels;
    for (int i = 0; i < 16; ++i) {
        // Texel i is row i / 4, column i % 4 of the block; past the image edge the last column or
        // row is repeated.
        const std::uint32_t x = std::min(image.width - 1, bx + i % 4), y = std::min(image.height - 1, by + i / 4);
        texels[i] = image.at(x, y);
    }
    // Ranks texels by a 3:6:1 weighted sum of red, green and blue; alpha is ignored.
    auto luma = [](const std::uint8_t* p) { return p[0] * 3 + p[1] * 6 + p[2]; };
    const auto [low, high] = std::minmax_element(texels.begin(), texels.end(),
                                                 [&](auto a, auto b) { return luma(a) < luma(b); });
    std::uint16_t c0 = rgb565(*high), c1 = rgb565(*low);
    if (c0 == c1) {
        // Equal endpoints would select the three-colour mode; keep four colours.
        if (c0 > 0) --c1; else ++c0;
    }
    // Four-colour mode needs c0 > c1 as 16-bit numbers, which the luma order alone does not give.
    if (c0 < c1) std::swap(c0, c1);
    const auto a = expand565(c0), b = expand565(c1);
    std::array<std::array<int, 3>, 4> palette = {a, b, {}, {}};
    // The two extra colours lie one and two thirds of the way from c0 to c1, computed from the
    // expanded endpoints.
    for (int k = 0; k < 3; ++k) {
        palette[2][k] = (2 * a[k] + b[k]) / 3;
        palette[3][k] = (a[k] + 2 * b[k]) / 3;
    }
    std::uint32_t codes = 0;
    for (int i = 0; i < 16; ++i) {
        // Nearest by squared RGB distance; on a tie the lower palette index wins.
        int best = 0, bestDistance = 1 << 30;
        for (int p = 0; p < 4; ++p) {
            int distance = 0;
            for (int k = 0; k < 3; ++k) distance += (texels[i][k] - palette[p][k]) * (texels[i][k] - palette[p][k]);
            if (distance < bestDistance) best = p, bestDistance = distance;
        }
        // Two bits per texel, with texel 0 in the lowest bits.
        codes |= static_cast<std::uint32_t>(best) << (2 * i);
    }
    // 8 bytes per block: both endpoints, then the 32 code bits.
    out.u16(c0);
    out.u16(c1);
    out.u32(codes);
}

}  // namespace

// Header: a zero word, the level count, and the full width and height. Each level record gives the
// total, colour and alpha sizes, a zero word and 1.0 before its JPEG bytes; levels 3 on 64×64
// writes 16×16, 32×32, then 64×64. Without alpha the alpha size is 0.
std::vector<std::uint8_t> encodePtx(const Image& image, int levels, bool withAlpha) {
    std::vector<Image> chain{image};
    for (int i = 1; i < levels; ++i) chain.push_back(chain.back().halved());
    ByteWriter out;
    out.u32(0);
    out.u32(static_cast<std::uint32_t>(levels));
    out.u32(image.width);
    out.u32(image.height);
    // Smallest level first; the last level is the full-size image.
    for (auto level = chain.rbegin(); level != chain.rend(); ++level) {
        const auto color = encodeJpeg(*level, JpegChannels::Color);
        const auto alpha = withAlpha ? encodeJpeg(*level, JpegChannels::AlphaAsGrey) : std::vector<std::uint8_t>{};
        out.u32(static_cast<std::uint32_t>(color.size() + alpha.size()));
        out.u32(static_cast<std::uint32_t>(color.size()));
        out.u32(static_cast<std::uint32_t>(alpha.size()));
        out.u32(0);
        out.f32(1.0f);
        out.raw(color);
        out.raw(alpha);
    }
    return out.take();
}

std::vector<std::uint8_t> encodeTgaRle(const Image& image) {
    ByteWriter out;
    out.u8(0);   // no image id
    out.u8(0);   // no colour map
    out.u8(10);  // run-length encoded true-colour
    out.zeros(5);
    out.u16(0);
    out.u16(0);
    out.u16(static_cast<std::uint16_t>(image.width));
    out.u16(static_cast<std::uint16_t>(image.height));
    out.u8(32);
    out.u8(8);  // 8 alpha bits, origin bottom left
    // Bottom row first, as the descriptor's bottom-left origin says.
    for (std::uint32_t row = 0; row < image.height; ++row) {
        const std::uint32_t y = image.height - 1 - row;
        std::uint32_t x = 0;
        while (x < image.width) {
            // A run of equal pixels (up to 128), else one raw pixel packet.
            std::uint32_t run = 1;
            while (x + run < image.width && run < 128 && std::equal(image.at(x, y), image.at(x, y) + 4, image.at(x + run, y))) ++run;
            const std::uint8_t* p = image.at(x, y);
            if (run > 1) {
                // The high bit marks a run and the low seven bits hold count minus one: 128 equal
                // pixels give 0xFF and one BGRA pixel.
                out.u8(static_cast<std::uint8_t>(0x80 | (run - 1)));
                out.u8(p[2]), out.u8(p[1]), out.u8(p[0]), out.u8(p[3]);
                x += run;
            } else {
                // Header 0 is a raw packet of one pixel, so each unrepeated pixel costs 5 bytes.
                out.u8(0);
                out.u8(p[2]), out.u8(p[1]), out.u8(p[0]), out.u8(p[3]);
                x += 1;
            }
        }
    }
    return out.take();
}

std::vector<std::uint8_t> encodeDds(const Image& image, DdsFormat format) {
    constexpr std::uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPixelFormat = 0x1000, kLinearSize = 0x80000;
    const bool dxt1 = format == DdsFormat::Dxt1;
    // Block counts round up, so a 10×6 image has 3×2 blocks and a DXT1 linear size of 48 bytes.
    const std::uint32_t blocksWide = (image.width + 3) / 4, blocksHigh = (image.height + 3) / 4;
    ByteWriter out;
    out.ascii("DDS ");
    out.u32(124);
    out.u32(kCaps | kHeight | kWidth | kPixelFormat | kLinearSize);
    out.u32(image.height);
    out.u32(image.width);
    out.u32(dxt1 ? blocksWide * blocksHigh * 8 : image.width * image.height * 4);
    out.u32(0);  // depth
    out.u32(1);  // mip levels
    // Reserved header fields, up to the pixel format.
    out.zeros(44);
    // Pixel format (32 bytes).
    out.u32(32);
    if (dxt1) {
        out.u32(0x4);  // four-character code
        out.ascii("DXT1");
        out.zeros(20);
    } else {
        out.u32(0x41);  // RGB with alpha
        out.u32(0);
        out.u32(32);
        out.u32(0x00FF0000);
        out.u32(0x0000FF00);
        out.u32(0x000000FF);
        out.u32(0xFF000000);
    }
    // Caps: texture; the remaining caps and the reserved word are zero, ending the 124-byte
    // header.
    out.u32(0x1000);  // texture
    out.zeros(16);
    if (dxt1) {
        for (std::uint32_t by = 0; by < image.height; by += 4) {
            for (std::uint32_t bx = 0; bx < image.width; bx += 4) writeDxt1Block(out, image, bx, by);
        }
    } else {
        for (std::uint32_t y = 0; y < image.height; ++y) {
            for (std::uint32_t x = 0; x < image.width; ++x) {
                const std::uint8_t* p = image.at(x, y);
                // BGRA bytes read as a little-endian word match the masks above.
                out.u8(p[2]), out.u8(p[1]), out.u8(p[0]), out.u8(p[3]);
            }
        }
    }
    return out.take();
}

}  // namespace velk::forge

/*
 * Decodes TGA images into top-down RGBA bytes. readHeader parses and validates the fixed header.
 * decodeTga then takes the colour map and checks the input length against the pixel count. It
 * reads every pixel in file order through PixelSource, from raw or run-length packets, and finally
 * reorders rows and columns by the descriptor's origin bits. Any reader or validation error is
 * returned as a failure, never as a partial image.
 */
#include "engine/formats/tga_decoder.h"

#include <algorithm>
#include <array>
#include <format>

namespace velk {
namespace {

// Image type with the run-length bit 8 removed: file types 1 and 9 are colour-mapped, 2 and 10
// true colour, 3 and 11 grey.
enum class Kind { ColorMapped, TrueColor, Grey };

struct Header {
    Kind kind = Kind::TrueColor;
    bool runLength = false;
    std::uint16_t mapFirst = 0;
    std::uint16_t mapLength = 0;
    std::uint8_t mapDepth = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t depth = 0;
    std::uint8_t descriptor = 0;
};

using Pixel = std::array<std::uint8_t, 4>;

// Scales a 5-bit channel to 0..255 with rounding: 31 gives 255, 16 gives 132.
std::uint8_t expand5(unsigned v) { return static_cast<std::uint8_t>((v * 255 * 2 + 31) / 62); }

// Pixels of 15, 16, 24 or 32 bits, stored blue first.
Pixel colorPixel(const std::uint8_t* at, unsigned depth, bool alphaBit) {
    switch (depth) {
    case 15:
    case 16: {
        // Bits 10 to 14 hold red, 5 to 9 green, 0 to 4 blue.
        const unsigned v = loadU16(at);
        // The top bit is alpha only for 16-bit pixels with alpha declared; 15-bit pixels are
        // always opaque.
        const std::uint8_t alpha = depth == 16 && alphaBit ? ((v & 0x8000) ? 255 : 0) : 255;
        return {expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31), alpha};
    }
    case 24: return {at[2], at[1], at[0], 255};
    default: return {at[2], at[1], at[0], at[3]};
    }
}

// Rounds bits up to whole bytes: 15 and 16 take 2, 24 takes 3.
unsigned bytesPerPixel(unsigned depth) { return (depth + 7) / 8; }

Result<Header> readHeader(ByteReader& reader) {
    Header h;
    const std::uint8_t idLength = TRY(reader.u8());
    const std::uint8_t mapType = TRY(reader.u8());
    const std::uint8_t type = TRY(reader.u8());
    h.mapFirst = TRY(reader.u16());
    h.mapLength = TRY(reader.u16());
    h.mapDepth = TRY(reader.u8());
    TRY(reader.skip(4));  // x and y origin
    h.width = TRY(reader.u16());
    h.height = TRY(reader.u16());
    h.depth = TRY(reader.u8());
    h.descriptor = TRY(reader.u8());
    // The image ID follows the 18-byte fixed header and is skipped unread.
    TRY(reader.skip(idLength));

    switch (type & ~8u) {
    case 1: h.kind = Kind::ColorMapped; break;
    case 2: h.kind = Kind::TrueColor; break;
    case 3: h.kind = Kind::Grey; break;
    default: return fail(std::format("TGA: unsupported image type {}", type));
    }
    h.runLength = (type & 8) != 0;
    if (type > 11) return fail(std::format("TGA: unsupported image type {}", type));
    if (h.width == 0 || h.height == 0) return fail("TGA: invalid image size");
    // Map types above 1 are rejected, and a colour-mapped image must have a map.
    if (mapType > 1 || (h.kind == Kind::ColorMapped && mapType != 1)) return fail("TGA: invalid colour map");

    const auto colorDepth = [](unsigned d) { return d == 15 || d == 16 || d == 24 || d == 32; };
    // Colour-mapped pixels are 8- or 16-bit map indices; grey pixels are one grey byte, optionally
    // followed by an alpha byte; true-colour pixels use any of the four colour depths.
    const bool depthOk = h.kind == Kind::ColorMapped ? (h.depth == 8 || h.depth == 16)
                         : h.kind == Kind::Grey      ? (h.depth == 8 || h.depth == 16)
                                                     : colorDepth(h.depth);
    if (!depthOk) return fail(std::format("TGA: unsupported pixel depth {}", h.depth));
    if (mapType == 1 && !colorDepth(h.mapDepth)) return fail(std::format("TGA: unsupported colour map depth {}", h.mapDepth));
    return h;
}

// Turns one stored pixel per call into RGBA; it keeps a reference to the header, which must
// outlive it, and owns the decoded colour map.
class PixelSource {
public:
    PixelSource(const Header& header, std::vector<Pixel> colorMap)
        : header_(header), colorMap_(std::move(colorMap)), stride_(bytesPerPixel(header.depth)) {}

    Result<Pixel> read(ByteReader& reader) const {
        const Bytes raw = TRY(reader.take(stride_));
        switch (header_.kind) {
        case Kind::ColorMapped: {
            const unsigned index = stride_ == 1 ? raw[0] : loadU16(raw.data());
            // Indices count from mapFirst: with mapFirst 16 and 8 entries, 16 to 23 are valid. The
            // first test keeps the unsigned subtraction from wrapping, and an empty map fails on
            // the first pixel.
            if (index < header_.mapFirst || index - header_.mapFirst >= colorMap_.size()) {
                return fail(std::format("TGA: colour index {} outside the colour map", index));
            }
            return colorMap_[index - header_.mapFirst];
        }
        case Kind::Grey: return Pixel{raw[0], raw[0], raw[0], stride_ == 2 ? raw[1] : std::uint8_t{255}};
        // The low four descriptor bits count alpha bits; any nonzero count lets 16-bit pixels use
        // their top bit.
        default: return colorPixel(raw.data(), header_.depth, (header_.descriptor & 15) > 0);
        }
    }

    unsigned stride() const { return stride_; }

private:
    const Header& header_;
    std::vector<Pixel> colorMap_;
    unsigned stride_;
};

}  // namespace

Result<RgbaImage> decodeTga(Bytes bytes) {
    ByteReader reader(bytes, "TGA");
    const Header header = TRY(readHeader(reader));

    std::vector<Pixel> colorMap;
    // Map bytes are consumed whenever length and depth are set, so pixel data starts after them,
    // but only colour-mapped images decode them, always honouring the 16-bit alpha bit.
    if (header.mapLength > 0 && header.mapDepth > 0) {
        const unsigned entry = bytesPerPixel(header.mapDepth);
        const Bytes map = TRY(reader.take(std::uint64_t{header.mapLength} * entry));
        if (header.kind == Kind::ColorMapped) {
            colorMap.reserve(header.mapLength);
            for (std::size_t i = 0; i < header.mapLength; ++i) {
                colorMap.push_back(colorPixel(map.data() + i * entry, header.mapDepth, true));
            }
        }
    }
    const PixelSource source(header, std::move(colorMap));

    // Every pixel costs input bytes: a raw pixel its own size, a run at most
    // 128 pixels for one packet. Check that before allocating the image.
    const std::uint64_t count = std::uint64_t{header.width} * header.height;
    if (header.runLength) {
        // The minimum asked for is one packet byte plus one pixel per 128 pixels: 256 by 256 at 32
        // bits gives 512 packets of 5 bytes.
        TRY(reader.count((count + 127) / 128, 1 + source.stride()));
    } else {
        TRY(reader.count(count, source.stride()));
    }

    // Pixels in file order, then placed by the descriptor's corner.
    std::vector<Pixel> pixels;
    pixels.reserve(count);
    while (pixels.size() < count) {
        if (!header.runLength) {
            pixels.push_back(TRY(source.read(reader)));
            continue;
        }
        const std::uint8_t packet = TRY(reader.u8());
        // The low seven bits plus one give 1 to 128 pixels, cut to what the image still needs, so
        // a final packet never overfills it.
        const std::size_t run = std::min<std::uint64_t>((packet & 0x7F) + 1, count - pixels.size());
        // The high bit marks a repeat packet holding one pixel; otherwise run pixels follow one by
        // one.
        if (packet & 0x80) {
            const Pixel pixel = TRY(source.read(reader));
            pixels.insert(pixels.end(), run, pixel);
        } else {
            for (std::size_t i = 0; i < run; ++i) pixels.push_back(TRY(source.read(reader)));
        }
    }

    RgbaImage image;
    image.width = header.width;
    image.height = header.height;
    image.pixels.resize(count * 4);
    // Bit 0x20 puts the first row at the top and 0x10 the first column at the right; by default
    // the first row is the bottom one, so with height 4 row 0 lands at y 3.
    const bool topFirst = (header.descriptor & 0x20) != 0;
    const bool rightFirst = (header.descriptor & 0x10) != 0;
    for (std::size_t row = 0; row < header.height; ++row) {
        const std::size_t y = topFirst ? row : header.height - 1 - row;
        for (std::size_t column = 0; column < header.width; ++column) {
            const std::size_t x = rightFirst ? header.width - 1 - column : column;
            const Pixel& pixel = pixels[row * header.width + column];
            // Output is row-major from the top-left corner, four bytes per pixel.
            std::copy(pixel.begin(), pixel.end(), image.pixels.begin() + (y * header.width + x) * 4);
        }
    }
    return image;
}

}  // namespace velk

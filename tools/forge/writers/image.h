// An RGBA image in memory, rows top to bottom, and the encoders of the
// image formats the game ships.
#pragma once

#include <cstdint>
#include <vector>

namespace velk::forge {

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4

    Image(std::uint32_t w, std::uint32_t h) : width(w), height(h), rgba(std::size_t{w} * h * 4, 255) {}
    std::uint8_t* at(std::uint32_t x, std::uint32_t y) { return &rgba[(std::size_t{y} * width + x) * 4]; }
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const { return &rgba[(std::size_t{y} * width + x) * 4]; }
    // A copy at half the size (box filter), for mip levels.
    Image halved() const;
};

std::vector<std::uint8_t> encodePng(const Image& image);
// Baseline JPEG of the colour channels, or of the alpha channel as greyscale.
enum class JpegChannels { Color, AlphaAsGrey };
std::vector<std::uint8_t> encodeJpeg(const Image& image, JpegChannels channels, int quality = 90);
// PTX: JPEG levels from smallest to the full size, each with an alpha image when `withAlpha`.
std::vector<std::uint8_t> encodePtx(const Image& image, int levels, bool withAlpha);
// TGA true-colour 32-bit, run-length encoded, rows bottom to top.
std::vector<std::uint8_t> encodeTgaRle(const Image& image);
// DDS with one level: DXT1 blocks (opaque), or uncompressed 32-bit BGRA.
enum class DdsFormat { Dxt1, Uncompressed32 };
std::vector<std::uint8_t> encodeDds(const Image& image, DdsFormat format);

}  // namespace velk::forge

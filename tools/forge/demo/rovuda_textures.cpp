// The Rovuda's textures: metallic blue paint, tinted glass, tyre rubber
// with tread, polished rim metal, dark chassis metal, engine castings and
// the lamp flare.
#include <algorithm>
#include <cmath>

#include "tools/forge/demo/rovuda.h"
#include "tools/forge/writers/image.h"

namespace velk::forge {
namespace {

// Clamps to 0..255 before the cast, so out-of-range channel values saturate instead of wrapping,
// and fractions are truncated; 174.9 becomes 174.
std::uint8_t toByte(double value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0)); }

// Deterministic flecks, as metallic paint has.
double fleck(std::uint32_t x, std::uint32_t y) {
    // Multiplication binds tighter than XOR, so this is (x * A) ^ (y * B); the unsigned arithmetic
    // wraps modulo 2^32, so a given (x, y) gives the same value on every run.
    std::uint32_t h = x * 2246822519u ^ y * 3266489917u;
    h = (h ^ (h >> 15)) * 668265263u;
    // Keeps the low 16 bits and divides by 65535, giving a value from 0 to 1 inclusive.
    return double((h ^ (h >> 13)) & 0xFFFF) / 65535.0;
}

// Builds a width-by-height image row by row, calling colourAt once per pixel and copying its four
// bytes to image.at(x, y); each texture below is one call to this.
Image drawn(std::uint32_t width, std::uint32_t height, auto&& colourAt) {
    Image image(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::array<std::uint8_t, 4> c = colourAt(x, y);
            std::copy(c.begin(), c.end(), image.at(x, y));
        }
    }
    return image;
}

Image paint() {
    return drawn(128, 128, [](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
        // The sine makes bands across rows between 0.70 and 1.00, and the fleck adds up to 0.06,
        // so shade stays within 0.70..1.06; the brightest blue is 165 × 1.06 ≈ 174, under the
        // clamp.
        const double shade = 0.85 + 0.15 * std::sin(y / 20.0) + 0.06 * fleck(x, y);
        return {toByte(30 * shade), toByte(80 * shade), toByte(165 * shade), 255};
    });
}

Image glass() {
    return drawn(64, 64, [](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
        // Diagonal glare lines: 5 of every 56 steps of x + 2y are bright, and alpha 170 leaves the
        // glass partly see-through.
        const bool glare = (x + 2 * y) % 56 < 5;
        return {toByte(glare ? 220 : 40), toByte(glare ? 228 : 55), toByte(glare ? 235 : 70), 170};
    });
}

Image rubber() {
    return drawn(64, 64, [](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
        // 6-pixel blocks form diagonal stripes, with every third stripe a dark groove.
        const bool groove = (x / 6 + y / 6) % 3 == 0;
        const std::uint8_t v = groove ? 14 : 30;
        return {v, v, v, 255};
    });
}

Image rimMetal() {
    return drawn(64, 64, [](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
        const double dx = x - 31.5, dy = y - 31.5;
        const double angle = std::atan2(dy, dx), r = std::sqrt(dx * dx + dy * dy);
        // The centre lies between pixels at 31.5. Adding 7 lifts atan2's -π..π above zero so fmod
        // stays positive, giving 6 spokes 0.4 rad wide in sectors of about 1.047 rad. A bright hub
        // (r < 8) and outer ring (r > 27) are added.
        const bool spoke = std::fmod(angle + 7, 2 * 3.14159265 / 6) < 0.4 || r < 8 || r > 27;
        const std::uint8_t v = spoke ? 210 : 70;
        return {v, v, toByte(v + 8), 255};
    });
}

Image darkMetal() {
    return drawn(32, 32, [](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
        // Grey from 45 to 65, with blue lifted by 4.
        const std::uint8_t v = toByte(45 + 20 * fleck(x, y));
        return {v, v, toByte(v + 4), 255};
    });
}

Image casting() {
    return drawn(32, 32, [](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
        // Lighter grey from 140 to 180, with blue lowered by 6 for a warm tone; its lowest value
        // is 134, so it never goes below zero.
        const std::uint8_t v = toByte(140 + 40 * fleck(x, y));
        return {v, v, toByte(v - 6), 255};
    });
}

Image flare() {
    return drawn(32, 32, [](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
        // Distances are scaled so that 16 pixels is 1, and squaring the glow makes alpha fall
        // quickly. At pixel (15, 15) the distance is about 0.044, the glow 0.956 and the alpha
        // 232; the corners get 0.
        const double dx = (x - 15.5) / 16, dy = (y - 15.5) / 16;
        const double glow = std::max(0.0, 1 - std::sqrt(dx * dx + dy * dy));
        return {255, 255, 255, toByte(255 * glow * glow)};
    });
}

}  // namespace

// Each image is drawn, encoded as PNG and placed under kRovudaFolder's textures folder, one file
// per texture.
std::vector<ForgedFile> rovudaTextures() {
    const std::string folder = std::string(kRovudaFolder) + "/textures/";
    return {
        {folder + "paint.png", encodePng(paint())},
        {folder + "glass.png", encodePng(glass())},
        {folder + "rubber.png", encodePng(rubber())},
        {folder + "rim.png", encodePng(rimMetal())},
        {folder + "dark_metal.png", encodePng(darkMetal())},
        {folder + "casting.png", encodePng(casting())},
        {folder + "flare.png", encodePng(flare())},
    };
}

}  // namespace velk::forge

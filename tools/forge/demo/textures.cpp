// The demo's textures, drawn procedurally, in every container the game uses.
#include <algorithm>
#include <cmath>

#include "tools/forge/demo/demo_game.h"
#include "tools/forge/writers/image.h"

namespace velk::forge {
namespace {

// Writes every pixel of an image that is already sized, in row order, using the image's own width
// and height; colourAt returns the four bytes that are copied to image.at(x, y).
void fill(Image& image, auto&& colourAt) {
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::array<std::uint8_t, 4> c = colourAt(x, y);
            std::copy(c.begin(), c.end(), image.at(x, y));
        }
    }
}

// Saturates to 0..255 and truncates fractions before the cast.
std::uint8_t clampByte(double value) { return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

// Deterministic grain, so that surfaces do not look flat.
double grain(std::uint32_t x, std::uint32_t y) {
    // A coordinate hash used for grass and asphalt. All 32 bits divided by 2^32 − 1 give a value
    // from 0 to 1 inclusive, and each (x, y) gets the same value on every run.
    std::uint32_t h = x * 374761393u + y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double(h ^ (h >> 16)) / 4294967295.0;
}

Image carPaint() {
    // Deep red with two racing stripes in the upper half and a glossy gradient.
    Image image(256, 256);
    fill(image, [](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
        // The strict bounds make each stripe 19 pixels wide (x 97..115 and 141..159), and stripes
        // appear only in rows 0..127.
        const bool stripe = y < 128 && ((x > 96 && x < 116) || (x > 140 && x < 160));
        // The shade varies by row between 0.6 and 1.0.
        const double shade = 0.8 + 0.2 * std::cos(y / 40.0);
        if (stripe) return {clampByte(235 * shade), clampByte(225 * shade), clampByte(210 * shade), 255};
        return {clampByte(190 * shade), clampByte(25 * shade), clampByte(20 * shade), 255};
    });
    return image;
}

Image glass() {
    Image image(64, 64);
    fill(image, [](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
        // 6 of every 48 diagonals of x + y are glare, and alpha is 150 everywhere.
        const bool glare = (x + y) % 48 < 6;
        return {clampByte(glare ? 230 : 60), clampByte(glare ? 235 : 80), clampByte(glare ? 240 : 100), 150};
    });
    return image;
}

Image rim() {
    Image image(128, 128);
    fill(image, [](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
        const double dx = x - 63.5, dy = y - 63.5;
        const double r = std::sqrt(dx * dx + dy * dy), angle = std::atan2(dy, dx);
        // Adding 7 keeps fmod's argument positive, since atan2 is at least -π. Each of the 5
        // sectors of about 1.257 rad then gets a 0.35 rad spoke, cut off at radius 58.
        const bool spoke = r < 58 && std::fmod(angle + 7, 2 * 3.14159265 / 5) < 0.35;
        // A bright hub inside radius 14 and a lip ring from 52 to 62, both at 205 against a
        // background of 45.
        const bool hub = r < 14, lip = r > 52 && r < 62;
        const std::uint8_t v = spoke || hub || lip ? 205 : 45;
        return {v, v, clampByte(v + 10), 255};
    });
    return image;
}

Image tyre() {
    Image image(64, 64);
    fill(image, [](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
        // Tread blocks are 4 rows tall, and their pattern flips every 16 columns. They appear only
        // in columns 9 to 55, so the sides stay plain.
        const bool tread = (y / 4 + x / 16) % 2 == 0 && x > 8 && x < 56;
        const std::uint8_t v = tread ? 40 : 24;
        return {v, v, v, 255};
    });
    return image;
}

Image grass() {
    Image image(128, 128);
    fill(image, [](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
        const double n = grain(x, y);
        // One grain value tints all three channels, so each pixel stays a shade of the same green.
        return {clampByte(60 + 30 * n), clampByte(110 + 50 * n), clampByte(40 + 20 * n), 255};
    });
    return image;
}

Image road() {
    // Asphalt with a dashed centre line and solid edge lines; the markings are
    // also the alpha image, as decals are.
    Image image(256, 256);
    fill(image, [](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
        // The edge lines cover x 0..7 and 248..255. The centre dash covers x 124..132 in rows
        // whose 32-row block index is even, so rows 0..31 are drawn and rows 32..63 are a gap.
        const bool edge = x < 8 || x > 247;
        const bool centre = x > 123 && x < 133 && (y / 32) % 2 == 0;
        if (edge || centre) return {235, 232, 220, 255};
        const double n = grain(x, y);
        // Asphalt has alpha 200 and the markings 255, so the alpha channel separates the markings.
        return {clampByte(70 + 30 * n), clampByte(70 + 30 * n), clampByte(75 + 30 * n), 200};
    });
    return image;
}

Image menuBackground() {
    Image image(512, 256);
    fill(image, [](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
        const double t = y / 255.0;
        // Rows below a wavy line around row 170 (±30) form the dark skyline. Above that line the
        // sky brightens toward the bottom, with red rising as the square of t.
        const bool skyline = y > 170 + 30 * std::sin(x / 23.0) * std::cos(x / 7.0);
        if (skyline) return {12, 14, 28, 255};
        return {clampByte(20 + 200 * t * t), clampByte(18 + 80 * t), clampByte(60 + 40 * t), 255};
    });
    return image;
}

Image menuLogo() {
    // An amber chevron on transparency.
    Image image(128, 64);
    fill(image, [](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
        const int dx = std::abs(int(x) - 64);
        // Integer halving of dx sets the slope, so at the centre column (dx 0) rows 5..23 are
        // filled. Pixels outside the chevron keep the amber colour but get alpha 0.
        const bool chevron = int(y) > dx / 2 + 4 && int(y) < dx / 2 + 24 && dx < 60;
        return {232, 163, 23, std::uint8_t(chevron ? 255 : 0)};
    });
    return image;
}

// A menu button: a rounded bar with a bright rim, its body in `rgb` with
// `bodyAlpha` (the race button's body is half transparent, so the menu's
// background shows through it).
Image menuButton(std::array<std::uint8_t, 3> rgb, std::uint8_t bodyAlpha = 230) {
    Image image(128, 32);
    fill(image, [rgb, bodyAlpha](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
        // dx and dy measure how far a pixel lies into the 6-pixel corner zones, which rounds the
        // corners with radius 6. Pixel (0, 0) has dx = dy = 6 and a squared distance of 72 > 36,
        // so it is transparent. Squared distances above 25 and up to 36 form the rounded part of
        // the rim.
        const int dx = std::max(0, std::max(6 - int(x), int(x) - 121));
        const int dy = std::max(0, std::max(6 - int(y), int(y) - 25));
        if (dx * dx + dy * dy > 36) return {0, 0, 0, 0};
        const bool rim = x < 2 || x > 125 || y < 2 || y > 29 || dx * dx + dy * dy > 25;
        // The body darkens from 1.0 at the top to about 0.52 at row 31.
        const double shade = 1.0 - y / 64.0;
        if (rim) return {240, 200, 120, 255};
        return {clampByte(rgb[0] * shade), clampByte(rgb[1] * shade), clampByte(rgb[2] * shade), bodyAlpha};
    });
    return image;
}

Image pointer() {
    // An arrow pointing up and left.
    Image image(32, 32);
    fill(image, [](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
        // A pixel is inside when it is on or below the diagonal x = y, left of the slanted line x
        // + y/2 = 24, and above row 28. The border is column 0, the diagonal, and the last two
        // steps before the slant.
        const bool inside = x <= y && x + y / 2 < 24 && y < 28;
        const bool edge = inside && (x == 0 || x == y || x + y / 2 >= 22);
        if (!inside) return {0, 0, 0, 0};
        return edge ? std::array<std::uint8_t, 4>{20, 20, 20, 255} : std::array<std::uint8_t, 4>{250, 250, 250, 255};
    });
    return image;
}

Image lampFlare() {
    // A soft round glow: white colour, falling alpha.
    Image image(64, 64);
    fill(image, [](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
        // The same squared falloff as above, applied to a radius-32 glow centred between pixels;
        // the corners are fully transparent.
        const double dx = (x - 31.5) / 32, dy = (y - 31.5) / 32;
        const double glow = std::max(0.0, 1 - std::sqrt(dx * dx + dy * dy));
        return {255, 255, 255, clampByte(255 * glow * glow)};
    });
    return image;
}

Image checker() {
    Image image(64, 64);
    fill(image, [](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
        // 8-pixel squares alternate between 200 and 90.
        const std::uint8_t v = ((x / 8 + y / 8) % 2) ? 200 : 90;
        return {v, v, v, 255};
    });
    return image;
}

}  // namespace

// Each texture is written with the encoder matching its extension: PTX, PNG, RLE TGA, or DXT1 or
// uncompressed DDS. The race button's body alpha is 128, while the other buttons keep 230. The
// .tex lists are CR LF text that mix backslash and slash separators, leading spaces, a blank line
// and a lower-case folder name.
std::vector<ForgedFile> demoTextures() {
    return {
        {"cars/racers/Vespera/textures/body.ptx", encodePtx(carPaint(), 3, false)},
        {"cars/racers/Vespera/textures/glass.png", encodePng(glass())},
        {"parts/wheels/textures/rim.tga", encodeTgaRle(rim())},
        {"parts/wheels/textures/tyre.dds", encodeDds(tyre(), DdsFormat::Dxt1)},
        {"maps/Harbor/textures/grass.dds", encodeDds(grass(), DdsFormat::Uncompressed32)},
        {"maps/Harbor/textures/road.ptx", encodePtx(road(), 2, true)},
        {"cars/racers/Vespera/textures/flare.ptx", encodePtx(lampFlare(), 1, true)},
        {"system/textures/checker.png", encodePng(checker())},
        {"frontend/menu/background.png", encodePng(menuBackground())},
        {"frontend/menu/logo.ptx", encodePtx(menuLogo(), 1, true)},
        {"frontend/menu/button_race.ptx", encodePtx(menuButton({170, 40, 30}, 128), 1, true)},
        {"frontend/menu/button_options.dds", encodeDds(menuButton({30, 70, 150}), DdsFormat::Dxt1)},
        {"frontend/menu/button_back.dds", encodeDds(menuButton({60, 60, 70}), DdsFormat::Dxt1)},
        {"frontend/menu/button_garage.dds", encodeDds(menuButton({40, 120, 60}), DdsFormat::Uncompressed32)},
        {"frontend/menu/pointer.ptx", encodePtx(pointer(), 1, true)},
        // Texture lists of meshes opened on their own: relative lines and game paths both occur.
        textFile("cars/racers/Vespera/body.tex", "textures\\body.ptx\r\ntextures/glass.png\r\n"),
        textFile("parts/wheels/sport_wheel.tex", "parts/wheels/textures/rim.tga\r\nparts/wheels/textures/tyre.dds\r\n"),
        textFile("maps/Harbor/ground.tex", "  textures/grass.dds\r\n\r\nmaps/harbor/textures/road.ptx\r\n"),
    };
}

}  // namespace velk::forge

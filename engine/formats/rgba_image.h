// A decoded image: 8-bit RGBA, rows from the top of the image down, which is
// the order the game's texture coordinates address them in.
#pragma once

#include <cstdint>
#include <vector>

namespace velk {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

}  // namespace velk

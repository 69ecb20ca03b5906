/*
 * Makes the next mip level by averaging each 2×2 block per channel, alpha included; a size of 1
 * stays 1, the clamp then reading its single row or column twice, so a 5×3 image becomes 2×1.
 */
#include "tools/forge/writers/image.h"

#include <algorithm>

namespace velk::forge {

Image Image::halved() const {
    Image half(std::max(1u, width / 2), std::max(1u, height / 2));
    for (std::uint32_t y = 0; y < half.height; ++y) {
        for (std::uint32_t x = 0; x < half.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                const std::uint32_t x0 = std::min(width - 1, x * 2), x1 = std::min(width - 1, x * 2 + 1);
                const std::uint32_t y0 = std::min(height - 1, y * 2), y1 = std::min(height - 1, y * 2 + 1);
                const int sum = at(x0, y0)[c] + at(x1, y0)[c] + at(x0, y1)[c] + at(x1, y1)[c];
                // Adding 2 rounds to nearest: 10, 11, 11 and 11 sum to 43 and give 11.
                half.at(x, y)[c] = static_cast<std::uint8_t>((sum + 2) / 4);
            }
        }
    }
    return half;
}

}  // namespace velk::forge

// A small PNG writer for the images the core decodes itself (DDS and TGA
// textures) and hands the page to show. The pixels go into stored (not
// compressed) deflate blocks: the page only decodes them once per image, so
// size matters less than a writer small enough to trust.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/formats/rgba_image.h"

namespace velk::ui {

// CRC-32 (ISO 3309, as PNG chunks use it) and Adler-32 (zlib), by table.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);
std::uint32_t adler32(std::span<const std::uint8_t> bytes, std::uint32_t adler = 1);

// An 8-bit RGBA PNG of the image (no filter, stored deflate blocks).
std::vector<std::uint8_t> encodePng(const RgbaImage& image);

}  // namespace velk::ui

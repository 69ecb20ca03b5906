// DDS textures decoded to RGBA: DXT1, DXT3 and DXT5 block compression and
// uncompressed 32-bit pixels. Only the first mip level is decoded; the GPU
// builds the smaller levels itself. Cube maps are not used by the game.
#pragma once

#include "engine/base/byte_reader.h"
#include "engine/base/result.h"
#include "engine/formats/rgba_image.h"

namespace velk {

Result<RgbaImage> decodeDdsRgba(Bytes bytes);

}  // namespace velk

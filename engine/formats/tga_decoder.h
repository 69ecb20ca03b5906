// TGA textures decoded to RGBA: colour-mapped, true-colour and greyscale
// images, raw or run-length encoded, in any of the four corner orders.
#pragma once

#include "engine/base/byte_reader.h"
#include "engine/base/result.h"
#include "engine/formats/rgba_image.h"

namespace velk {

Result<RgbaImage> decodeTga(Bytes bytes);

}  // namespace velk

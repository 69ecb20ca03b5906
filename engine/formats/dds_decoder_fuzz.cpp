// libFuzzer target: any bytes either decode as a DDS image of the size its
// header gives or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/formats/dds_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto image = velk::decodeDdsRgba(velk::Bytes(data, size));
    if (image && image->pixels.size() != std::size_t{image->width} * image->height * 4) std::abort();
    return 0;
}

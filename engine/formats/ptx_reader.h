// PTX textures: the game's container of JPEG images, one colour JPEG per mip
// level and optionally a greyscale JPEG whose red channel is the alpha. The
// core finds and checks the JPEG byte ranges; the web view's image decoder
// decodes them and the sizes come back here to be compared.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/base/byte_reader.h"
#include "engine/base/result.h"

namespace velk {

// A byte range inside the PTX file.
struct PtxSpan {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

struct PtxLevel {
    PtxSpan color;
    std::optional<PtxSpan> alpha;
};

struct PtxImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<PtxLevel> levels;  // in file order; the last one is the full-size image

    const PtxLevel& fullLevel() const { return levels.back(); }
};

Result<PtxImage> parsePtx(Bytes bytes);

// The decoded full-size level must have exactly the header's size, for the
// colour image and for the alpha image when there is one.
struct DecodedSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
Result<void> checkPtxDecodedSize(const PtxImage& image, DecodedSize color, std::optional<DecodedSize> alpha);

// Lamp flares read only the first level of a PTX file, from fixed offsets.
struct LampFlarePtx {
    PtxSpan color;
    PtxSpan alpha;
};
Result<LampFlarePtx> parseLampFlarePtx(Bytes bytes, std::string_view path);

// The side of the square flare image: at most 128 and no larger than either
// decoded image.
std::uint32_t lampFlareSide(DecodedSize color, DecodedSize alpha);

}  // namespace velk

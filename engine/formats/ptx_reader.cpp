/*
 * Finds the JPEG byte ranges of a PTX file without decoding them. parsePtx reads a 16-byte file
 * header, then for each mip level a 20-byte level header, the colour JPEG and an optional alpha
 * JPEG, and records each JPEG as an offset and size into the original bytes. checkPtxDecodedSize
 * runs later, once the decoder reports the image sizes. The lamp flare path reads the first
 * level's two sizes from fixed offsets instead.
 */
#include "engine/formats/ptx_reader.h"

#include <algorithm>
#include <format>

namespace velk {
namespace {

constexpr std::uint32_t kMaxLevels = 32;
constexpr std::uint32_t kMaxSide = 16384;

// Takes the next size bytes and accepts them only if they start with the JPEG start-of-image
// marker FF D8. The offset is read before take, so the span points at the payload's first byte.
Result<PtxSpan> readJpeg(ByteReader& reader, std::uint32_t size) {
    const std::uint64_t offset = reader.offset();
    const Bytes jpeg = TRY(reader.take(size));
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return fail("PTX: invalid JPEG payload");
    return PtxSpan{static_cast<std::uint32_t>(offset), size};
}


}  // namespace

Result<PtxImage> parsePtx(Bytes bytes) {
    ByteReader reader(bytes, "PTX");
    if (TRY(reader.u32()) != 0) return fail("PTX: invalid header");
    const std::uint32_t levelCount = TRY(reader.u32());
    PtxImage image;
    image.width = TRY(reader.u32());
    image.height = TRY(reader.u32());
    const auto inRange = [](std::uint32_t side) { return side >= 1 && side <= kMaxSide; };
    if (levelCount < 1 || levelCount > kMaxLevels || !inRange(image.width) || !inRange(image.height)) {
        return fail("PTX: invalid mip count or dimensions");
    }
    image.levels.reserve(levelCount);
    for (std::uint32_t i = 0; i < levelCount; ++i) {
        const std::uint32_t payloadSize = TRY(reader.u32());
        const std::uint32_t colorSize = TRY(reader.u32());
        const std::uint32_t alphaSize = TRY(reader.u32());
        const std::uint32_t reserved = TRY(reader.u32());
        TRY(reader.skip(4));
        // The sum is taken in 64 bits so two large sizes cannot wrap around to match the payload
        // word. A colour size of 20 and an alpha size of 6 need a payload of exactly 26.
        if (reserved != 0 || colorSize == 0 || std::uint64_t{payloadSize} != std::uint64_t{colorSize} + alphaSize) {
            return fail("PTX: invalid mip header");
        }
        PtxLevel level;
        level.color = TRY(readJpeg(reader, colorSize));
        if (alphaSize > 0) level.alpha = TRY(readJpeg(reader, alphaSize));
        image.levels.push_back(level);
    }
    return image;
}

Result<void> checkPtxDecodedSize(const PtxImage& image, DecodedSize color, std::optional<DecodedSize> alpha) {
    const auto matches = [&](DecodedSize size) { return size.width == image.width && size.height == image.height; };
    if (!matches(color) || (alpha && !matches(*alpha))) return fail("PTX: JPEG dimensions do not match");
    return {};
}

Result<LampFlarePtx> parseLampFlarePtx(Bytes bytes, std::string_view path) {
    const auto invalid = [&] { return fail(std::format("Invalid lamp flare PTX: {}", path)); };
    // 36 is the 16-byte file header plus the 20-byte first level header. That level header's
    // second and third words hold the colour and alpha sizes, at 20 and 24.
    constexpr std::uint64_t kDataStart = 36;
    if (bytes.size() < kDataStart) return invalid();
    const std::uint32_t colorSize = loadU32(bytes.data() + 20);
    const std::uint32_t alphaSize = loadU32(bytes.data() + 24);
    // kDataStart is 64-bit, so the sum cannot wrap. With sizes 7 and 5 the file needs at least 48
    // bytes.
    if (colorSize == 0 || alphaSize == 0 || kDataStart + colorSize + alphaSize > bytes.size()) return invalid();
    return LampFlarePtx{{static_cast<std::uint32_t>(kDataStart), colorSize},
                        {static_cast<std::uint32_t>(kDataStart + colorSize), alphaSize}};
}

std::uint32_t lampFlareSide(DecodedSize color, DecodedSize alpha) {
    return std::min({128u, color.width, color.height, alpha.width, alpha.height});
}

}  // namespace velk

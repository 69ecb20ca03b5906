// libFuzzer target: PTX headers and lamp flare headers parse or fail cleanly,
// and every range they give lies inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/formats/ptx_reader.h"

namespace {

void checkInside(velk::PtxSpan span, std::size_t size) {
    if (std::uint64_t{span.offset} + span.size > size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const velk::Bytes bytes(data, size);
    if (const auto image = velk::parsePtx(bytes)) {
        for (const auto& level : image->levels) {
            checkInside(level.color, size);
            if (level.alpha) checkInside(*level.alpha, size);
        }
    }
    if (const auto flare = velk::parseLampFlarePtx(bytes, "flare.ptx")) {
        checkInside(flare->color, size);
        checkInside(flare->alpha, size);
    }
    return 0;
}

// libFuzzer target: any bytes either parse as an SCX model or fail cleanly.
#include <cstddef>
#include <cstdint>

#include "engine/formats/scx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto model = velk::parseScx(velk::Bytes(data, size));
    if (!model) return 0;
    for (const auto& mesh : model->meshes) {
        (void)velk::scxPaintMasked(model->version, mesh);
        (void)velk::scxAlphaTestThreshold(model->version, mesh);
    }
    return 0;
}

// libFuzzer target: any bytes as CFG text and as an ICFG payload, and every
// derived query over what parses.
#include <cstddef>
#include <cstdint>

#include "engine/vehicle/part_config.h"

namespace {
void exercise(const velk::vehicle::PartConfig& config) {
    (void)velk::vehicle::extraRenderIndices(config);
    for (const auto& slot : config.slots) (void)velk::vehicle::slotFrame(config, slot);
    for (const auto& render : config.renders) {
        if (render.pose) (void)velk::vehicle::meshMatrix(*render.pose);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const velk::Bytes bytes(data, size);
    if (auto config = velk::vehicle::parseCfgBytes(bytes)) exercise(*config);
    if (auto config = velk::vehicle::parseIcfgPayload(bytes)) exercise(*config);
    (void)velk::vehicle::parseNativeProperty(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

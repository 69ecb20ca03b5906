// libFuzzer target: any bytes as CFG text and as an ICFG payload (with every
// derived query over what parses), as a native property and as a part's Java source.
#include <cstddef>
#include <cstdint>

#include "engine/vehicle/drivetrain_profile.h"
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
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)velk::vehicle::parseNativeProperty(text);
    // Part sources are text too: the profile reader scans them without running them.
    (void)velk::vehicle::readMechanicalProfile(text, "fuzz.java", "parts/engines/fuzz.cfg");
    return 0;
}

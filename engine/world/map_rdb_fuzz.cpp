// Placement files and ground chunks come from game installations: whatever
// their bytes, reading them must end without a fault.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/world/map_rdb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::uint16_t slots[] = {1, 2};
    (void)velk::world::parsePlacementFile(bytes, slots);
    (void)velk::world::parseGroundRsd(bytes);
    return 0;
}

// Packed ground trees come from pack files: any bytes, any offsets. The
// first eight bytes choose the root node's range.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/base/byte_reader.h"
#include "engine/world/map_packed_ground.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    const std::uint32_t offset = velk::loadU32(data) % static_cast<std::uint32_t>(size);
    const std::uint32_t length = velk::loadU32(data + 4);
    const std::span<const std::uint8_t> pack(data, size);
    (void)velk::world::decodePackedGround(pack, offset, length, {velk::ScxMesh{}});
    return 0;
}

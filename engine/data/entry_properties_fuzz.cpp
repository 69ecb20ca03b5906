// libFuzzer target: any bytes as entry property text, FILE blocks and
// resource references.
#include <cstddef>
#include <cstdint>

#include "engine/data/entry_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const velk::Bytes bytes(data, size);
    const auto properties = velk::parseEntryProperties(bytes);
    for (const auto& property : properties.all()) (void)velk::parseResourceReference(property.value);
    for (const auto& block : velk::parseFileBlocks(bytes)) (void)block.properties.first("sourcefile");
    return 0;
}

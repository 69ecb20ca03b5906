// libFuzzer target: any bytes as an RPAK pack, and every entry's payload as
// property text.
#include <cstddef>
#include <cstdint>

#include "engine/data/data_json.h"
#include "engine/data/entry_properties.h"
#include "engine/data/rpak_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto pack = velk::parseRpak(velk::Bytes(data, size));
    if (!pack) return 0;
    for (const auto& entry : pack->entries) (void)velk::parseEntryProperties(entry.data);
    (void)velk::rpakJson(*pack);
    return 0;
}

// libFuzzer target: any bytes as an SDAT container, re-encoded, and its
// payload as a vehicle save header.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>

#include "engine/data/sdat.h"
#include "engine/data/vehicle_save.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const velk::Bytes bytes(data, size);
    (void)velk::parseVehicleSaveHeader(bytes);
    const auto container = velk::parseSdat(bytes);
    if (!container) return 0;
    (void)velk::parseVehicleSaveHeader(container->payload);
    // What parses must encode back to the same bytes (or fail to encode, for
    // strings the legacy encoding cannot hold).
    const auto encoded = velk::encodeSdat(*container);
    if (encoded && (encoded->size() != size || !std::equal(encoded->begin(), encoded->end(), data))) std::abort();
    return 0;
}

/*
 * Parses the fixed-order header of a saved vehicle payload, rejecting a wrong magic or any version
 * other than kVersion. It also turns a saved 32-bit resource reference into a pack path and id
 * through the container's remount table.
 */
#include "engine/data/vehicle_save.h"

#include <format>

#include "engine/data/legacy_text.h"

namespace velk {

Result<VehicleSaveHeader> parseVehicleSaveHeader(Bytes payload) {
    ByteReader reader(payload, "Vehicle save");
    constexpr std::string_view kMissingNul = "SDAT string missing NUL";
    // The size test runs first, so a payload under four bytes reports "Not a Vehicle save" rather
    // than a reader bounds error.
    if (payload.size() < 4 || TRY(reader.u32()) != VehicleSaveHeader::kMagic) return fail("Not a Vehicle save");
    VehicleSaveHeader header;
    header.version = TRY(reader.u32());
    if (header.version != VehicleSaveHeader::kVersion) {
        return fail(std::format("Unsupported Vehicle save version {}", header.version));
    }
    header.name = TRY(readLegacyString(reader, kMissingNul));
    header.chassis = TRY(reader.u32());
    header.partVersion = TRY(reader.u32());
    header.textureId = TRY(reader.u32());
    header.meshId = TRY(reader.u32());
    header.wear = TRY(reader.f32());
    header.tear = TRY(reader.f32());
    // Below part version 3 the two adjusted strings are not stored and stay empty optionals.
    if (header.partVersion >= 3) {
        header.adjustedPosition = TRY(readLegacyString(reader, kMissingNul));
        header.adjustedRotation = TRY(readLegacyString(reader, kMissingNul));
    }
    return header;
}

Result<ResourceLocation> savedResourceLocation(const SdatContainer& container, std::uint32_t value) {
    // The high 16 bits pick the pack and the low 16 bits are the id: 0x00020005 is ordinal 2, id
    // 5.
    const std::uint32_t ordinal = value >> 16;
    const SdatRemountPack* pack = ordinal == SdatContainer::kEmbeddedHigh ? nullptr : container.remountPack(ordinal);
    if (!pack) return fail(std::format("Saved resource 0x{:x} references an unsaved/dynamic or missing pack", value));
    return ResourceLocation{pack->path, value & 0xFFFF};
}

}  // namespace velk

// The header of a saved car (the payload of its SDAT file), as the workbench
// shows it: u32 magic 0x88664422, u32 version 5, legacy string name, u32
// saved resource reference of the chassis, u32 part version, u32 texture id,
// u32 mesh id, f32 wear, f32 tear, and from part version 3 on two legacy
// strings, the adjusted position and rotation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/data/resource_store.h"
#include "engine/data/sdat.h"

namespace velk {

struct VehicleSaveHeader {
    static constexpr std::uint32_t kMagic = 0x88664422;
    static constexpr std::uint32_t kVersion = 5;

    std::uint32_t version = kVersion;
    std::optional<std::string> name;
    std::uint32_t chassis = 0;  // a saved resource reference
    std::uint32_t partVersion = 0;
    std::uint32_t textureId = 0;
    std::uint32_t meshId = 0;
    float wear = 0;
    float tear = 0;
    std::optional<std::string> adjustedPosition;
    std::optional<std::string> adjustedRotation;
};

Result<VehicleSaveHeader> parseVehicleSaveHeader(Bytes payload);

// The (pack path, id) a saved reference names through the container's
// remount table; an embedded reference or an unknown pack ordinal fails with
// "Saved resource 0x{value} references an unsaved/dynamic or missing pack".
Result<ResourceLocation> savedResourceLocation(const SdatContainer& container, std::uint32_t value);

}  // namespace velk

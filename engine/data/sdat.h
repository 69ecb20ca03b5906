// SDAT, the container of every file the game's scripts write: the bytes the
// script wrote (the payload) followed by a trailer that makes the resource
// references inside the payload portable.
//
//   0 "SDAT"   4 u16 version 256   6 u8 type (1 or 2)   7 u8 flags   8 payload (P bytes)
//   type 2 trailer: u32 unsaved count, {u32 ordinal, u32 kind, u32 length, bytes}…,
//                   u32 remount count, {u32 pack ordinal, legacy string path}…,
//                   u32 T (the trailer's length without this word)
//   type 1 trailer: {u32 pack ordinal, legacy string path}…, u32 T, u32 remount count
//
// A saved resource reference inside the payload is 0 (none), or a pack
// ordinal in the high 16 bits and the id inside that pack in the low 16
// bits; a high half of 0xFFFF marks an embedded resource whose low half is
// its ordinal in the unsaved list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/byte_reader.h"

namespace velk {

struct SdatRemountPack {
    std::uint32_t ordinal = 0;  // 1…65534
    std::string path;

    friend bool operator==(const SdatRemountPack&, const SdatRemountPack&) = default;
};

struct SdatUnsavedResource {
    std::uint32_t ordinal = 0;
    std::uint32_t kind = 0;  // only kind 7 (a texture) may carry bytes
    std::vector<std::uint8_t> bytes;

    friend bool operator==(const SdatUnsavedResource&, const SdatUnsavedResource&) = default;
};

struct SdatContainer {
    static constexpr std::uint32_t kEmbeddedHigh = 0xFFFF;
    static constexpr std::uint32_t kOrdinalLimit = 65535;  // ordinals stay below it
    static constexpr std::uint32_t kTextureKind = 7;

    std::uint8_t type = 2;
    std::uint8_t flags = 0;  // carried, not interpreted
    std::vector<std::uint8_t> payload;
    std::vector<SdatRemountPack> remountPacks;  // in file order
    std::vector<SdatUnsavedResource> unsaved;   // type 2 only

    const SdatRemountPack* remountPack(std::uint32_t ordinal) const;
};

Result<SdatContainer> parseSdat(Bytes bytes);
// Type 2 with its full trailer, or type 1 with remount packs only.
Result<std::vector<std::uint8_t>> encodeSdat(const SdatContainer& container);

// Whether bytes start with the container's magic; files that do not are
// read by the scripts as raw bytes.
bool looksLikeSdat(Bytes bytes);

}  // namespace velk

/*
 * Reads and writes SDAT containers. parseSdat checks the magic, version 256 and type, then hands
 * the whole buffer to that type's trailer parser. The trailer parser locates the trailer from the
 * words at the end of the buffer and copies everything between the 8-byte header and the trailer
 * as the payload. It then reads records only inside the trailer's span, so counts and lengths
 * cannot reach into the payload. encodeSdat writes the same layout in one pass, measuring the
 * trailer from where the payload ends. Both types validate remount packs through readRemountPacks.
 */
#include "engine/data/sdat.h"

#include <format>
#include <set>

#include "engine/data/legacy_text.h"

namespace velk {
namespace {

constexpr std::uint64_t kHeaderSize = 8;
// This is encoded as the little-endian bytes 0 and 1.
constexpr std::uint16_t kVersion = 256;
constexpr std::string_view kMissingNul = "SDAT string missing NUL";

// Rejects a null path, ordinal 0, ordinals of 65535 or more, and any repeated ordinal, all with
// one message. A string missing its NUL fails with kMissingNul instead. Callers check count with
// reader.count first.
Result<std::vector<SdatRemountPack>> readRemountPacks(ByteReader& reader, std::uint64_t count) {
    std::vector<SdatRemountPack> packs;
    packs.reserve(count);
    std::set<std::uint32_t> ordinals;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t ordinal = TRY(reader.u32());
        const auto path = TRY(readLegacyString(reader, kMissingNul));
        if (!path || ordinal == 0 || ordinal >= SdatContainer::kOrdinalLimit || !ordinals.insert(ordinal).second) {
            return fail("Invalid SDAT remount pack");
        }
        packs.push_back({ordinal, *path});
    }
    return packs;
}

// Type 2: the trailer runs from the end of the payload to the last word.
Result<void> parseTrailer2(Bytes bytes, SdatContainer& container) {
    const std::uint64_t size = bytes.size();
    ByteReader tail(bytes, "SDAT");
    // The minimum is 20 bytes: the header, the two count words of an empty trailer and the length
    // word.
    if (size < kHeaderSize + 12) return fail("Invalid SDAT type 2 trailer");
    TRY(tail.seek(size - 4));
    const std::uint64_t trailerLength = TRY(tail.u32());
    // T must cover at least the two counts (8 bytes) and may not reach into the header. For the
    // 20-byte empty container, T is 8, the trailer starts at offset 8 and the payload is empty.
    if (trailerLength < 8 || trailerLength > size - 4 - kHeaderSize) return fail("Invalid SDAT type 2 trailer");
    const std::uint64_t trailerStart = size - 4 - trailerLength;
    container.payload.assign(bytes.begin() + kHeaderSize, bytes.begin() + static_cast<std::ptrdiff_t>(trailerStart));

    // Records are read inside the trailer only, so counts are checked against it.
    ByteReader reader(bytes.subspan(trailerStart, trailerLength), "SDAT");
    // The count check assumes each unsaved record takes at least 12 bytes and each pack at least
    // 8, so a count the trailer cannot hold, such as 1000, is refused before reserve.
    const std::uint64_t unsavedCount = TRY(reader.count(TRY(reader.u32()), 12));
    container.unsaved.reserve(unsavedCount);
    for (std::uint64_t i = 0; i < unsavedCount; ++i) {
        SdatUnsavedResource resource;
        resource.ordinal = TRY(reader.u32());
        resource.kind = TRY(reader.u32());
        const Bytes data = TRY(reader.take(TRY(reader.u32())));
        // Kinds other than 7 are accepted only when they carry no bytes, which matches what
        // encodeSdat accepts.
        if (!data.empty() && resource.kind != SdatContainer::kTextureKind) {
            return fail(std::format("Unknown non-empty SDAT resource kind {}", resource.kind));
        }
        resource.bytes.assign(data.begin(), data.end());
        container.unsaved.push_back(std::move(resource));
    }
    const std::uint64_t packCount = TRY(reader.count(TRY(reader.u32()), 8));
    container.remountPacks = TRY(readRemountPacks(reader, packCount));
    // The records must fill the trailer exactly. If T claims 12 bytes but the records use only the
    // two 4-byte counts, parsing fails here.
    if (reader.remaining() != 0) return fail("SDAT trailer size mismatch");
    return {};
}

// Type 1: the last two words are the trailer's length and the record count.
Result<void> parseTrailer1(Bytes bytes, SdatContainer& container) {
    const std::uint64_t size = bytes.size();
    ByteReader tail(bytes, "SDAT");
    // The minimum is 16 bytes: the header, T and the pack count that follows T.
    if (size < kHeaderSize + 8) return fail("Invalid SDAT type 1 trailer");
    TRY(tail.seek(size - 8));
    const std::uint64_t trailerLength = TRY(tail.u32());
    const std::uint64_t packCountWord = TRY(tail.u32());
    // No lower bound applies to T here, because a type 1 trailer with no packs is empty.
    if (trailerLength > size - 8 - kHeaderSize) return fail("Invalid SDAT type 1 trailer");
    const std::uint64_t trailerStart = size - 8 - trailerLength;
    container.payload.assign(bytes.begin() + kHeaderSize, bytes.begin() + static_cast<std::ptrdiff_t>(trailerStart));

    ByteReader reader(bytes.subspan(trailerStart, trailerLength), "SDAT");
    // The pack count sits outside the trailer, so it is checked against the trailer's bytes at 8
    // per pack.
    const std::uint64_t packCount = TRY(reader.count(packCountWord, 8));
    container.remountPacks = TRY(readRemountPacks(reader, packCount));
    if (reader.remaining() != 0) return fail("SDAT trailer size mismatch");
    return {};
}

}  // namespace

// Linear search that returns the first pack with that ordinal, or null. The pointer refers into
// remountPacks and is invalidated by any change to that vector.
const SdatRemountPack* SdatContainer::remountPack(std::uint32_t ordinal) const {
    for (const auto& pack : remountPacks) {
        if (pack.ordinal == ordinal) return &pack;
    }
    return nullptr;
}

bool looksLikeSdat(Bytes bytes) {
    // Input shorter than the four magic bytes is never SDAT.
    return bytes.size() >= 4 && bytes[0] == 'S' && bytes[1] == 'D' && bytes[2] == 'A' && bytes[3] == 'T';
}

Result<SdatContainer> parseSdat(Bytes bytes) {
    if (!looksLikeSdat(bytes)) return fail("Not SDAT");
    ByteReader reader(bytes, "SDAT");
    TRY(reader.skip(4));
    if (TRY(reader.u16()) != kVersion) return fail("Unsupported SDAT version");
    SdatContainer container;
    container.type = TRY(reader.u8());
    container.flags = TRY(reader.u8());
    if (container.type == 2) TRY(parseTrailer2(bytes, container));
    else if (container.type == 1) TRY(parseTrailer1(bytes, container));
    else return fail(std::format("Unsupported SDAT type {}", container.type));
    return container;
}

Result<std::vector<std::uint8_t>> encodeSdat(const SdatContainer& container) {
    if (container.type != 1 && container.type != 2) return fail("Unsupported SDAT type");
    // The header is the magic, version 256 as bytes 0 and 1, then type and flags.
    std::vector<std::uint8_t> out = {'S', 'D', 'A', 'T', kVersion & 0xFF, kVersion >> 8, container.type, container.flags};
    out.insert(out.end(), container.payload.begin(), container.payload.end());
    // T counts the bytes from this offset up to, but not including, T itself.
    const std::size_t trailerStart = out.size();

    if (container.type == 2) {
        appendU32(out, static_cast<std::uint32_t>(container.unsaved.size()));
        for (const auto& resource : container.unsaved) {
            // Refusing non-empty records of other kinds keeps every encoded container parseable
            // again.
            if (!resource.bytes.empty() && resource.kind != SdatContainer::kTextureKind) {
                return fail("Unknown embedded SDAT resource");
            }
            appendU32(out, resource.ordinal);
            appendU32(out, resource.kind);
            appendU32(out, static_cast<std::uint32_t>(resource.bytes.size()));
            out.insert(out.end(), resource.bytes.begin(), resource.bytes.end());
        }
        // Type 2 writes the pack count before the packs, while type 1 writes it after T.
        appendU32(out, static_cast<std::uint32_t>(container.remountPacks.size()));
    }
    for (const auto& pack : container.remountPacks) {
        appendU32(out, pack.ordinal);
        // This fails for characters the legacy encoding cannot hold.
        TRY(appendLegacyString(out, pack.path));
    }
    // For an empty type 2 container, the two zero counts make T equal 8, for 20 bytes in all.
    appendU32(out, static_cast<std::uint32_t>(out.size() - trailerStart));
    if (container.type == 1) appendU32(out, static_cast<std::uint32_t>(container.remountPacks.size()));
    return out;
}

}  // namespace velk

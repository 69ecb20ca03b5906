#include "engine/data/rpak_reader.h"

#include <format>

namespace velk {
namespace {

constexpr std::uint64_t kDependencySize = 64;
constexpr std::uint64_t kDependencyPathSize = 56;
constexpr std::uint64_t kMinimumEntrySize = 23;

Result<RpakEntry> readEntry(ByteReader& reader) {
    RpakEntry entry;
    entry.superId = TRY(reader.u32());
    entry.typeId = TRY(reader.u32());
    entry.type = TRY(reader.u8());
    entry.flags = TRY(reader.u8());
    entry.compatibility = TRY(reader.f32());
    entry.offset = TRY(reader.u32());
    entry.size = TRY(reader.u32());
    const std::uint8_t aliasLength = TRY(reader.u8());
    entry.alias = TRY(reader.cstring(aliasLength));
    if (entry.flags & RpakEntry::kHasTransform) {
        for (float& value : entry.transform) value = TRY(reader.f32());
    }
    return entry;
}

}  // namespace

Result<RpakFile> parseRpak(Bytes bytes) {
    // 1. Every bounds failure is reported as "RPAK: …".
    ByteReader reader(bytes, "RPAK");
    RpakFile file;

    // 2.-3. Magic and version.
    if (TRY(reader.text(4)) != "RPAK") return fail("Not an RPAK file");
    file.version = TRY(reader.u32());
    if (file.version != RpakFile::kVersion) return fail(std::format("Unsupported RPAK version 0x{:x}", file.version));

    // 4.-5. Dependencies; the two counts are only ever used as their sum.
    const std::uint64_t firstCount = TRY(reader.u32());
    const std::uint64_t secondCount = TRY(reader.u32());
    const std::uint64_t dependencyCount = TRY(reader.count(firstCount + secondCount, kDependencySize));
    file.dependencies.reserve(dependencyCount);
    for (std::uint64_t i = 0; i < dependencyCount; ++i) {
        RpakDependency dependency;
        dependency.id = TRY(reader.u32());
        dependency.path = TRY(reader.cstring(kDependencyPathSize));
        dependency.trailer = TRY(reader.u32());
        file.dependencies.push_back(std::move(dependency));
    }

    // 6.-7. The TOC must lie inside the file and be able to hold its entries.
    const std::uint64_t tocSize = TRY(reader.u32());
    const std::uint64_t entryCount = TRY(reader.u32());
    TRY(reader.skip(8));
    TRY(reader.require(tocSize));
    const std::uint64_t tocEnd = reader.offset() + tocSize;
    if (entryCount * kMinimumEntrySize > tocSize) return fail("RPAK: entry count exceeds TOC");

    // 8. Entries; entryCount is bounded by the TOC size, itself inside the file.
    file.entries.reserve(entryCount);
    for (std::uint64_t i = 0; i < entryCount; ++i) {
        RpakEntry entry = TRY(readEntry(reader));
        if (reader.offset() > tocEnd) return fail(std::format("RPAK: entry {} exceeds TOC", i));
        entry.data = TRY(reader.range(entry.offset, entry.size));
        if (entry.size > 0 && entry.offset < tocEnd) {
            file.warnings.push_back(std::format("Entry 0x{:x} payload overlaps TOC", entry.typeId));
        }
        file.entries.push_back(std::move(entry));
    }

    // 9. Bytes in the TOC that no entry read mean the counts are wrong.
    if (reader.offset() != tocEnd) return fail(std::format("RPAK: TOC consumed {}, expected {}", reader.offset(), tocEnd));
    return file;
}

}  // namespace velk

/*
 * Checks parseRpak on packs from writeRpak and on hand-built bytes. The tests cover round-tripped
 * fields, payload views, alias cutting, the overlap warning, each structural error message, an
 * entry that runs past the TOC and failure on every truncation.
 */
#include "engine/data/rpak_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>

#include "engine/data/legacy_text.h"
#include "engine/data/rpak_writer.h"

namespace velk {
namespace {

RpakDraft sampleDraft() {
    RpakDraft draft;
    draft.dependencies = {{0x00020000, "cars\\racers\\common", 7}};
    // The second entry carries a transform and so sets the flag; the third has an empty alias and
    // an empty payload.
    draft.entries = {
        {0, 0x11, 14, 1.5f, "body", std::nullopt, propertyPayload("mesh 0x12\n")},
        {0x11, 0x12, 7, 0, "tex", std::array<float, 12>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         propertyPayload("sourcefile a.png")},
        {0, 0x13, 8, 0, "", std::nullopt, {}},
    };
    return draft;
}

// A pack with hand-placed bytes: header, D dependencies, then the given TOC and payload area.
std::vector<std::uint8_t> rawPack(std::uint32_t tocSize, std::uint32_t entryCount, const std::vector<std::uint8_t>& toc,
                                  std::uint32_t firstCount = 0, std::uint32_t secondCount = 0) {
    // The header is always 32 bytes and no dependency records are written, even when the counts
    // are not zero, so the TOC starts at offset 32.
    std::vector<std::uint8_t> out = {'R', 'P', 'A', 'K'};
    appendU32(out, 0x200);
    appendU32(out, firstCount);
    appendU32(out, secondCount);
    appendU32(out, tocSize);
    appendU32(out, entryCount);
    appendU32(out, 0);
    appendU32(out, 0);
    out.insert(out.end(), toc.begin(), toc.end());
    return out;
}

// Superid 0, type 7, flags 0 (no transform), compatibility 0: 23 bytes plus the alias.
std::vector<std::uint8_t> entryRecord(std::uint32_t typeId, std::uint32_t offset, std::uint32_t size,
                                      const std::vector<std::uint8_t>& alias) {
    std::vector<std::uint8_t> out;
    appendU32(out, 0);
    appendU32(out, typeId);
    out.push_back(7);
    out.push_back(0);
    appendU32(out, 0);
    appendU32(out, offset);
    appendU32(out, size);
    out.push_back(static_cast<std::uint8_t>(alias.size()));
    out.insert(out.end(), alias.begin(), alias.end());
    return out;
}

TEST(Rpak, ReadsDependenciesEntriesAndPayloadViews) {
    const auto bytes = writeRpak(sampleDraft());
    // The payload views point into bytes, which stay alive for the whole test.
    const auto pack = parseRpak(bytes);
    ASSERT_TRUE(pack.has_value()) << pack.error().message();
    EXPECT_EQ(pack->version, 0x200u);
    ASSERT_EQ(pack->dependencies.size(), 1u);
    EXPECT_EQ(pack->dependencies[0].id, 0x00020000u);
    EXPECT_EQ(pack->dependencies[0].path, "cars\\racers\\common");
    EXPECT_EQ(pack->dependencies[0].trailer, 7u);
    ASSERT_EQ(pack->entries.size(), 3u);
    const RpakEntry& render = pack->entries[0];
    EXPECT_EQ(render.typeId, 0x11u);
    EXPECT_EQ(render.type, 14);
    EXPECT_EQ(render.compatibility, 1.5f);
    EXPECT_EQ(render.alias, "body");
    EXPECT_EQ(std::string(render.data.begin(), render.data.end()), "mesh 0x12\n");
    // Views, not copies: the payload lies inside the given bytes.
    EXPECT_GE(render.data.data(), bytes.data());
    EXPECT_LE(render.data.data() + render.data.size(), bytes.data() + bytes.size());
    EXPECT_EQ(pack->entries[1].superId, 0x11u);
    EXPECT_EQ(pack->entries[1].flags, RpakEntry::kHasTransform);
    EXPECT_EQ(pack->entries[1].transform[11], 12.0f);
    EXPECT_EQ(pack->entries[2].size, 0u);
    EXPECT_TRUE(pack->warnings.empty());
}

TEST(Rpak, AliasIsCutAtNulButTheCursorMovesItsFullLength) {
    const std::vector<std::uint8_t> alias = {'a', 'b', 'c', 0, 'j', 'u', 'n', 'k'};
    const auto record = entryRecord(5, 0, 0, alias);
    // The length byte says 8, so the cursor must move 8 bytes; the record is 31 bytes, equal to
    // the TOC size, and a shorter move would fail the TOC-consumed check.
    const auto pack = parseRpak(rawPack(static_cast<std::uint32_t>(record.size()), 1, record));
    ASSERT_TRUE(pack.has_value()) << pack.error().message();
    EXPECT_EQ(pack->entries[0].alias, "abc");
}

TEST(Rpak, PayloadOverlappingTheTocIsOnlyAWarning) {
    // The file is 32 + 23 = 55 bytes, so bytes 20 to 24 are in range but lie before the TOC end at
    // 55, which gives the warning.
    auto record = entryRecord(0x2a, 20, 4, {});
    auto bytes = rawPack(static_cast<std::uint32_t>(record.size()), 1, record);
    auto pack = parseRpak(bytes);
    ASSERT_TRUE(pack.has_value()) << pack.error().message();
    EXPECT_EQ(pack->warnings, std::vector<std::string>{"Entry 0x2a payload overlaps TOC"});

    // A size of 0 skips the overlap check whatever the offset.
    record = entryRecord(0x2a, 0, 0, {});  // an empty payload at 0 overlaps nothing
    pack = parseRpak(rawPack(static_cast<std::uint32_t>(record.size()), 1, record));
    ASSERT_TRUE(pack.has_value());
    EXPECT_TRUE(pack->warnings.empty());
}

TEST(Rpak, StructuralErrorsFailWithTheirMessages) {
    const auto good = writeRpak(sampleDraft());
    const auto record = entryRecord(1, 0, 0, {});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    std::vector<std::uint8_t> wrongMagic = good;
    wrongMagic[0] = 'X';
    std::vector<std::uint8_t> wrongVersion = good;
    // The version's low byte: 00 02 00 00 becomes 01 02 00 00, which is 0x201.
    wrongVersion[4] = 0x01;  // 0x201
    std::vector<std::uint8_t> trailing = record;
    trailing.push_back(0);
    // Worked numbers: 10 × 23 = 230 > 200. One 23-byte entry in a 24-byte TOC stops at 55 of 56.
    // Offset 40 is 0x28. Two 64-byte dependencies will not fit in the 16 bytes left at offset 16.
    // The TOC is required at 0x20 in a 32-byte file.
    const std::vector<Case> cases = {
        {"magic", wrongMagic, "Not an RPAK file"},
        {"version", wrongVersion, "Unsupported RPAK version 0x201"},
        {"too many entries for the TOC", rawPack(200, 10, std::vector<std::uint8_t>(200)), "RPAK: entry count exceeds TOC"},
        {"TOC bytes left over", rawPack(static_cast<std::uint32_t>(trailing.size()), 1, trailing),
         "RPAK: TOC consumed 55, expected 56"},
        {"payload past the end", rawPack(static_cast<std::uint32_t>(record.size()), 1, entryRecord(1, 40, 100, {})),
         "RPAK: out of bounds at 0x28 (+100, length 55)"},
        {"dependency counts beyond the file", rawPack(0, 0, {}, 1, 1), "RPAK: impossible count 2 at 16"},
        {"TOC beyond the file", rawPack(100, 0, {}), "RPAK: out of bounds at 0x20 (+100, length 32)"},
        {"empty file", {}, "RPAK: out of bounds at 0x0 (+4, length 0)"},
    };
    for (const auto& c : cases) {
        const auto pack = parseRpak(c.bytes);
        ASSERT_FALSE(pack.has_value()) << c.what;
        EXPECT_EQ(pack.error().message(), c.message) << c.what;
    }
}

TEST(Rpak, AnEntryRunningPastTheTocFails) {
    // Two records in a TOC that claims room for exactly 46 bytes, where the
    // second one carries a 3-byte alias.
    auto toc = entryRecord(1, 0, 0, {});
    const auto second = entryRecord(2, 0, 0, {'a', 'b', 'c'});
    toc.insert(toc.end(), second.begin(), second.end());
    // 46 is exactly 2 × 23, so the count check passes; but the records take 23 + 26 = 49 bytes, so
    // the second ends at 81, past the TOC end at 32 + 46 = 78.
    const auto pack = parseRpak(rawPack(46, 2, toc));
    ASSERT_FALSE(pack.has_value());
    EXPECT_EQ(pack.error().message(), "RPAK: entry 1 exceeds TOC");
}

TEST(Rpak, EveryTruncationFailsCleanly) {
    const auto bytes = writeRpak(sampleDraft());
    // Payloads sit at the end, so even cutting only the last payload byte must fail the payload
    // range check.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const auto pack = parseRpak(Bytes(bytes.data(), length));
        EXPECT_FALSE(pack.has_value()) << length;
    }
}

}  // namespace
}  // namespace velk

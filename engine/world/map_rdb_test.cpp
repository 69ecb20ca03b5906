/*
 * Tests the placement-file and ground-chunk readers by feeding them hand-built text and bytes and
 * checking what comes back. `blocks` writes one placement as a `.res`/`.rsd` FILE pair under one
 * hex name, and `groundPayload` puts an `RSD` tag with a four-byte length after filler bytes. The
 * table tests run each case on its own and check only how many placements are kept or which record
 * comes back. A randomised test holds the number reader to `strtod`, bit for bit.
 */
#include "engine/world/map_rdb.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <format>
#include <string>

namespace velk::world {
namespace {

// Copies the characters with no terminator, because the readers take a byte span rather than a
// string.
std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// One placement as the two blocks of a placement file.
std::string blocks(std::string_view hex, std::string_view resBody, std::string_view rsdBody) {
    // `{0}` appears in both headers, so the `.res` block and its `.rsd` partner always carry the
    // same hex name, as pairing needs; CRLF line ends are used throughout.
    return std::format("<FILE {0}.res>\r\n{1}\r\n</FILE>\r\n<FILE {0}.rsd>\r\n{2}\r\n</FILE>\r\n", hex, resBody,
                       rsdBody);
}

// Each case holds a single placement, so the expected size is 1 when it passes and 0 when any rule
// drops it. The seventh number must be an integer within signed 32 bits: -4 is kept, while 2.5 and
// 3000000000 are dropped.
TEST(PlacementFile, KeepsOnlyPlacementsThatPassEveryRule) {
    struct Case {
        const char* name;
        std::string text;
        bool kept;
    };
    const Case cases[] = {
        {"six numbers", blocks("1a", "typeof 1\nalias lamp", "gametype 0x5\nparams 1,2,3,0,0,0"), true},
        {"seventh number an integer", blocks("1b", "typeof 1", "gametype 0x5\nparams 1,2,3,0,0,0,-4"), true},
        {"fractional seed", blocks("1c", "typeof 1", "gametype 0x5\nparams 1,2,3,0,0,0,2.5"), false},
        {"seed beyond 32 bits", blocks("1d", "typeof 1", "gametype 0x5\nparams 1,2,3,0,0,0,3000000000"), false},
        {"five numbers", blocks("1e", "typeof 1", "gametype 0x5\nparams 1,2,3,0,0"), false},
        {"eight numbers", blocks("1f", "typeof 1", "gametype 0x5\nparams 1,2,3,0,0,0,1,1"), false},
        {"NaN in the pose", blocks("20", "typeof 1", "gametype 0x5\nparams 1,nan,3,0,0,0"), false},
        {"infinite", blocks("21", "typeof 1", "gametype 0x5\nparams 1,2,1e999,0,0,0"), false},
        {"not a number", blocks("22", "typeof 1", "gametype 0x5\nparams 1,x,3,0,0,0"), false},
        {"typeof 2", blocks("23", "typeof 2", "gametype 0x5\nparams 1,2,3,0,0,0"), false},
        {"no typeof", blocks("24", "alias a", "gametype 0x5\nparams 1,2,3,0,0,0"), false},
        {"gametype without 0x", blocks("25", "typeof 1", "gametype 5\nparams 1,2,3,0,0,0"), false},
        {"no params", blocks("26", "typeof 1", "gametype 0x5"), false},
        {"name not hex", blocks("zz", "typeof 1", "gametype 0x5\nparams 1,2,3,0,0,0"), false},
        {"unknown dependency slot", blocks("27", "typeof 1", "gametype 0x30005\nparams 1,2,3,0,0,0"), false},
        {"known dependency slot", blocks("28", "typeof 1", "gametype 0x20005\nparams 1,2,3,0,0,0"), true},
        {"partner missing", "<FILE 29.res>typeof 1</FILE>", false},
        {"unclosed block", "<FILE 2a.res>typeof 1</FILE><FILE 2a.rsd>gametype 0x5\nparams 1,2,3,0,0,0", false},
    };
    // Only dependency slot 2 is listed, so 0x20005 is kept and 0x30005 is dropped; the 0x5 cases
    // rely on slot 0 always being known.
    const std::uint16_t slots[] = {2};
    for (const Case& c : cases) {
        const auto bytes = bytesOf(c.text);
        // Cases run one at a time, so one broken case cannot hide or shift another.
        EXPECT_EQ(parsePlacementFile(bytes, slots).size(), c.kept ? 1u : 0u) << c.name;
    }
}

// Case-insensitive tags and keys, `=` between key and value, spaces trimmed from the alias, stray
// text between blocks, and a partner name that differs only in letter case must all still yield
// the placement.
TEST(PlacementFile, ReadsIdAliasTypeSeedAndPoseWithNamesInAnyCase) {
    const std::string text = "<file 00FF.RES>\r\nTypeOf = 1\r\nalias  Cone_1 \r\n</File>\r\n"
                             "junk between blocks\r\n"
                             "<FILE 00ff.rsd>\r\ngametype 0xA1\r\nparams -1.5, 2, 3e1, 0.25, 0.5, 0.75, 9\r\n</FILE>";
    const auto bytes = bytesOf(text);
    // An empty slot list leaves only slot 0 known, and 0xA1 lies there.
    const auto placements = parsePlacementFile(bytes, {});
    ASSERT_EQ(placements.size(), 1u);
    const MapPlacement& p = placements[0];
    EXPECT_EQ(p.id, 0xFFu);
    EXPECT_EQ(p.alias, "Cone_1");
    EXPECT_EQ(p.typeId, 0xA1u);
    // The seed is the seventh number in `params`; the first three form the position and the next
    // three the rotation.
    EXPECT_EQ(p.seed, 9);
    // 3e1 reads as 30, and the spaces after the commas are accepted.
    EXPECT_EQ(p.pose.position, (Vec3{-1.5, 2, 30}));
    EXPECT_EQ(p.pose.rotation, (Vec3{0.25, 0.5, 0.75}));
}

// The result follows the order of the `.res` blocks (id 3, then id 2), not id order. Block 4 has
// no `gametype` and an unreadable `params`, so it is dropped without disturbing its neighbours.
TEST(PlacementFile, KeepsResBlockOrderAndSkipsBrokenOnesBetween) {
    std::string text = blocks("3", "typeof 1", "gametype 0x1\nparams 3,0,0,0,0,0");
    text += "<FILE 4.res>typeof 1</FILE><FILE 4.rsd>params broken</FILE>";
    text += blocks("2", "typeof 1", "gametype 0x1\nparams 2,0,0,0,0,0");
    const auto bytes = bytesOf(text);
    const auto placements = parsePlacementFile(bytes, {});
    ASSERT_EQ(placements.size(), 2u);
    EXPECT_EQ(placements[0].id, 3u);
    EXPECT_EQ(placements[1].id, 2u);
}

// The filler bytes put the tag away from offset 0, and the length is written low byte first; a
// 25-byte text gives 19 00 00 00.
std::vector<std::uint8_t> groundPayload(std::string_view text, std::size_t padding = 16) {
    std::vector<std::uint8_t> payload(padding, 0xAB);
    payload.insert(payload.end(), {'R', 'S', 'D', 0});
    const std::uint32_t length = static_cast<std::uint32_t>(text.size());
    for (int i = 0; i < 4; ++i) payload.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    payload.insert(payload.end(), text.begin(), text.end());
    return payload;
}

// `params` starts with a hex render id, then optionally six pose numbers; any further items are
// ignored. One item or seven or more are accepted, while 3 or 6 items, a decimal `gametype` or a
// non-hex render give no record.
TEST(GroundRsd, RecordsAndTheirAbsence) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<GroundRecord> expected;
    };
    const Case cases[] = {
        {"render only", "gametype 0x10\nparams 0x2A", GroundRecord{0x10, 0x2A, {}}},
        {"render and pose", "gametype 0x10\nparams 0x2A, 1, 2, 3, 0.5, 0, 0",
         GroundRecord{0x10, 0x2A, {{1, 2, 3}, {0.5, 0, 0}}}},
        {"more than six numbers", "gametype 0x10\nparams 0x2A,1,2,3,0,0,0,7", GroundRecord{0x10, 0x2A, {{1, 2, 3}, {}}}},
        {"three items", "gametype 0x10\nparams 0x2A,1,2", std::nullopt},
        {"six items", "gametype 0x10\nparams 0x2A,1,2,3,4,5", std::nullopt},
        {"gametype in decimal", "gametype 16\nparams 0x2A", std::nullopt},
        {"no params", "gametype 0x10", std::nullopt},
        {"render not hex", "gametype 0x10\nparams 42", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto payload = groundPayload(c.text);
        const auto record = parseGroundRsd(payload);
        // Malformed chunks still succeed, with an empty optional; only a non-finite pose makes the
        // call fail.
        ASSERT_TRUE(record) << c.name;
        EXPECT_EQ(*record, c.expected) << c.name;
    }
}

// A non-finite pose is the one ground error that fails the whole call instead of giving no record.
TEST(GroundRsd, NonFinitePoseFailsTheLoad) {
    const auto payload = groundPayload("gametype 0x1\nparams 0x2, 1, inf, 3, 0, 0, 0");
    const auto record = parseGroundRsd(payload);
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error().message(), "Ground RSD has a non-finite pose");
}

// The appended tag claims 255 bytes but only one follows, so the reader must fall back to the
// earlier, complete chunk. Forty bare 'R' bytes hold no tag, and an empty span holds nothing at
// all; both give no record.
TEST(GroundRsd, ChunkThatRunsPastTheEndIsSkippedForAnEarlierOne) {
    auto payload = groundPayload("gametype 0x7\nparams 0x8");
    // A later tag whose declared length overruns the payload.
    payload.insert(payload.end(), {'R', 'S', 'D', 0, 0xFF, 0, 0, 0, 'x'});
    const auto record = parseGroundRsd(payload);
    ASSERT_TRUE(record && *record);
    EXPECT_EQ((*record)->renderId, 8u);
    const std::vector<std::uint8_t> noTag(40, 'R');
    EXPECT_EQ(parseGroundRsd(noTag).value(), std::nullopt);
    EXPECT_EQ(parseGroundRsd(std::span<const std::uint8_t>()).value(), std::nullopt);
}

// The mix of inputs, including `inf`, `nan` and hex `0x10`, shows that the reader accepts every
// spelling `strtod` does and must give exactly its value.
TEST(PlacementFile, NumbersReadExactlyAsTheCLibraryReadsThem) {
    // Plain decimals take a quicker path; every spelling must give strtod's value.
    std::vector<std::string> texts = {"0", "-0", "5.", ".5", "-.25", "0.05", "007.500", "123456789012345",
                                      "1234567890123456", "0.000000000000000000000001", "1e5", "-3.5E-2",
                                      "99999.999999999", "0.1", "-1461.785", "inf", "nan", "0x10"};
    // A fixed seed makes the generated texts the same on every run.
    std::uint32_t state = 12345;
    for (int i = 0; i < 2000; ++i) {
        state = state * 1664525u + 1013904223u;
        const int whole = static_cast<int>(state % 200000) - 100000;
        state = state * 1664525u + 1013904223u;
        // The fraction is zero-padded to a minimum width of 1 to 6 digits; whole -42, fraction 7
        // and width 3 give "-42.007".
        texts.push_back(std::format("{}.{:0{}}", whole, state % 1000000, 1 + state % 6));
    }
    for (const std::string& text : texts) {
        const auto parsed = parseNumberList(text);
        ASSERT_TRUE(parsed) << text;
        ASSERT_EQ(parsed->size(), 1u);
        const double expected = std::strtod(text.c_str(), nullptr);
        // NaN never equals itself, and its bits need not match, so only its NaN-ness is checked.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan((*parsed)[0])) << text;
        } else {
            // Comparing bits separates -0 from 0 and catches a difference of a single unit in the
            // last place.
            EXPECT_EQ(std::bit_cast<std::uint64_t>((*parsed)[0]), std::bit_cast<std::uint64_t>(expected)) << text;
        }
    }
    // These cover an empty text, a lone sign, two decimal points, an empty item after a comma,
    // letters, and a space inside an item.
    for (const char* broken : {"", "-", "1.2.3", "1,", "abc", "1 2"}) EXPECT_FALSE(parseNumberList(broken)) << broken;
}

}  // namespace
}  // namespace velk::world

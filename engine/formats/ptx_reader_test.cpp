/*
 * Tests the PTX and lamp flare readers against files built byte by byte. ptxFile writes the layout
 * the reader expects, and Level's extra fields let a case corrupt one header word at a time. The
 * failure helper turns a parse into its error message, or "(parsed)", so expected failures compare
 * as strings.
 */
#include "engine/formats/ptx_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/formats/test_bytes.h"

namespace velk {
namespace {

using testing::ByteWriter;
using Blob = std::vector<std::uint8_t>;

// Only the first two bytes matter to the reader, which checks the JPEG start marker. Sizes 0 and 1
// give blobs too short to hold that marker.
Blob jpeg(std::size_t size, std::uint8_t fill = 0x11) {
    Blob bytes(size, fill);
    if (size > 0) bytes[0] = 0xFF;
    if (size > 1) bytes[1] = 0xD8;
    return bytes;
}

// reserved goes into the level's reserved word, and payloadDelta is added to the true payload
// size. A nonzero value in either makes the level header invalid.
struct Level {
    Blob color;
    Blob alpha;
    std::uint32_t reserved = 0;
    std::int64_t payloadDelta = 0;
};

// first replaces the leading header word, which must be zero. The float 1.5 fills the four
// level-header bytes the reader skips, showing that their content is ignored.
Blob ptxFile(std::uint32_t width, std::uint32_t height, const std::vector<Level>& levels, std::uint32_t first = 0) {
    ByteWriter w;
    w.u32(first).u32(static_cast<std::uint32_t>(levels.size())).u32(width).u32(height);
    for (const auto& level : levels) {
        const auto payload = static_cast<std::uint32_t>(level.color.size() + level.alpha.size() + level.payloadDelta);
        w.u32(payload).u32(static_cast<std::uint32_t>(level.color.size()));
        w.u32(static_cast<std::uint32_t>(level.alpha.size())).u32(level.reserved).f32(1.5f);
        w.append(level.color).append(level.alpha);
    }
    return w.bytes;
}

std::string failure(const Blob& bytes) {
    const auto result = parsePtx(bytes);
    return result ? "(parsed)" : result.error().message();
}

TEST(Ptx, FindsTheJpegsOfEveryLevelAndTakesTheLastAsFullSize) {
    // Stored smallest first: the last level is the full-size one.
    const Blob bytes = ptxFile(64, 32, {{jpeg(10), {}}, {jpeg(20), jpeg(6)}});
    // The file header takes 16 bytes and each level header 20, so level 0's colour starts at 36.
    // Level 1's colour starts after those 10 bytes and its own header, at 36 + 10 + 20, and its
    // alpha follows 20 bytes later.
    const PtxImage image = parsePtx(bytes).value();
    EXPECT_EQ(image.width, 64u);
    EXPECT_EQ(image.height, 32u);
    ASSERT_EQ(image.levels.size(), 2u);
    EXPECT_EQ(image.levels[0].color.offset, 36u);
    EXPECT_EQ(image.levels[0].color.size, 10u);
    EXPECT_FALSE(image.levels[0].alpha.has_value());
    EXPECT_EQ(image.fullLevel().color.offset, 36u + 10 + 20);
    EXPECT_EQ(image.fullLevel().color.size, 20u);
    ASSERT_TRUE(image.fullLevel().alpha.has_value());
    EXPECT_EQ(image.fullLevel().alpha->offset, 36u + 10 + 20 + 20);
    EXPECT_EQ(image.fullLevel().alpha->size, 6u);
}

TEST(Ptx, MalformedHeadersFailWithTheirMessages) {
    struct Case {
        const char* what;
        Blob bytes;
        const char* message;
    };
    // Each case breaks one check of parsePtx. The short header holds the zero word and two bytes
    // of the level count, so the read at offset 4 runs out.
    const std::vector<Case> cases = {
        {"first word", ptxFile(4, 4, {{jpeg(4), {}}}, 1), "PTX: invalid header"},
        {"no levels", ptxFile(4, 4, {}), "PTX: invalid mip count or dimensions"},
        {"33 levels", ptxFile(4, 4, std::vector<Level>(33, Level{jpeg(4), {}})), "PTX: invalid mip count or dimensions"},
        {"zero width", ptxFile(0, 4, {{jpeg(4), {}}}), "PTX: invalid mip count or dimensions"},
        {"too high", ptxFile(4, 16385, {{jpeg(4), {}}}), "PTX: invalid mip count or dimensions"},
        {"reserved word", ptxFile(4, 4, {{jpeg(4), {}, 1}}), "PTX: invalid mip header"},
        {"no colour", ptxFile(4, 4, {{{}, jpeg(4)}}), "PTX: invalid mip header"},
        {"payload size", ptxFile(4, 4, {{jpeg(4), jpeg(4), 0, 1}}), "PTX: invalid mip header"},
        {"not a JPEG", ptxFile(4, 4, {{Blob{0xFF, 0xD9, 0}, {}}}), "PTX: invalid JPEG payload"},
        {"one-byte JPEG", ptxFile(4, 4, {{Blob{0xFF}, {}}}), "PTX: invalid JPEG payload"},
        {"alpha not a JPEG", ptxFile(4, 4, {{jpeg(4), Blob{1, 2}}}), "PTX: invalid JPEG payload"},
        {"short header", Blob{0, 0, 0, 0, 1, 0}, "PTX: out of bounds at 0x4 (+4, length 6)"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.bytes), c.message) << c.what;
    // 16384 is the largest side accepted, so this case pins the inclusive upper bound.
    EXPECT_EQ(failure(ptxFile(16384, 16384, {{jpeg(2), {}}})), "(parsed)");
}

TEST(Ptx, EveryTruncationFailsCleanly) {
    const Blob full = ptxFile(8, 8, {{jpeg(5), jpeg(3)}, {jpeg(9), {}}});
    ASSERT_EQ(failure(full), "(parsed)");
    // Every proper prefix, from empty upward, must fail in a read that runs out of bytes, never in
    // a later check. A cut inside a JPEG fails in take before the marker is examined.
    for (std::size_t length = 0; length < full.size(); ++length) {
        const std::string message = failure(Blob(full.begin(), full.begin() + length));
        EXPECT_TRUE(message.starts_with("PTX: out of bounds")) << length << ": " << message;
    }
}

TEST(Ptx, DecodedImagesMustHaveTheHeaderSize) {
    const PtxImage image = parsePtx(ptxFile(64, 32, {{jpeg(4), jpeg(4)}})).value();
    // The alpha size matters only when one is passed. The last failing case has the right colour
    // size but a wrong alpha size.
    EXPECT_TRUE(checkPtxDecodedSize(image, {64, 32}, std::nullopt).has_value());
    EXPECT_TRUE(checkPtxDecodedSize(image, {64, 32}, DecodedSize{64, 32}).has_value());
    for (const auto& [color, alpha] : std::vector<std::pair<DecodedSize, std::optional<DecodedSize>>>{
             {{32, 32}, std::nullopt}, {{64, 16}, std::nullopt}, {{64, 32}, DecodedSize{32, 16}}}) {
        const auto result = checkPtxDecodedSize(image, color, alpha);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), "PTX: JPEG dimensions do not match");
    }
}

TEST(LampFlarePtx, ReadsTheFirstLevelFromFixedOffsets) {
    // With one level of 7 and 5 bytes, colour sits at 36 and alpha right after it at 43.
    // lampFlareSide caps at 128 for large images and otherwise takes the smallest side, here 32.
    const Blob bytes = ptxFile(32, 32, {{jpeg(7), jpeg(5)}});
    const LampFlarePtx flare = parseLampFlarePtx(bytes, "fx/flare.ptx").value();
    EXPECT_EQ(flare.color.offset, 36u);
    EXPECT_EQ(flare.color.size, 7u);
    EXPECT_EQ(flare.alpha.offset, 43u);
    EXPECT_EQ(flare.alpha.size, 5u);
    EXPECT_EQ(lampFlareSide({256, 256}, {256, 200}), 128u);
    EXPECT_EQ(lampFlareSide({64, 32}, {64, 64}), 32u);
}

TEST(LampFlarePtx, RejectsFilesThatCannotHoldBothImages) {
    Blob truncated = ptxFile(32, 32, {{jpeg(7), jpeg(5)}});
    truncated.pop_back();
    // 35 bytes is one short of the fixed data start. A level with no alpha has an alpha size of
    // zero. Dropping the last byte leaves 47 of the 48 bytes the sizes need.
    const std::vector<Blob> cases = {
        Blob(35, 0),
        ptxFile(32, 32, {{jpeg(7), {}}}),
        truncated,
    };
    for (const auto& bytes : cases) {
        const auto result = parseLampFlarePtx(bytes, "fx/flare.ptx");
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), "Invalid lamp flare PTX: fx/flare.ptx");
    }
}

}  // namespace
}  // namespace velk

/*
 * Tests parseId3 on tags assembled byte by byte. frame() writes a four-character id, then the
 * payload size (synch-safe for version 4, plain big-endian for 3), then two zero flag bytes and
 * the payload. tag() joins the frames and any zero padding behind a ten-byte header whose size
 * counts only that body. text() puts the encoding byte before the text. Most tests run once per
 * version, so the same expectations must hold for 2.3 and 2.4.
 */
#include "engine/audio/id3_tags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velk::audio {
namespace {

using ByteVector = std::vector<std::uint8_t>;

// Seven bits per byte with bit 7 clear: 200 becomes 0x00 0x00 0x01 0x48.
void appendSynchSafe(ByteVector& out, std::uint32_t value) {
    for (int shift : {21, 14, 7, 0}) out.push_back(std::uint8_t((value >> shift) & 0x7F));
}
// All eight bits per byte: 200 becomes 0x00 0x00 0x00 0xC8.
void appendBigEndian(ByteVector& out, std::uint32_t value) {
    for (int shift : {24, 16, 8, 0}) out.push_back(std::uint8_t(value >> shift));
}

ByteVector frame(int version, std::string_view id, const ByteVector& payload) {
    ByteVector out(id.begin(), id.end());
    if (version == 4) appendSynchSafe(out, std::uint32_t(payload.size()));
    else appendBigEndian(out, std::uint32_t(payload.size()));
    out.push_back(0), out.push_back(0);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The header bytes are "ID3", the version, revision 0 and flags 0 (byte 5, which
// SkipsTheExtendedHeader sets), then the body size at bytes 6 to 9.
ByteVector tag(int version, const std::vector<ByteVector>& frames, std::size_t padding = 0) {
    ByteVector body;
    for (const ByteVector& f : frames) body.insert(body.end(), f.begin(), f.end());
    body.resize(body.size() + padding, 0);
    ByteVector out = {'I', 'D', '3', std::uint8_t(version), 0, 0};
    appendSynchSafe(out, std::uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

ByteVector text(std::uint8_t encoding, const ByteVector& bytes) {
    ByteVector out{encoding};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}
ByteVector ascii(std::string_view s) { return ByteVector(s.begin(), s.end()); }

TEST(Id3Tags, DecodesTheFourTextEncodings) {
    struct Case {
        const char* name;
        ByteVector payload;
        std::string expected;
    };
    // Expected titles are UTF-8. A Latin-1 byte 0xE9 becomes 0xC3 0xA9, and the pair 0xD83D 0xDEB5
    // combines to U+1F6B5. A malformed UTF-8 byte or an unpaired surrogate each becomes U+FFFD
    // (0xEF 0xBF 0xBD). Encoding 1 reads its byte-order mark; encoding 2 is big-endian without
    // one.
    const Case cases[] = {
        {"latin-1 with a high byte", text(0, {'C', 'a', 'f', 0xE9, 0}), "Caf\xC3\xA9"},
        {"utf-16 little-endian mark", text(1, {0xFF, 0xFE, 'N', 0, 0xE9, 0, 0, 0}), "N\xC3\xA9"},
        {"utf-16 big-endian mark", text(1, {0xFE, 0xFF, 0, 'N', 0, 0xE9}), "N\xC3\xA9"},
        {"utf-16 surrogate pair", text(1, {0xFF, 0xFE, 0x3D, 0xD8, 0xB5, 0xDE}), "\xF0\x9F\x9A\xB5"},
        {"utf-16 big-endian", text(2, {0, 'O', 0x20, 0xAC, 0, 0}), "O\xE2\x82\xAC"},
        {"utf-8 with trailing zeros", text(3, {'N', 0xC3, 0xA9, 0, 0}), "N\xC3\xA9"},
        {"utf-8 malformed byte", text(3, {'a', 0xFF, 'b'}), "a\xEF\xBF\xBD" "b"},
        {"lone surrogate", text(2, {0xD8, 0x00, 0, 'x'}), "\xEF\xBF\xBDx"},
    };
    for (const Case& c : cases) {
        for (int version : {3, 4}) {
            const auto tags = parseId3(tag(version, {frame(version, "TIT2", c.payload)}));
            ASSERT_TRUE(tags) << c.name;
            EXPECT_EQ(tags->title, c.expected) << c.name << " v2." << version;
        }
    }
}

// TRCK comes first and must be skipped without losing the three later frames, and the 16 padding
// bytes after them must end the scan quietly.
TEST(Id3Tags, KeepsTitleArtistAlbumAndSkipsOtherFrames) {
    for (int version : {3, 4}) {
        const auto tags = parseId3(tag(version,
                                       {frame(version, "TRCK", text(0, ascii("3/9"))),
                                        frame(version, "TIT2", text(0, ascii("Harbor Lights"))),
                                        frame(version, "TPE1", text(3, ascii("Demo Band"))),
                                        frame(version, "TALB", text(0, ascii("Night Roads")))},
                                       16));
        ASSERT_TRUE(tags);
        EXPECT_EQ(*tags, (Id3Tags{version, "Harbor Lights", "Demo Band", "Night Roads"}));
    }
}

// A frame of 200 bytes: its size has bit 7 set, which 2.4 writes synch-safe
// (0x01 0x48) and 2.3 plainly (0x00 0xC8). Reading one as the other loses the frame.
TEST(Id3Tags, FrameSizeFollowsTheVersion) {
    const std::string longTitle(199, 'x');
    for (int version : {3, 4}) {
        const auto tags = parseId3(tag(version, {frame(version, "TIT2", text(0, ascii(longTitle))),
                                                 frame(version, "TPE1", text(0, ascii("after")))}));
        ASSERT_TRUE(tags);
        EXPECT_EQ(tags->title, longTitle) << version;
        EXPECT_EQ(tags->artist, "after") << version;
    }
}

TEST(Id3Tags, InvalidFrameIdOrOverrunningSizeEndsTheScan) {
    struct Case {
        const char* name;
        ByteVector bytes;
        std::optional<std::string> title;
        std::optional<std::string> artist;
    };
    ByteVector overrun = frame(4, "TPE1", text(0, ascii("cut")));
    // Byte 7 is the low byte of the frame's synch-safe size. Because the scan ends at this frame,
    // neither it nor the TALB frame after it is kept.
    overrun[7] = 0x7F;  // claims 127 bytes, the tag has fewer
    ByteVector absurd = tag(4, {frame(4, "TIT2", text(0, ascii("ok")))});
    // Bytes 6 to 9 hold the tag size. The title frame lies wholly inside the bytes given, so it
    // must survive a size that overshoots them.
    absurd[6] = absurd[7] = absurd[8] = absurd[9] = 0x7F;  // 256 MiB tag, a few bytes given
    const Case cases[] = {
        {"lower-case id", tag(3, {frame(3, "TIT2", text(0, ascii("one"))), frame(3, "tpe1", text(0, ascii("no")))}),
         "one", std::nullopt},
        {"padding ends it", tag(3, {frame(3, "TIT2", text(0, ascii("one")))}, 40), "one", std::nullopt},
        {"overrunning frame", tag(4, {frame(4, "TIT2", text(0, ascii("one"))), overrun, frame(4, "TALB", {0})}),
         "one", std::nullopt},
        {"absurd tag size keeps whole frames", absurd, "ok", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto tags = parseId3(c.bytes);
        ASSERT_TRUE(tags) << c.name;
        EXPECT_EQ(tags->title, c.title) << c.name;
        EXPECT_EQ(tags->artist, c.artist) << c.name;
    }
}

TEST(Id3Tags, RejectsOtherHeadersAndVersions) {
    EXPECT_EQ(parseId3(ascii("RIFF....WAVE")).error().message(), "ID3: no tag");
    ByteVector v2 = tag(3, {frame(3, "TIT2", text(0, ascii("x")))});
    // Byte 3 is the major version.
    v2[3] = 2;
    EXPECT_EQ(parseId3(v2).error().message(), "ID3: unsupported version 2");
    // Three bytes are shorter than the ten-byte header, which counts as no tag rather than as a
    // version error.
    EXPECT_EQ(parseId3(ascii("ID3")).error().message(), "ID3: no tag");
}

TEST(Id3Tags, EveryTruncationFailsOrKeepsOnlyWholeFrames) {
    const ByteVector full = tag(4, {frame(4, "TIT2", text(0, ascii("Title"))), frame(4, "TPE1", text(0, ascii("Who")))});
    // Ten header bytes, ten frame-header bytes and six payload bytes (the encoding byte plus
    // "Title"). The loop stops before the full length, so the TPE1 frame is never whole and the
    // artist stays empty for every prefix.
    const std::size_t firstFrameEnd = 10 + 10 + 6;
    for (std::size_t length = 0; length < full.size(); ++length) {
        const auto tags = parseId3(std::span(full).first(length));
        if (length < 10) {
            EXPECT_FALSE(tags) << length;
            continue;
        }
        ASSERT_TRUE(tags) << length;
        EXPECT_EQ(tags->title.has_value(), length >= firstFrameEnd) << length;
        EXPECT_FALSE(tags->artist) << length;
    }
}

TEST(Id3Tags, SkipsTheExtendedHeader) {
    // The body starts with a 2.3 extended header: a four-byte size of 6, then 6 zero bytes. Flag
    // 0x40 in byte 5 announces it, and the title frame after it must still be found.
    ByteVector bytes = tag(3, {ByteVector{0, 0, 0, 6}, ByteVector(6, 0), frame(3, "TIT2", text(0, ascii("t")))});
    bytes[5] = 0x40;
    const auto tags = parseId3(bytes);
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->title, "t");
}

}  // namespace
}  // namespace velk::audio

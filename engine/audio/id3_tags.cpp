/*
 * Reads title, artist and album from an ID3v2.3 or v2.4 tag at the start of a byte buffer.
 * parseId3 checks the ten-byte header and skips any extended header. It then walks frames until
 * the tag ends or a frame's id or size does not fit, passing TIT2, TPE1 and TALB payloads to
 * decodeId3Text. That function picks Latin-1, UTF-16 with or without a byte-order mark, or UTF-8
 * from the payload's first byte, returns UTF-8 text, and drops trailing NULs.
 */
#include "engine/audio/id3_tags.h"

#include <cstdint>

#include "engine/base/utf8.h"

namespace velk::audio {
namespace {

constexpr std::size_t kHeaderSize = 10;

// Each byte carries 7 bits and its top bit is ignored: bytes 00 00 02 01 give 2<<7 | 1 = 257.
std::uint32_t synchSafe(const std::uint8_t* p) {
    return (std::uint32_t(p[0] & 0x7F) << 21) | (std::uint32_t(p[1] & 0x7F) << 14) |
           (std::uint32_t(p[2] & 0x7F) << 7) | std::uint32_t(p[3] & 0x7F);
}

std::uint32_t bigEndian(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Ids must be four capitals or digits; zero padding after the last frame fails this check, which
// ends the frame walk.
bool validFrameId(const std::uint8_t* p) {
    for (int i = 0; i < 4; ++i) {
        const bool capital = p[i] >= 'A' && p[i] <= 'Z';
        const bool digit = p[i] >= '0' && p[i] <= '9';
        if (!capital && !digit) return false;
    }
    return true;
}

// Each Latin-1 byte equals its code point, so it is appended as that value.
std::string latin1(Bytes bytes) {
    std::string out;
    for (std::uint8_t byte : bytes) appendUtf8(out, byte);
    return out;
}

enum class Endian { Little, Big };

std::string utf16(Bytes bytes, Endian endian) {
    std::string out;
    const auto unitAt = [&](std::size_t i) -> char32_t {
        return endian == Endian::Big ? char32_t(bytes[i] << 8 | bytes[i + 1]) : char32_t(bytes[i + 1] << 8 | bytes[i]);
    };
    // A final odd byte is dropped, since each step needs two bytes.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t unit = unitAt(i);
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D<<10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A lone surrogate of either kind becomes U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = kReplacementCharacter;
        appendUtf8(out, unit);
    }
    return out;
}

// Malformed sequences become U+FFFD, so that every title the engine passes on is valid UTF-8.
std::string sanitisedUtf8(Bytes bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8CodePoint point = decodeUtf8At(text, at);
        appendUtf8(out, point.value);
        at += point.length;
    }
    return out;
}

// Text frames may end with NUL terminators; a UTF-16 terminator decodes to a NUL as well, and both
// are removed here.
void trimTrailingZeros(std::string& text) {
    while (!text.empty() && text.back() == '\0') text.pop_back();
}

}  // namespace

std::optional<std::string> decodeId3Text(Bytes payload) {
    // An empty payload has no encoding byte, so it yields nothing.
    if (payload.empty()) return std::nullopt;
    const Bytes text = payload.subspan(1);
    std::string out;
    switch (payload[0]) {
        case 0: out = latin1(text); break;
        case 1:
            // The byte-order mark says the order; without one the text is taken as big-endian.
            if (text.size() >= 2 && text[0] == 0xFF && text[1] == 0xFE) out = utf16(text.subspan(2), Endian::Little);
            else if (text.size() >= 2 && text[0] == 0xFE && text[1] == 0xFF) out = utf16(text.subspan(2), Endian::Big);
            else out = utf16(text, Endian::Big);
            break;
        case 2: out = utf16(text, Endian::Big); break;
        case 3: out = sanitisedUtf8(text); break;
        // An unknown encoding byte yields nothing, and the caller then leaves the field as it was.
        default: return std::nullopt;
    }
    trimTrailingZeros(out);
    return out;
}

Result<Id3Tags> parseId3(Bytes bytes) {
    // The header holds the bytes ID3, the major version, the revision, the flags and a four-byte
    // synch-safe size.
    if (bytes.size() < kHeaderSize || bytes[0] != 'I' || bytes[1] != 'D' || bytes[2] != '3') return fail("ID3: no tag");
    const int version = bytes[3];
    if (version != 3 && version != 4) return fail("ID3: unsupported version " + std::to_string(version));
    Id3Tags tags;
    tags.version = version;
    const std::uint8_t flags = bytes[5];
    // The size counts the bytes after the header, so the tag ends at 10 + size, capped at the
    // buffer's length.
    const std::size_t tagEnd = std::min<std::size_t>(bytes.size(), kHeaderSize + std::size_t{synchSafe(&bytes[6])});
    std::size_t at = kHeaderSize;

    // An extended header (flag bit 6) comes before the frames.
    if (flags & 0x40) {
        if (at + 4 > tagEnd) return tags;
        // In v2.4 the extended header's synch-safe size includes its own four bytes; v2.3 stores a
        // plain size that excludes them, hence the +4.
        const std::size_t size = version == 4 ? synchSafe(&bytes[at]) : std::size_t{bigEndian(&bytes[at])} + 4;
        // An extended header that overruns the tag ends parsing with no frames read.
        if (size > tagEnd - at) return tags;
        at += size;
    }

    while (at + kHeaderSize <= tagEnd) {
        const std::uint8_t* frame = &bytes[at];
        if (!validFrameId(frame)) break;
        const std::size_t size = version == 4 ? synchSafe(frame + 4) : bigEndian(frame + 4);
        // A frame whose size runs past the tag's end stops the walk; fields found before it are
        // kept.
        if (size > tagEnd - at - kHeaderSize) break;
        const Bytes payload = bytes.subspan(at + kHeaderSize, size);
        const std::string_view id(reinterpret_cast<const char*>(frame), 4);
        // Frames with other ids are skipped but still stepped over by their size.
        std::optional<std::string>* field = id == "TIT2" ? &tags.title
                                            : id == "TPE1" ? &tags.artist
                                            : id == "TALB" ? &tags.album
                                                           : nullptr;
        if (field) {
            // A later frame with the same id overwrites an earlier one, while a payload that does
            // not decode leaves the field unchanged.
            if (auto text = decodeId3Text(payload)) *field = std::move(*text);
        }
        at += kHeaderSize + size;
    }
    return tags;
}

}  // namespace velk::audio

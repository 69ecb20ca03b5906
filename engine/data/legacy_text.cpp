/*
 * Converts UTF-8 text to strict windows-1252, and writes or reads the legacy string layout with a
 * length prefix and a final NUL. encodeLegacyText passes each UTF-8 character to the lenient
 * encoder and rejects any character it cannot map to one byte. appendLegacyString puts that output
 * behind a u32 count that includes the NUL, and readLegacyString undoes this from a ByteReader.
 */
#include "engine/data/legacy_text.h"

#include "engine/base/windows1252.h"

namespace velk {

// Least significant byte first: 0x01020304 is written as 04 03 02 01.
void appendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

Result<std::vector<std::uint8_t>> encodeLegacyText(std::string_view utf8) {
    std::vector<std::uint8_t> out;
    out.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        if (utf8[at] == '\0') return fail("Embedded NUL is not supported by legacy strings");
        // One character at a time through the lenient encoder: a character it
        // turns into "?" (other than "?" itself) is not in the code page.
        std::size_t length = 1;
        // The lead byte gives the sequence length: 0xC3, the lead byte of "é", gives 2. ASCII and
        // stray continuation bytes (0x80-0xBF) count as one byte.
        const auto lead = static_cast<std::uint8_t>(utf8[at]);
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        // A sequence cut off at the end of the text is clamped to the bytes that are left, and the
        // encoder decides on it.
        if (at + length > utf8.size()) length = utf8.size() - at;
        const std::string_view character = utf8.substr(at, length);
        const std::vector<std::uint8_t> encoded = encodeWindows1252(character);
        if (encoded.size() != 1 || (encoded[0] == '?' && character != "?")) {
            return fail("Character not representable in legacy encoding: " + std::string(character));
        }
        out.push_back(encoded[0]);
        at += length;
    }
    return out;
}

Result<void> appendLegacyString(std::vector<std::uint8_t>& out, const std::optional<std::string>& text) {
    if (!text) {
        appendU32(out, 0);
        return {};
    }
    const std::vector<std::uint8_t> bytes = TRY(encodeLegacyText(*text));
    // The count includes the NUL: "ab" is written as 03 00 00 00 'a' 'b' 00.
    appendU32(out, static_cast<std::uint32_t>(bytes.size() + 1));
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.push_back(0);
    return {};
}

Result<std::optional<std::string>> readLegacyString(ByteReader& reader, std::string_view missingNul) {
    const std::uint32_t length = TRY(reader.u32());
    if (length == 0) return std::optional<std::string>();
    const Bytes bytes = TRY(reader.take(length));
    if (bytes.back() != 0) return fail(std::string(missingNul));
    return std::optional<std::string>(decodeWindows1252(bytes.first(bytes.size() - 1)));
}

}  // namespace velk

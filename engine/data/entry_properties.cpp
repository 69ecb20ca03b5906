#include "engine/data/entry_properties.h"

#include <cstring>

#include "engine/base/ascii.h"
#include "engine/base/windows1252.h"
#include "engine/data/game_path.h"

namespace velk {
namespace {

// Reinterprets the chars as bytes for the windows-1252 decoder, which returns UTF-8.
std::string decoded(std::string_view raw) {
    return decodeWindows1252(Bytes(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()));
}

// Reads one raw line into a property, or nothing for lines that hold none.
// Everything the line's structure depends on (line breaks, comment marks,
// white space, "=") is ASCII, which windows-1252 shares and which no other
// byte decodes to, so only the key and the value are decoded.
std::optional<EntryProperty> parseLine(std::string_view line, std::uint32_t number) {
    // In "speed = 5 // fast ; x" the line ends at the "//", and in "speed = 5 ; a//b" it ends at
    // the ";".
    std::size_t comment = line.find(';');
    // Only before the ";": a comment runs to the end of the line anyway.
    const std::size_t slashes = line.substr(0, comment).find("//");
    if (slashes < comment) comment = slashes;
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    line = trimAsciiSpace(line);

    std::size_t keyEnd = 0;
    while (keyEnd < line.size() && !isAsciiSpace(line[keyEnd]) && line[keyEnd] != '=') ++keyEnd;
    // An empty line, one starting with "=", or a key with nothing after it gives no property, so a
    // bare word such as "Flag" is dropped.
    if (keyEnd == 0 || keyEnd == line.size()) return std::nullopt;

    std::string_view rest = line.substr(keyEnd);
    std::size_t at = 0;
    while (at < rest.size() && isAsciiSpace(rest[at])) ++at;
    // One "=" after optional spaces is consumed, and any later "=" stays in the value: "Mass=1200"
    // and "Mass  1200" both give key "mass" and value "1200".
    if (at < rest.size() && rest[at] == '=') {
        ++at;
    } else if (at == 0) {
        return std::nullopt;  // the key runs into something that is neither space nor "="
    }
    // The key is lower-cased with asciiLower after decoding, so callers of first and list must
    // pass lower-case keys; the value keeps its case.
    return EntryProperty{asciiLower(decoded(line.substr(0, keyEnd))), decoded(trimAsciiSpace(rest.substr(at))), number};
}

}  // namespace

// Returns the value of the earliest property with this exact key; repeated keys further down are
// reached only through list.
std::optional<std::string> EntryProperties::first(std::string_view key) const {
    for (const auto& property : properties_) {
        if (property.key == key) return property.value;
    }
    return std::nullopt;
}

std::vector<std::string> EntryProperties::list(std::string_view key) const {
    std::vector<std::string> values;
    for (const auto& property : properties_) {
        if (property.key == key) values.push_back(property.value);
    }
    return values;
}

// Payloads that are not text give an empty set of properties instead of nothing.
EntryProperties parseEntryProperties(Bytes payload) { return textProperties(payload).value_or(EntryProperties()); }

std::optional<EntryProperties> textProperties(Bytes payload) {
    if (payload.empty()) return std::nullopt;
    // One trailing NUL is dropped and any other NUL marks the payload as binary. A payload that is
    // only a NUL counts as text with no properties.
    if (payload.back() == 0) payload = payload.first(payload.size() - 1);
    if (payload.empty()) return EntryProperties();
    if (std::memchr(payload.data(), 0, payload.size()) != nullptr) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
    std::vector<EntryProperty> properties;
    std::uint32_t number = 1;
    std::size_t start = 0;
    // The `<=` test reads a final line that has no newline. A text ending in a newline also yields
    // an empty last line, which parseLine drops but which still takes a number.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // CRLF line ends lose the "\r" here, so it never reaches the value.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (auto property = parseLine(line, number)) properties.push_back(std::move(*property));
        ++number;
        start = end + 1;
    }
    return EntryProperties(std::move(properties));
}

Result<std::uint32_t> parseResourceReference(std::string_view text) {
    const auto unsupported = [&] { return fail("Unsupported resource reference: " + std::string(text)); };
    // Only "0x" or "0X" followed by at least one hex digit is accepted; "0x12" gives 18.
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return unsupported();
    std::uint64_t value = 0;
    for (const char c : text.substr(2)) {
        const int digit = hexDigitValue(c);
        if (digit < 0) return unsupported();
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // The check runs after every digit, so a value too big for 32 bits fails long before the
        // 64-bit accumulator could overflow. Leading zeros still pass, as in "0x000000012".
        if (value > 0xFFFFFFFFull) return unsupported();
    }
    return static_cast<std::uint32_t>(value);
}

std::vector<FileBlock> parseFileBlocks(Bytes payload) {
    // The tags are ASCII, so they are found in the raw windows-1252 bytes.
    const std::string lower = asciiLower(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
    constexpr std::string_view kOpen = "<file";
    constexpr std::string_view kClose = "</file>";
    std::vector<FileBlock> blocks;
    std::size_t at = 0;
    while (true) {
        const std::size_t open = lower.find(kOpen, at);
        if (open == std::string::npos) break;
        const std::size_t nameStart = open + kOpen.size();
        if (nameStart >= lower.size() || (!isAsciiSpace(lower[nameStart]) && lower[nameStart] != '>')) {
            at = nameStart;  // "<FILEX…" is not a block
            continue;
        }
        const std::size_t nameEnd = lower.find('>', nameStart);
        if (nameEnd == std::string::npos) break;
        const std::size_t close = lower.find(kClose, nameEnd + 1);
        if (close == std::string::npos) break;
        const Bytes body = payload.subspan(nameEnd + 1, close - nameEnd - 1);
        FileBlock block;
        block.name = std::string(trimAsciiSpace(decodeWindows1252(payload.subspan(nameStart, nameEnd - nameStart))));
        block.body = decodeWindows1252(body);
        // The body's properties are read from its raw bytes, so a body with a NUL anywhere but its
        // last byte gets empty properties.
        block.properties = parseEntryProperties(body);
        blocks.push_back(std::move(block));
        // Blocks do not nest, and the search resumes after this block's closing tag.
        at = close + kClose.size();
    }
    return blocks;
}

}  // namespace velk

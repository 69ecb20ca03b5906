#include "engine/data/entry_properties.h"

#include "engine/base/windows1252.h"
#include "engine/data/game_path.h"

namespace velk {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Reads one decoded line into a property, or nothing for lines that hold none.
std::optional<EntryProperty> parseLine(std::string_view line, std::uint32_t number) {
    std::size_t comment = line.find(';');
    const std::size_t slashes = line.find("//");
    if (slashes < comment) comment = slashes;
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    line = trim(line);

    std::size_t keyEnd = 0;
    while (keyEnd < line.size() && !isSpace(line[keyEnd]) && line[keyEnd] != '=') ++keyEnd;
    if (keyEnd == 0 || keyEnd == line.size()) return std::nullopt;

    std::string_view rest = line.substr(keyEnd);
    std::size_t at = 0;
    while (at < rest.size() && isSpace(rest[at])) ++at;
    if (at < rest.size() && rest[at] == '=') {
        ++at;
    } else if (at == 0) {
        return std::nullopt;  // the key runs into something that is neither space nor "="
    }
    return EntryProperty{asciiLower(line.substr(0, keyEnd)), std::string(trim(rest.substr(at))), number};
}

}  // namespace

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

EntryProperties parseEntryProperties(Bytes payload) {
    if (!payload.empty() && payload.back() == 0) payload = payload.first(payload.size() - 1);
    for (const std::uint8_t byte : payload) {
        if (byte == 0) return {};
    }
    const std::string text = decodeWindows1252(payload);
    std::vector<EntryProperty> properties;
    std::uint32_t number = 1;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line = std::string_view(text).substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (auto property = parseLine(line, number)) properties.push_back(std::move(*property));
        ++number;
        start = end + 1;
    }
    return EntryProperties(std::move(properties));
}

Result<std::uint32_t> parseResourceReference(std::string_view text) {
    const auto unsupported = [&] { return fail("Unsupported resource reference: " + std::string(text)); };
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return unsupported();
    std::uint64_t value = 0;
    for (const char c : text.substr(2)) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return unsupported();
        value = value * 16 + static_cast<std::uint64_t>(digit);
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
        if (nameStart >= lower.size() || (!isSpace(lower[nameStart]) && lower[nameStart] != '>')) {
            at = nameStart;  // "<FILEX…" is not a block
            continue;
        }
        const std::size_t nameEnd = lower.find('>', nameStart);
        if (nameEnd == std::string::npos) break;
        const std::size_t close = lower.find(kClose, nameEnd + 1);
        if (close == std::string::npos) break;
        const Bytes body = payload.subspan(nameEnd + 1, close - nameEnd - 1);
        FileBlock block;
        block.name = std::string(trim(decodeWindows1252(payload.subspan(nameStart, nameEnd - nameStart))));
        block.body = decodeWindows1252(body);
        block.properties = parseEntryProperties(body);
        blocks.push_back(std::move(block));
        at = close + kClose.size();
    }
    return blocks;
}

}  // namespace velk

#include "engine/world/map_rdb.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <string>
#include <unordered_map>

#include "engine/base/ascii.h"
#include "engine/base/windows1252.h"
#include "engine/data/entry_properties.h"

namespace velk::world {
namespace {

constexpr std::uint8_t kRsdTag[4] = {'R', 'S', 'D', 0};

std::optional<std::uint32_t> parseHexDigits(std::string_view digits) {
    if (digits.empty() || digits.size() > 8) {
        // Leading zeros may make a longer text that still fits.
        while (digits.size() > 8 && digits.front() == '0') digits.remove_prefix(1);
        if (digits.empty() || digits.size() > 8) return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : digits) {
        const int digit = hexDigitValue(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Plain decimals ("-12.345") with at most 15 significant digits: the digits
// as an integer and one division by an exact power of ten, which IEEE
// arithmetic rounds correctly, so the value equals strtod's. Nothing for
// any other spelling.
std::optional<double> fastDecimal(std::string_view text) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
                                         1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++at;
    std::uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    bool point = false, any = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c >= '0' && c <= '9') {
            any = true;
            if (mantissa == 0 && c == '0' && !point) continue;  // leading zeros
            if (++digits > 15) return std::nullopt;
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            if (point) ++fraction;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!any || fraction > 22) return std::nullopt;
    const double value = static_cast<double>(mantissa) / kPowers[fraction];
    return negative ? -value : value;
}

std::optional<double> parseNumber(std::string_view text) {
    text = trimAsciiSpace(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (const auto quick = fastDecimal(text)) return quick;
    // strtod also reads "nan" and "inf": a pose that spells them is a
    // number, and the finiteness rules decide what happens to it.
    if (text.empty() || isAsciiSpace(text.front())) return std::nullopt;
    // strtod wants a terminated text; numbers are short, so a stack copy does.
    char buffer[64];
    if (text.size() >= sizeof buffer) {
        const std::string copy(text);
        char* end = nullptr;
        const double value = std::strtod(copy.c_str(), &end);
        if (end != copy.c_str() + copy.size()) return std::nullopt;
        return value;
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    char* end = nullptr;
    const double value = std::strtod(buffer, &end);
    if (end != buffer + text.size()) return std::nullopt;
    return value;
}

Pose poseFrom(std::span<const double> numbers) {
    Pose pose;
    pose.position = {numbers[0], numbers[1], numbers[2]};
    pose.rotation = {numbers[3], numbers[4], numbers[5]};
    return pose;
}

bool allFinite(std::span<const double> numbers) {
    return std::all_of(numbers.begin(), numbers.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

std::optional<std::uint32_t> parseHexId(std::string_view text) {
    text = trimAsciiSpace(text);
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
    return parseHexDigits(text.substr(2));
}

std::optional<std::vector<double>> parseNumberList(std::string_view text) {
    std::vector<double> numbers;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::optional<double> number = parseNumber(text.substr(0, comma));
        if (!number) return std::nullopt;
        numbers.push_back(*number);
        if (comma == std::string_view::npos) return numbers;
        text.remove_prefix(comma + 1);
    }
}

Result<std::optional<GroundRecord>> parseGroundRsd(Bytes payload) {
    if (payload.size() < 8) return std::nullopt;
    // Scanned from the end: the chunk trails the payload, and an earlier
    // "RSD" byte run inside the geometry would not be the record.
    for (std::size_t at = payload.size() - 8 + 1; at-- > 0;) {
        if (!std::equal(kRsdTag, kRsdTag + 4, payload.begin() + static_cast<std::ptrdiff_t>(at))) continue;
        const std::uint64_t length = loadU32(payload.data() + at + 4);
        if (at + 8 + length > payload.size()) continue;
        const EntryProperties properties = parseEntryProperties(payload.subspan(at + 8, length));
        const std::optional<std::string> gameTypeText = properties.first("gametype");
        const std::optional<std::string> paramsText = properties.first("params");
        if (!gameTypeText || !paramsText) return std::nullopt;
        const std::optional<std::uint32_t> gameType = parseHexId(*gameTypeText);
        if (!gameType) return std::nullopt;
        const std::string_view params = *paramsText;
        const std::size_t comma = params.find(',');
        const std::optional<std::uint32_t> renderId = parseHexId(params.substr(0, comma));
        if (!renderId) return std::nullopt;
        GroundRecord record{*gameType, *renderId, {}};
        if (comma == std::string_view::npos) return record;
        const std::optional<std::vector<double>> numbers = parseNumberList(params.substr(comma + 1));
        if (!numbers || numbers->size() < 6) return std::nullopt;
        if (!allFinite(std::span(*numbers).first(6))) return fail("Ground RSD has a non-finite pose");
        record.pose = poseFrom(*numbers);
        return record;
    }
    return std::nullopt;
}

namespace {

// The properties of a block body that placements read, found the way the
// entry property reader finds them (first occurrence of a key, comments cut,
// "key value" or "key = value"), without building the block's whole
// property list: a city's placement file has tens of thousands of blocks.
struct BlockKeys {
    std::optional<std::string_view> typeOf, alias, gameType, params;
};

bool keyIs(std::string_view key, std::string_view lowerName) { return equalsIgnoringAsciiCase(key, lowerName); }

BlockKeys blockKeys(std::string_view body) {
    BlockKeys keys;
    // A body with a NUL byte before its end is binary and has no properties.
    const std::size_t nul = body.find('\0');
    if (nul != std::string_view::npos && body.find_first_not_of('\0', nul) != std::string_view::npos) return keys;
    while (!body.empty()) {
        const std::size_t end = body.find('\n');
        std::string_view line = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        std::size_t comment = line.find(';');
        const std::size_t slashes = line.substr(0, comment).find("//");
        if (slashes < comment) comment = slashes;
        if (comment != std::string_view::npos) line = line.substr(0, comment);
        line = trimAsciiSpace(line);
        std::size_t keyEnd = 0;
        while (keyEnd < line.size() && !isAsciiSpace(line[keyEnd]) && line[keyEnd] != '=') ++keyEnd;
        if (keyEnd == 0 || keyEnd == line.size()) continue;
        std::string_view rest = line.substr(keyEnd);
        std::size_t at = 0;
        while (at < rest.size() && isAsciiSpace(rest[at])) ++at;
        if (at < rest.size() && rest[at] == '=') ++at;
        else if (at == 0) continue;
        const std::string_view key = line.substr(0, keyEnd);
        const std::string_view value = trimAsciiSpace(rest.substr(at));
        std::optional<std::string_view>* slot = keyIs(key, "typeof")     ? &keys.typeOf
                                                : keyIs(key, "alias")    ? &keys.alias
                                                : keyIs(key, "gametype") ? &keys.gameType
                                                : keyIs(key, "params")   ? &keys.params
                                                                         : nullptr;
        if (slot && !*slot) *slot = value;
    }
    return keys;
}

// Names compared without regard to ASCII case (the hex names are ASCII;
// other bytes compare as they are, as their decoded forms would).
struct CaseBlindHash {
    std::size_t operator()(std::string_view text) const {
        std::uint64_t hash = 14695981039346656037ull;
        for (char c : text) hash = (hash ^ static_cast<unsigned char>(asciiLower(c))) * 1099511628211ull;
        return static_cast<std::size_t>(hash);
    }
};
struct CaseBlindEqual {
    bool operator()(std::string_view a, std::string_view b) const { return equalsIgnoringAsciiCase(a, b); }
};

struct RawBlock {
    std::string_view name;  // trimmed
    std::string_view body;
};

// "<FILE name>body</FILE>" blocks, tags in any case, as parseFileBlocks finds them.
std::vector<RawBlock> rawBlocks(std::string_view text) {
    std::vector<RawBlock> blocks;
    blocks.reserve(text.size() / 64);  // a placement's two blocks take well over 64 bytes each
    auto findTag = [&](std::string_view tag, std::size_t from) {
        for (std::size_t at = text.find('<', from); at != std::string_view::npos; at = text.find('<', at + 1)) {
            if (at + tag.size() <= text.size() && equalsIgnoringAsciiCase(text.substr(at, tag.size()), tag)) return at;
        }
        return std::string_view::npos;
    };
    std::size_t at = 0;
    while (true) {
        const std::size_t open = findTag("<file", at);
        if (open == std::string_view::npos) break;
        const std::size_t nameStart = open + 5;
        if (nameStart >= text.size() || (!isAsciiSpace(text[nameStart]) && text[nameStart] != '>')) {
            at = nameStart;
            continue;
        }
        const std::size_t nameEnd = text.find('>', nameStart);
        if (nameEnd == std::string_view::npos) break;
        const std::size_t close = findTag("</file>", nameEnd + 1);
        if (close == std::string_view::npos) break;
        blocks.push_back({trimAsciiSpace(text.substr(nameStart, nameEnd - nameStart)),
                          text.substr(nameEnd + 1, close - nameEnd - 1)});
        at = close + 7;
    }
    return blocks;
}

std::string decodedText(std::string_view raw) {
    return decodeWindows1252(Bytes(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()));
}

}  // namespace

std::vector<MapPlacement> parsePlacementFile(Bytes bytes, std::span<const std::uint16_t> knownSlots) {
    // Tags, keys and numbers are ASCII, which windows-1252 shares: only the
    // names and aliases that are kept are decoded.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::vector<RawBlock> blocks = rawBlocks(text);
    // The first `.rsd` block of each name (any case) pairs with its `.res`;
    // names are looked up as views of the file's text.
    std::unordered_map<std::string_view, std::size_t, CaseBlindHash, CaseBlindEqual> rsdBlocks;
    rsdBlocks.reserve(blocks.size() / 2 + 1);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::string_view name = blocks[i].name;
        if (name.size() >= 4 && equalsIgnoringAsciiCase(name.substr(name.size() - 4), ".rsd")) {
            rsdBlocks.try_emplace(name.substr(0, name.size() - 4), i);
        }
    }
    std::vector<MapPlacement> placements;
    placements.reserve(blocks.size() / 2);
    for (const RawBlock& block : blocks) {
        const std::string_view name = block.name;
        if (name.size() < 4 || !equalsIgnoringAsciiCase(name.substr(name.size() - 4), ".res")) continue;
        const std::string_view hex = name.substr(0, name.size() - 4);
        const std::optional<std::uint32_t> id = parseHexDigits(hex);
        if (!id) continue;
        const BlockKeys res = blockKeys(block.body);
        if (!res.typeOf || *res.typeOf != "1") continue;
        const auto partner = rsdBlocks.find(hex);
        if (partner == rsdBlocks.end()) continue;
        const BlockKeys rsd = blockKeys(blocks[partner->second].body);
        if (!rsd.gameType || !rsd.params) continue;
        const std::optional<std::uint32_t> typeId = parseHexId(*rsd.gameType);
        const std::optional<std::vector<double>> numbers = parseNumberList(*rsd.params);
        if (!typeId || !numbers || (numbers->size() != 6 && numbers->size() != 7) || !allFinite(*numbers)) continue;
        MapPlacement placement;
        if (numbers->size() == 7) {
            const double seed = (*numbers)[6];
            if (seed != std::trunc(seed) || seed < INT32_MIN || seed > INT32_MAX) continue;
            placement.seed = static_cast<std::int32_t>(seed);
        }
        const std::uint16_t slot = static_cast<std::uint16_t>(*typeId >> 16);
        if (slot != 0 && std::find(knownSlots.begin(), knownSlots.end(), slot) == knownSlots.end()) continue;
        placement.id = *id;
        if (res.alias) placement.alias = decodedText(*res.alias);
        placement.typeId = *typeId;
        placement.pose = poseFrom(*numbers);
        placements.push_back(std::move(placement));
    }
    return placements;
}

}  // namespace velk::world

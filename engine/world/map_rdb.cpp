#include "engine/world/map_rdb.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <string>
#include <unordered_map>

#include "engine/base/ascii.h"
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

std::optional<double> parseNumber(std::string_view text) {
    text = trimAsciiSpace(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // strtod also reads "nan" and "inf": a pose that spells them is a
    // number, and the finiteness rules decide what happens to it.
    if (text.empty() || isAsciiSpace(text.front())) return std::nullopt;
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return std::nullopt;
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

std::vector<MapPlacement> parsePlacementFile(Bytes bytes, std::span<const std::uint16_t> knownSlots) {
    const std::vector<FileBlock> blocks = parseFileBlocks(bytes);
    // The first `.rsd` block of each name (lower case) pairs with its `.res`.
    std::unordered_map<std::string, const FileBlock*> rsdBlocks;
    for (const FileBlock& block : blocks) {
        const std::string name = asciiLower(block.name);
        if (name.ends_with(".rsd")) rsdBlocks.try_emplace(name, &block);
    }
    std::vector<MapPlacement> placements;
    for (const FileBlock& block : blocks) {
        const std::string name = asciiLower(block.name);
        if (!name.ends_with(".res")) continue;
        const std::string_view hex = std::string_view(name).substr(0, name.size() - 4);
        const std::optional<std::uint32_t> id = parseHexDigits(hex);
        if (!id) continue;
        const std::optional<std::string> typeOf = block.properties.first("typeof");
        if (!typeOf || trimAsciiSpace(*typeOf) != "1") continue;
        const auto partner = rsdBlocks.find(std::string(hex) + ".rsd");
        if (partner == rsdBlocks.end()) continue;
        const EntryProperties& rsd = partner->second->properties;
        const std::optional<std::string> gameTypeText = rsd.first("gametype");
        const std::optional<std::string> paramsText = rsd.first("params");
        if (!gameTypeText || !paramsText) continue;
        const std::optional<std::uint32_t> typeId = parseHexId(*gameTypeText);
        const std::optional<std::vector<double>> numbers = parseNumberList(*paramsText);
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
        placement.alias = block.properties.first("alias").value_or("");
        placement.typeId = *typeId;
        placement.pose = poseFrom(*numbers);
        placements.push_back(std::move(placement));
    }
    return placements;
}

}  // namespace velk::world

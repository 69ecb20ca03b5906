/*
 * Assembles the pieces a map is made of: ICFG object-type payloads, ground payloads ending in a
 * length-prefixed RSD chunk, and the CRLF .res/.rsd text blocks of one placement.
 */
#include "engine/world/map_writer.h"

#include <format>


namespace velk::world {

std::vector<std::uint8_t> icfgPayload(std::string_view subtype, std::string_view cfgText) {
    std::vector<std::uint8_t> payload{'I', 'C', 'F', 'G', 0, 0, 0, 0};
    payload.insert(payload.end(), subtype.begin(), subtype.end());
    payload.push_back(0);
    payload.insert(payload.end(), cfgText.begin(), cfgText.end());
    while (payload.size() < 16) payload.push_back(0);
    return payload;
}

std::vector<std::uint8_t> groundPayload(std::string_view rsdText, std::vector<std::uint8_t> prefix) {
    std::vector<std::uint8_t> payload = std::move(prefix);
    payload.insert(payload.end(), {'R', 'S', 'D', 0});
    const auto length = static_cast<std::uint32_t>(rsdText.size());
    // The text length as four little-endian bytes: 300 characters give 2C 01 00 00.
    for (int i = 0; i < 4; ++i) payload.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    payload.insert(payload.end(), rsdText.begin(), rsdText.end());
    return payload;
}

void appendPlacementBlocks(std::string& out, const MapPlacement& placement) {
    const Vec3& p = placement.pose.position;
    const Vec3& r = placement.pose.rotation;
    // Both files are named by the id in lowercase hex, so id 255 gives ff.res and ff.rsd.
    out += std::format("<FILE {:x}.res>\r\ntypeof 1\r\n", placement.id);
    if (!placement.alias.empty()) out += std::format("alias {}\r\n", placement.alias);
    out += std::format("</FILE>\r\n<FILE {:x}.rsd>\r\ngametype 0x{:x}\r\nparams {},{},{},{},{},{}", placement.id,
                       placement.typeId, p[0], p[1], p[2], r[0], r[1], r[2]);
    // A seed, when set, becomes a seventh value after the six pose numbers.
    if (placement.seed) out += std::format(",{}", *placement.seed);
    out += "\r\n</FILE>\r\n";
}

}  // namespace velk::world

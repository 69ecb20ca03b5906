/*
 * Checks map fog and scene-light settings and reads directional light resources from entry
 * properties. The colour checks share `isColour`. Each light vector goes through `vectorOf`: it
 * reads the first value of a key, splits it on ASCII space with `numbers`, and reads every token
 * through `parseNumberList`. A wrong count or a non-finite value fails the whole light, while an
 * absent key leaves the `MapLight` default in place.
 */
#include "engine/world/map_scene.h"

#include <cmath>
#include <format>
#include <optional>
#include <vector>

#include "engine/base/ascii.h"
#include "engine/data/entry_properties.h"
#include "engine/world/map_rdb.h"

namespace velk::world {
namespace {

// A NaN or infinity is stopped by `isfinite` before the range test; 1.5 fails the `trunc` test,
// and 0x1000000 is one past the top.
bool isColour(double value) { return std::isfinite(value) && value >= 0 && value <= 0xFFFFFF && value == std::trunc(value); }

// White-space separated numbers, all finite; nothing otherwise.
std::optional<std::vector<double>> numbers(std::string_view text) {
    std::vector<double> values;
    while (true) {
        // Each space-separated token is read as a one-item list, so "1,2" yields two values and is
        // refused by the size check.
        text = trimAsciiSpace(text);
        if (text.empty()) break;
        std::size_t end = 0;
        while (end < text.size() && !isAsciiSpace(text[end])) ++end;
        const auto value = parseNumberList(text.substr(0, end));
        // Infinities and NaN, which `parseNumberList` accepts, are refused here.
        if (!value || value->size() != 1 || !std::isfinite((*value)[0])) return std::nullopt;
        values.push_back((*value)[0]);
        text.remove_prefix(end);
    }
    return values;
}

Result<std::optional<std::vector<double>>> vectorOf(const EntryProperties& properties, std::string_view key,
                                                    std::size_t length) {
    // An absent key is success with an empty optional, so the caller keeps its default; a present
    // but bad value fails.
    const std::optional<std::string> text = properties.first(key);
    if (!text) return std::optional<std::vector<double>>();
    auto values = numbers(*text);
    if (!values || values->size() != length) return fail(std::format("Invalid RPK light {}", key));
    return values;
}

}  // namespace

Vec3 defaultSunDirection() {
    // The length is √50 ≈ 7.071, which gives about (0.424, 0.707, 0.566).
    const double length = std::sqrt(3.0 * 3 + 5 * 5 + 4 * 4);
    return {3 / length, 5 / length, 4 / length};
}

Result<MapFog> checkMapFog(double color, double near, double far) {
    if (!isColour(color) || !std::isfinite(near) || !std::isfinite(far) || near < 0 || far <= near) {
        return fail("Invalid map fog settings");
    }
    return MapFog{static_cast<std::uint32_t>(color), near, far};
}

Result<SceneLight> checkSceneLight(double diffuse, double ambient, double specular) {
    if (!isColour(diffuse) || !isColour(ambient) || !isColour(specular)) return fail("Invalid scene light color");
    return SceneLight{static_cast<std::uint32_t>(diffuse), static_cast<std::uint32_t>(ambient),
                      static_cast<std::uint32_t>(specular)};
}

Result<MapFog> checkGroundFog(std::int32_t color, double near, double far) {
    // Unlike `checkMapFog`, the colour is never checked here; only the range can fail, and near
    // equal to far fails.
    if (!std::isfinite(near) || !std::isfinite(far) || near < 0 || near >= far) {
        return fail(std::format("Invalid GroundRef fog range: {}..{}", near, far));
    }
    // The cast and the mask keep the low 24 bits: -1 becomes 0xFFFFFFFF, then 0xFFFFFF.
    return MapFog{static_cast<std::uint32_t>(color) & 0xFFFFFF, near, far};
}

Result<MapLight> parseMapLight(const EntryProperties& properties) {
    const std::optional<std::string> type = properties.first("type");
    // The type is trimmed and lower-cased before comparing, but the error message shows it as
    // written.
    if (!type || asciiLower(trimAsciiSpace(*type)) != "directional") {
        return fail(std::format("Unsupported RPK light type: {}", type ? *type : std::string("missing")));
    }
    MapLight light;
    // Component 0 of `diffuse` and `ambient` is read but dropped; only components 1 to 3 are used.
    if (const auto diffuse = TRY(vectorOf(properties, "diffuse", 4))) light.color = {(*diffuse)[1], (*diffuse)[2], (*diffuse)[3]};
    if (const auto ambient = TRY(vectorOf(properties, "ambient", 4))) light.ambient = {(*ambient)[1], (*ambient)[2], (*ambient)[3]};
    // `specular` is checked for length and finiteness only, and its value is discarded, so a bad
    // specular still fails the light.
    TRY(vectorOf(properties, "specular", 4));
    if (const auto position = TRY(vectorOf(properties, "position", 3))) light.position = {(*position)[0], (*position)[1], (*position)[2]};
    if (const auto direction = TRY(vectorOf(properties, "direction", 3))) {
        // A direction of (0, -3, 4) has length 5 and becomes (0, -0.6, 0.8).
        const double length = std::hypot((*direction)[0], (*direction)[1], (*direction)[2]);
        if (length == 0) return fail("RPK light direction is zero");
        light.direction = {(*direction)[0] / length, (*direction)[1] / length, (*direction)[2] / length};
    }
    return light;
}

}  // namespace velk::world

// The scene a map is lit and fogged with: the defaults a map starts from,
// the checks of the settings scripts and the workbench change (fog, scene
// light colours, a ground's fog range), and the light resources of a pack
// (a directional sun and an ambient term).
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/base/result.h"
#include "engine/world/map_placement.h"

namespace velk {
class EntryProperties;
}

namespace velk::world {

struct MapFog {
    std::uint32_t color = 0x8295A3;
    double near = 260;
    double far = 900;
    friend bool operator==(const MapFog&, const MapFog&) = default;
};

struct SceneLight {
    std::uint32_t diffuse = 0xFFDDB8;
    std::uint32_t ambient = 0xE5EFFF;
    std::uint32_t specular = 0xFFFFFF;
    friend bool operator==(const SceneLight&, const SceneLight&) = default;
};

// The lighting every map starts with.
struct SceneDefaults {
    static constexpr std::uint32_t kHemisphereSky = 0xE5EFFF;
    static constexpr std::uint32_t kHemisphereGround = 0x47524B;
    static constexpr double kHemisphereIntensity = 2.5;
    static constexpr std::uint32_t kSunColor = 0xFFDDB8;
    static constexpr double kSunIntensity = 3;
    static constexpr double kSunDistance = 250;
};
// (3, 5, 4) normalised.
Vec3 defaultSunDirection();

// A colour that is an integer 0…0xFFFFFF, near ≥ 0, far > near, all finite;
// else "Invalid map fog settings".
Result<MapFog> checkMapFog(double color, double near, double far);
// Three integers 0…0xFFFFFF; else "Invalid scene light color".
Result<SceneLight> checkSceneLight(double diffuse, double ambient, double specular);
// A ground's fog: near and far finite with 0 ≤ near < far, else
// "Invalid GroundRef fog range: {near}..{far}"; the colour keeps its low 24 bits.
Result<MapFog> checkGroundFog(std::int32_t color, double near, double far);

// A light resource (entry type 13): only directional lights; the colour is
// `diffuse` components 1–3, the ambient term `ambient` components 1–3.
struct MapLight {
    Vec3 color{1, 1, 1};
    Vec3 ambient{0, 0, 0};
    Vec3 position{0, 0, 0};
    Vec3 direction{0, -1, 0};  // unit
};
// Fails with "Unsupported RPK light type: {type}" (the word "missing" for no
// type), "Invalid RPK light {key}" for a vector of the wrong length or not
// finite, "RPK light direction is zero".
Result<MapLight> parseMapLight(const EntryProperties& properties);

}  // namespace velk::world

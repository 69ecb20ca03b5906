/*
 * Checks the scene validators at the edges of their ranges and the light reader on properties
 * parsed from text. Every failure is matched against its exact message.
 */
#include "engine/world/map_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/data/entry_properties.h"

namespace velk::world {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(MapScene, FogSettingsAreChecked) {
    struct Case {
        double color, near, far;
        bool valid;
    };
    // The cases sit on the boundaries: colour 0xFFFFFF passes and 0x1000000 fails, near 0 passes,
    // and a far equal to or below near fails.
    const Case cases[] = {
        {0x8295A3, 260, 900, true}, {0, 0, 0.5, true},        {0xFFFFFF, 10, 11, true},
        {0x1000000, 10, 20, false}, {-1, 10, 20, false},      {1.5, 10, 20, false},
        {0, -1, 20, false},         {0, 20, 20, false},       {0, 30, 20, false},
        {0, kNan, 20, false},       {0, 10, INFINITY, false},
    };
    for (const Case& c : cases) {
        const auto fog = checkMapFog(c.color, c.near, c.far);
        EXPECT_EQ(bool(fog), c.valid) << c.color << " " << c.near << " " << c.far;
        // Every way of failing gives the same message, whichever setting is at fault.
        if (!fog) EXPECT_EQ(fog.error().message(), "Invalid map fog settings");
    }
    EXPECT_EQ(checkMapFog(0x123456, 5, 50).value(), (MapFog{0x123456, 5, 50}));
}

TEST(MapScene, SceneLightAndGroundFog) {
    EXPECT_EQ(checkSceneLight(0xFFFFFF, 0, 0x808080).value(), (SceneLight{0xFFFFFF, 0, 0x808080}));
    // Each tuple breaks exactly one of the three colours: negative, one past the top, or
    // fractional.
    for (const auto& [d, a, s] : {std::tuple{-1.0, 0.0, 0.0}, {0.0, 16777216.0, 0.0}, {0.0, 0.0, 0.5}}) {
        const auto light = checkSceneLight(d, a, s);
        ASSERT_FALSE(light);
        EXPECT_EQ(light.error().message(), "Invalid scene light color");
    }
    // -1 keeps only its low 24 bits, giving 0xFFFFFF, and ground fog never fails on colour.
    EXPECT_EQ(checkGroundFog(-1, 0, 100).value(), (MapFog{0xFFFFFF, 0, 100}));
    const auto backwards = checkGroundFog(0, 300, 200);
    ASSERT_FALSE(backwards);
    // The range is printed through `std::format`, so 300 and 200 show with no decimals.
    EXPECT_EQ(backwards.error().message(), "Invalid GroundRef fog range: 300..200");
    EXPECT_FALSE(checkGroundFog(0, 5, 5));
    EXPECT_FALSE(checkGroundFog(0, -1, 5));
}

// Builds real `EntryProperties` from text, so the light reader sees the same input it gets from a
// pack.
EntryProperties properties(std::string_view text) {
    return parseEntryProperties(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(MapScene, LightResources) {
    // (0, -3, 4) has length 5, so the unit direction is (0, -0.6, 0.8); the first diffuse and
    // ambient numbers are dropped.
    const auto sun = parseMapLight(properties("type directional\ndirection 0 -3 4\ndiffuse 1 0.5 0.25 1\nambient 1 0.1 0.2 0.3\n"));
    ASSERT_TRUE(sun) << sun.error().message();
    EXPECT_EQ(sun->color, (Vec3{0.5, 0.25, 1}));
    EXPECT_EQ(sun->ambient, (Vec3{0.1, 0.2, 0.3}));
    EXPECT_DOUBLE_EQ(sun->direction[1], -0.6);
    EXPECT_DOUBLE_EQ(sun->direction[2], 0.8);
    // The type is checked before any vector, so a text with no type fails on the type even when
    // its direction is fine. A two-number direction fails on its length.
    const std::pair<const char*, const char*> failures[] = {
        {"type spot\n", "Unsupported RPK light type: spot"},
        {"direction 0 1 0\n", "Unsupported RPK light type: missing"},
        {"type directional\ndirection 0 0\n", "Invalid RPK light direction"},
        {"type directional\ndiffuse 1 nan 1 1\n", "Invalid RPK light diffuse"},
        {"type directional\ndirection 0 0 0\n", "RPK light direction is zero"},
    };
    for (const auto& [text, message] : failures) {
        const auto light = parseMapLight(properties(text));
        ASSERT_FALSE(light) << text;
        EXPECT_EQ(light.error().message(), message);
    }
    // The default sun direction must be unit length to within 1e-12.
    EXPECT_NEAR(std::hypot(defaultSunDirection()[0], defaultSunDirection()[1], defaultSunDirection()[2]), 1.0, 1e-12);
}

}  // namespace
}  // namespace velk::world

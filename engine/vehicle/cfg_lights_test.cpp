/*
 * Tests the lamp logic: the light mask against car state and which renders it lights. It also
 * covers the flag swaps for one folder's tail-lamp meshes and the indicator flares added for cars
 * lacking rear indicators. Finally, it checks that light resources parse with their defaults and
 * that every malformed value is rejected with the same message.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/data/entry_properties.h"
#include "engine/data/rpak_writer.h"
#include "engine/vehicle/part_config.h"

namespace velk::vehicle {
namespace {

TEST(CfgLights, MaskFollowsTheCarsState) {
    // Designated initialisers set only the named inputs; the rows straddle the 6 and 18 hour
    // limits.
    const struct {
        LightInputs inputs;
        std::uint32_t mask;
    } cases[] = {
        {{}, 0},
        {{.braking = true}, kBrakeLamps},
        {{.reverseGear = true}, kReverseLamps},
        {{.engineRunning = true, .hourOfDay = 12}, 0},
        {{.engineRunning = true, .hourOfDay = 5.99}, kHeadLamps},
        {{.engineRunning = true, .hourOfDay = 6}, 0},
        {{.engineRunning = true, .hourOfDay = 17.99}, 0},
        {{.engineRunning = true, .hourOfDay = 18}, kHeadLamps},
        {{.engineRunning = false, .hourOfDay = 22}, 0},
        {{.leftIndicator = true}, kLeftIndicator},
        {{.braking = true, .rightIndicator = true}, kBrakeLamps | kRightIndicator},
    };
    for (const auto& c : cases) EXPECT_EQ(lightMask(c.inputs), c.mask) << c.inputs.hourOfDay;

    // A render with no flags is lit even by an empty mask.
    EXPECT_TRUE(renderLit(0, 0));
    EXPECT_FALSE(renderLit(kBrakeLamps, kHeadLamps));
    EXPECT_TRUE(renderLit(kBrakeLamps | kHeadLamps, kHeadLamps));
    EXPECT_TRUE(isLampRender(kRightIndicator | 256));
    // None of these bits is expected among the lamp bits, while kRightIndicator above makes its
    // render a lamp.
    EXPECT_FALSE(isLampRender(8 | 64 | 128 | 256));
}

TEST(CfgLights, TailLampMeshesWithSwappedMarks) {
    // The second row checks case and backslashes. The third keeps brake alone, since the swap
    // needs the headlamp bit. The last two rows change folder or file and are left unchanged.
    const struct {
        const char* path;
        std::uint32_t flags;
        std::uint32_t read;
    } cases[] = {
        {"cars/racers/rovuda_data/meshes/l_taillights_city.scx", kHeadLamps | kBrakeLamps, kLeftIndicator | kBrakeLamps},
        {"Cars\\Racers\\Rovuda_Data\\Meshes\\R_TAILLIGHTS_CITY.SCX", kHeadLamps, kRightIndicator},
        {"cars/racers/rovuda_data/meshes/l_taillights_city.scx", kBrakeLamps, kBrakeLamps},
        {"cars/racers/rovuda_data/meshes/l_taillights_indicator.scx", kLeftIndicator, kHeadLamps},
        {"cars/racers/rovuda_data/meshes/r_taillights_indicator.scx", kRightIndicator | 8, kHeadLamps | 8},
        {"cars/racers/other_data/meshes/l_taillights_city.scx", kHeadLamps, kHeadLamps},
        {"cars/racers/rovuda_data/meshes/taillights.scx", kHeadLamps, kHeadLamps},
    };
    for (const auto& c : cases) EXPECT_EQ(remappedLampFlags(c.path, c.flags), c.read) << c.path;
}

TEST(CfgLights, IndicatorFlaresForCarsWithoutIndicators) {
    // Rear is +Z, left is −X.
    const std::vector<LampPlacement> plain = {
        {kHeadLamps, {-0.6, 0.7, -2}},   // front left headlamp: not rear
        {kHeadLamps, {-0.6, 0.8, 2}},    // rear left tail lamp
        {kReverseLamps, {-0.4, 0.8, 2}}, // rear left reverse lamp: preferred
        {kHeadLamps, {0.6, 0.8, 2}},     // rear right tail lamp
    };
    // Left has a tail lamp at 1 and a reverse lamp at 2, and the reverse lamp wins. Right has only
    // the tail lamp at 3. The front headlamp at 0 is never a host.
    EXPECT_EQ(addedIndicators(plain),
              (std::vector<AddedIndicator>{{2, kLeftIndicator}, {3, kRightIndicator}}));

    // A rear lamp that indicates on a side leaves that side alone; front
    // indicators do not count.
    const std::vector<LampPlacement> leftOnly = {
        {kLeftIndicator, {-0.6, 0.8, 2}},
        {kRightIndicator, {0.6, 0.8, -2}},
        {kBrakeLamps, {0.6, 0.8, 2}},
    };
    // Left is already indicated. The right indicator is at the front, so it does not count, and
    // the right rear lamp is brake only, so no host exists.
    EXPECT_TRUE(addedIndicators(leftOnly).empty());
    EXPECT_TRUE(addedIndicators({}).empty());
}

// Builds properties from plain "key value" lines through the payload writer and parser.
EntryProperties properties(std::string_view text) { return parseEntryProperties(propertyPayload(text)); }

TEST(CfgLights, LightResources) {
    const auto full = properties(
        "lf_texture 0x31\n"
        "lf_glow_colortype 2\n"
        "lf_glow_color 1 0.5 0.5 0.5\n"
        "position 0.6 0.7 -2.1\n"
        "direction 0 -0.1 -1\n"
        "lf_glow_maxsize 14\n"
        "phi 1\n"
        "type Spot\n"
        "atth_texture 0x32\n"
        "attv_texture 0x33\n"
        "diffuse 1 1 0.9 0.7\n"
        "range 60\n");
    ASSERT_TRUE(isLightResource(full));
    const auto light = parseVehicleLight(full, "cars/x.rpk", 9);
    ASSERT_TRUE(light.has_value()) << light.error().message();
    EXPECT_EQ(light->flareTexture, 0x31u);
    EXPECT_EQ(light->position, (Vec3{0.6, 0.7, -2.1}));
    EXPECT_EQ(light->glowMaxSize, 14);
    EXPECT_EQ(light->glowOffset, 0);
    // No theta is given, so it is 0.7 times the phi of 1.
    EXPECT_EQ(light->theta, 0.7);  // 0.7 × phi
    EXPECT_EQ(light->range, 60);
    EXPECT_TRUE(light->hasBeam());
    // Diffuse "1 1 0.9 0.7" drops its leading alpha, leaving (1, 0.9, 0.7).
    EXPECT_EQ(light->flareColor(), (Vec3{1, 0.9, 0.7}));  // colour type 2: from diffuse
    EXPECT_EQ(light->beamColor(), (Vec3{1, 0.9, 0.7}));

    // Only the required texture and a glow colour are given. Colour type 0 takes the flare from
    // the glow colour "1 1 0 0", giving (1, 0, 0).
    const auto defaults = parseVehicleLight(properties("lf_texture 0x31\nlf_glow_color 1 1 0 0\n"), "p.rpk", 1);
    ASSERT_TRUE(defaults.has_value());
    EXPECT_EQ(defaults->direction, (Vec3{0, 0, -1}));
    EXPECT_EQ(defaults->phi, M_PI);
    EXPECT_NEAR(defaults->theta, 0.7 * M_PI, 1e-15);
    EXPECT_EQ(defaults->range, 100);
    EXPECT_FALSE(defaults->hasBeam());
    EXPECT_EQ(defaults->flareColor(), (Vec3{1, 0, 0}));
    EXPECT_FALSE(isLightResource(properties("sourcefile a.png")));

    // The rows cover a wrong count, non-finite or non-numeric values, and textures that are not
    // resource tokens.
    const char* broken[] = {
        "lf_texture 0x31\nposition 1 2\n",
        "lf_texture 0x31\ndirection 0 0 -1 0\n",
        "lf_texture 0x31\nlf_glow_color 1 1 1\n",
        "lf_texture 0x31\nrange inf\n",
        "lf_texture 0x31\nphi nan\n",
        "lf_texture 0x31\nlf_glow_maxsize =\n",
        "lf_texture texture.png\n",
        "lf_texture 0x31\natth_texture beam\n",
    };
    for (const char* text : broken) {
        const auto result = parseVehicleLight(properties(text), "cars/x.rpk", 9);
        ASSERT_FALSE(result.has_value()) << text;
        // The message is the same whichever property failed.
        EXPECT_EQ(result.error().message(), "Invalid vehicle light cars/x.rpk:9") << text;
    }
}

}  // namespace
}  // namespace velk::vehicle

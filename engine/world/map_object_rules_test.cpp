/*
 * Table tests for the object rules, each reporting the failing alias. A local render helper builds
 * RenderConfig values from an id, an optional lod pair and optional flags for the
 * render-selection, daypart and variant tests.
 */
#include "engine/world/map_object_rules.h"

#include <gtest/gtest.h>

namespace velk::world {
namespace {

TEST(MapObjectRules, CategoryFromAlias) {
    // Matches sit beside near misses with the same prefix, such as "palm" and "palmhouse", "bin"
    // and "binocular", "lamp" and "lamppost"; " Palm " checks trimming and case.
    const std::pair<const char*, ObjectCategory> cases[] = {
        {"fa12", ObjectCategory::Trees},          {"FA3b_lod2", ObjectCategory::Trees},
        {"fa7-lod", ObjectCategory::Trees},       {"fa", ObjectCategory::Other},
        {"fa12_lodx", ObjectCategory::Other},     {"tree_obj_3", ObjectCategory::Trees},
        {" Palm ", ObjectCategory::Trees},        {"palmhouse", ObjectCategory::Other},
        {"lampa_2", ObjectCategory::Streetlights}, {"lamp", ObjectCategory::Streetlights},
        {"lamppost", ObjectCategory::Other},      {"pozna", ObjectCategory::Streetlights},
        {"trafficlamp_a", ObjectCategory::Streetlights}, {"kuka_1", ObjectCategory::Bins},
        {"bin", ObjectCategory::Bins},            {"binocular", ObjectCategory::Other},
        {"wheel", ObjectCategory::SmallProps},    {"wheel_2", ObjectCategory::Other},
        {"tabla3", ObjectCategory::SmallProps},   {"korlat_x", ObjectCategory::SmallProps},
        {"reklamok", ObjectCategory::Other},      {"house", ObjectCategory::Other},
    };
    for (const auto& [alias, expected] : cases) {
        EXPECT_EQ(objectCategory(alias), expected) << alias;
    }
}

TEST(MapObjectRules, BuildingAliases) {
    // "AREA_167_egyedi_B" lowercases to a single trailing letter and passes; "area_40" fails
    // because 40 is not listed.
    const std::pair<const char*, bool> cases[] = {
        {"krthaz12", true},  {"krthaz", false},      {"12x4_corner", true}, {"3p2x10_a", true},
        {"3px10_a", false},  {"12x4", false},        {"hotel_3_egyedi", true}, {"hotel__egyedi", false},
        {"AREA_167_egyedi_B", true}, {"area_41_egyedi", true}, {"area_40_egyedi", false},
        {"area_17_egyedi_bc", false},
    };
    for (const auto& [alias, expected] : cases) {
        EXPECT_EQ(isBuildingAlias(alias), expected) << alias;
    }
}

TEST(MapObjectRules, TrafficFixtures) {
    using K = TrafficFixtureKind;
    // An empty subtype forces alias matching: "bus_stop_shelter" holds "stop" as a delimited word,
    // while "nonstop" and "stopper" do not.
    const std::tuple<const char*, const char*, std::optional<K>> cases[] = {
        {"trlight", "anything", K::Signal}, {"", "STOP", K::Stop},       {"", "sign_stop.001", K::Stop},
        {"", "stopsign", K::Stop},          {"", "stop2", K::Stop},      {"", "bus_stop_shelter", K::Stop},
        {"", "stopper", std::nullopt},      {"", "nonstop", std::nullopt}, {"", "Give Way", K::Yield},
        {"", "tabla_giveway", K::Yield},    {"", "yield-3", K::Yield},   {"", "yielding", std::nullopt},
    };
    for (const auto& [subtype, alias, expected] : cases) {
        EXPECT_EQ(trafficFixtureKind(subtype, alias), expected) << alias;
    }
}

TEST(MapObjectRules, NightWord) {
    const std::pair<const char*, bool> cases[] = {
        {"lamp_night", true}, {"Night", true}, {"a\\night.scx", true}, {"night.x", true},
        {"x.night", false},   {"nightly", false}, {"knight", false},  {"lamp-night-2", true},
    };
    for (const auto& [alias, expected] : cases) {
        EXPECT_EQ(aliasNamesNight(alias), expected) << alias;
    }
}

// Only resource, lod and flags are set; every other field keeps its default.
vehicle::RenderConfig render(std::uint32_t id, std::optional<std::array<std::uint32_t, 2>> lod,
                             std::optional<std::uint32_t> flags = std::nullopt) {
    vehicle::RenderConfig config;
    config.resource = id;
    config.lod = lod;
    config.flags = flags;
    return config;
}

TEST(MapObjectRules, OnlyTheLargestLodRenderIsUsed) {
    using Lod = std::array<std::uint32_t, 2>;
    // Indices 0, 2 and 3 have sums 50, 250 and 250, and index 1 has no lod pair, so it is always
    // kept.
    EXPECT_EQ(selectedRenders({render(1, Lod{0, 50}), render(2, std::nullopt), render(3, Lod{50, 200}),
                               render(4, Lod{100, 150})}),
              (std::vector<std::size_t>{1, 2}));  // 250 vs 250: the larger second value wins
    // A full tie keeps the first render only.
    EXPECT_EQ(selectedRenders({render(1, Lod{10, 10}), render(2, Lod{10, 10})}), (std::vector<std::size_t>{0}));
    // Without lod pairs every render is used.
    EXPECT_EQ(selectedRenders({render(1, std::nullopt), render(2, std::nullopt)}),
              (std::vector<std::size_t>{0, 1}));
}

TEST(MapObjectRules, DaypartsNeedBothKindsOfLampRender) {
    // One 4|64 render and one 4-only render switch dayparts on, while the flagless render stays
    // Always.
    const auto both = renderDayparts({render(1, std::nullopt, 4 | 64), render(2, std::nullopt, 4),
                                      render(3, std::nullopt)});
    EXPECT_EQ(both, (std::vector<Daypart>{Daypart::Day, Daypart::Night, Daypart::Always}));
    // A night lamp alone, next to an unrelated flag, splits nothing.
    const auto onlyNight = renderDayparts({render(1, std::nullopt, 4), render(2, std::nullopt, 1)});
    EXPECT_EQ(onlyNight, (std::vector<Daypart>{Daypart::Always, Daypart::Always}));
}

TEST(MapObjectRules, VariantIndexFromSeedOrPositionHash) {
    // Seed 0 counts as present; −1 falls back to the hash: 10.5 + 2.25 + 3.5 = 16.25, which gives
    // 16.
    EXPECT_EQ(variantIndex(7, {100, 0, 0}), 7u);
    EXPECT_EQ(variantIndex(0, {100, 0, 0}), 0u);
    EXPECT_EQ(variantIndex(-1, {10.5, 2.25, 3.5}), 16u);
    // −10.75 truncates to −10, whose low 31 bits are 0x7FFFFFF6.
    EXPECT_EQ(variantIndex(std::nullopt, {-10.75, 0, 0}), 0x7FFFFFF6u);
    // Single precision: 16777216 + 1 rounds back to 16777216 before adding z.
    EXPECT_EQ(variantIndex(std::nullopt, {16777216, 1, 1}), 16777216u);
}

}  // namespace
}  // namespace velk::world

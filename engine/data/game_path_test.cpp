/*
 * Tests the path rules case by case. It covers normalisation of separators, dots and letter case
 * across ASCII, Latin, Greek and Cyrillic letters, and the inputs that must fail. It also covers
 * the vehicle save test and that dotted and path-style pack names reach the same path.
 */
#include "engine/data/game_path.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

TEST(GamePath, NormalisesSeparatorsDotsAndCase) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"./Data//Cars/X.RPK", "data/cars/x.rpk"},
        {"\\x", "x"},
        {"cars\\racers\\Rovuda.rpk", "cars/racers/rovuda.rpk"},
        {"a/./b/", "a/b"},
        {"", ""},
        {"..a/b..", "..a/b.."},  // only whole ".." segments climb
        {"Save/Career/Slot1/PlayerCar", "save/career/slot1/playercar"},
        {"Maps/\xc3\x9c""BER/\xc5\xa0koda\xc5\xb8.RPK", "maps/\xc3\xbc""ber/\xc5\xa1koda\xc3\xbf.rpk"},  // Ü Š Ÿ
        {"\xd0\x9c\xce\xa3", "\xd0\xbc\xcf\x83"},  // Cyrillic and Greek capitals
    };
    // Every case must succeed; a refusal prints its error message next to the input.
    for (const auto& c : cases) {
        const auto result = normalizeGamePath(c.in);
        ASSERT_TRUE(result.has_value()) << c.in << ": " << result.error().message();
        EXPECT_EQ(*result, c.out) << c.in;
    }
}

TEST(GamePath, RejectsClimbingAndAbsolutePaths) {
    // Covers each refusal: ".." between backslashes, a bare "..", drive letters with and without a
    // separator, and a leading slash alone or before a name.
    for (const char* path : {"a\\..\\b", "..", "a/../b", "C:/x", "c:x", "z:\\x", "/x", "/"}) {
        const auto result = normalizeGamePath(path);
        ASSERT_FALSE(result.has_value()) << path;
        EXPECT_EQ(result.error().message(), "Invalid relative asset path") << path;
    }
}

TEST(GamePath, RecognisesVehicleSaves) {
    const struct {
        const char* path;
        bool vehicle;
    } cases[] = {
        {"save/cars/MyCar", true},
        {"Save\\Cars\\Sub\\Car", true},
        {"save/cars/car.sav", false},
        {"save/cars/car.", true},  // a trailing dot is not an extension
        {"save/career/slot1/playercar", true},
        {"SAVE/CAREER/Slot 2/PlayerCar_3", true},
        {"save/career/slot1/other", false},
        {"save/career/playercar", false},
        {"save/career/a/b/playercar", false},
        {"save/career/slot1/playercar.bak", false},
        {"cars/racers/x", false},
        {"save/cars.d/x", false},
    };
    // "save/cars.d/x" fails because it does not begin with "save/cars/". Folders nested below
    // "save/cars/" still count.
    for (const auto& c : cases) EXPECT_EQ(isVehicleSavePath(c.path), c.vehicle) << c.path;
}

TEST(PackPath, DottedAndPathFormsNameTheSamePack) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"cars.racers.Rovuda", "cars/racers/rovuda.rpk"},
        {"cars/racers/Rovuda.rpk", "cars/racers/rovuda.rpk"},
        {"cars\\racers\\Rovuda", "cars/racers/rovuda.rpk"},
        {"cars.racers.Rovuda.RPK", "cars/racers/rovuda.rpk"},
        {"maps/v1.2/city", "maps/v1.2/city.rpk"},  // a path keeps its dots
        {"__runtime/textures.rpk", "__runtime/textures.rpk"},
    };
    // Dotted names and names with either separator, with or without the suffix in any case, all
    // end as one lower-case path with ".rpk".
    for (const auto& c : cases) {
        const auto result = normalizePackPath(c.in);
        ASSERT_TRUE(result.has_value()) << c.in;
        EXPECT_EQ(*result, c.out) << c.in;
    }
    // Errors from normalizeGamePath come back unchanged through normalizePackPath.
    EXPECT_EQ(normalizePackPath("../x").error().message(), "Invalid relative asset path");
    EXPECT_EQ(normalizePackPath("C:\\x").error().message(), "Invalid relative asset path");
}

}  // namespace
}  // namespace velk

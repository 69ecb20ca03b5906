/*
 * Tests GameCatalogue's index and the catalogue's byte form. It checks which record wins a
 * normalised path, how resolve reports missing and invalid paths, and that every truncated
 * transfer fails to decode.
 */
#include "engine/data/game_catalogue.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

TEST(GameCatalogue, LaterRecordsWinTheirNormalisedPath) {
    // "A.rpk" and "a.rpk" both normalise to "a.rpk", so record 3 is indexed. "../bad" cannot be
    // normalised and appears only in the list.
    const GameCatalogue catalogue({{"A.rpk", 1}, {"cars/X.rpk", 2}, {"a.rpk", 3}, {"../bad", 4}});
    EXPECT_EQ(catalogue.files().size(), 4u);  // the order as received, all listed
    ASSERT_TRUE(catalogue.has("a.rpk"));
    EXPECT_EQ(catalogue.get("a.rpk")->size, 3u);
    EXPECT_EQ(catalogue.get("A.rpk"), nullptr);  // lookups take normalised paths
}

TEST(GameCatalogue, ResolvesToTheRecordsOwnPath) {
    const GameCatalogue catalogue({{"cars/X.rpk", 2}});
    // The backslash and upper case are normalised away for the lookup, yet the record keeps its
    // on-disk spelling.
    EXPECT_EQ(catalogue.resolve("CARS\\x.rpk").value()->path, "cars/X.rpk");
    EXPECT_EQ(catalogue.resolve("CARS/y.rpk").error().message(), "Asset missing: CARS/y.rpk");
    EXPECT_EQ(catalogue.resolve("cars/../X.rpk").error().message(), "Invalid relative asset path");
}

TEST(GameCatalogue, TransferFormRoundTripsAndRejectsDamage) {
    // 5,000,000,000 does not fit in 32 bits, so the round trip checks that the high word survives.
    const std::vector<CatalogueRecord> files = {{"a/b.rpk", 5'000'000'000ull}, {"caf\xc3\xa9.txt", 0}};
    const auto bytes = encodeCatalogue(files);
    const auto decoded = decodeCatalogue(bytes);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    ASSERT_EQ(decoded->size(), 2u);
    EXPECT_EQ((*decoded)[0].path, "a/b.rpk");
    EXPECT_EQ((*decoded)[0].size, 5'000'000'000ull);
    EXPECT_EQ((*decoded)[1].path, "caf\xc3\xa9.txt");
    // Every proper prefix of the encoding must fail, whether it cuts a length, a path or a size.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        EXPECT_FALSE(decodeCatalogue(Bytes(bytes.data(), length)).has_value()) << length;
    }
}

}  // namespace
}  // namespace velk

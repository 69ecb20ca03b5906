/*
 * Tests the JSON output against exact expected text. A two-entry pack is built with the pack
 * writer and parsed back, then listed once whole and once streamed in small pieces. The other
 * tests cover an SDAT summary with its round-trip verdict, and JsonWriter's escaping and number
 * formats.
 */
#include "engine/data/data_json.h"

#include <gtest/gtest.h>

#include "engine/data/json_writer.h"
#include "engine/data/rpak_writer.h"

namespace velk {
namespace {

TEST(DataJson, PackListingNamesEveryFieldAndPropertiesOnlyForText) {
    RpakDraft draft;
    draft.dependencies = {{0x00020000, "a\\b", 3}};
    // The first payload is property text, so it gets a "properties" array with "Mesh" lower-cased
    // to "mesh"; the binary second entry gets none. The quote in the first alias checks escaping.
    draft.entries = {{0, 0x11, 14, 0.5f, "r\"x", std::nullopt, propertyPayload("Mesh 0x12\n")},
                     {0x11, 0x12, 1, 0, "bin", std::nullopt, {1, 0, 2}}};
    const auto bytes = writeRpak(draft);
    const RpakFile pack = parseRpak(bytes).value();
    // The second entry's offset is the first's plus its size of 10.
    const std::string tocEnd = std::to_string(32 + 64 + 23 + 3 + 23 + 3);
    EXPECT_EQ(rpakJson(pack),
              "{\"version\":512,\"dependencies\":[{\"id\":131072,\"path\":\"a\\\\b\",\"trailer\":3}],\"entries\":["
              "{\"superId\":0,\"typeId\":17,\"type\":14,\"flags\":0,\"compatibility\":0.5,\"offset\":" + tocEnd +
              ",\"size\":10,\"alias\":\"r\\\"x\",\"properties\":[{\"key\":\"mesh\",\"value\":\"0x12\",\"line\":1}]},"
              "{\"superId\":17,\"typeId\":18,\"type\":1,\"flags\":0,\"compatibility\":0,\"offset\":" +
              std::to_string(std::stoi(tocEnd) + 10) + ",\"size\":3,\"alias\":\"bin\"}],\"warnings\":[]}");

    // Handed on in small pieces as it is written, the text is the same.
    std::vector<std::string> pieces;
    // Given a sink, the writer hands text on as it grows, so text() keeps only part of it until
    // finish() passes on the rest; joined, the pieces must equal the whole listing.
    JsonWriter streamed([&](std::string_view piece) { pieces.emplace_back(piece); }, 16);
    writeRpakJson(pack, streamed);
    EXPECT_LT(streamed.text().size(), rpakJson(pack).size());  // some of it is handed on already
    streamed.finish();
    EXPECT_TRUE(streamed.text().empty());
    EXPECT_GT(pieces.size(), 5u);
    std::string joined;
    for (const std::string& piece : pieces) joined += piece;
    EXPECT_EQ(joined, rpakJson(pack));
}

TEST(DataJson, SavedFileSummaryAndRoundTripVerdict) {
    SdatContainer container;
    container.payload = {1, 2, 3};
    container.remountPacks = {{1, "cars/x.rpk"}};
    container.unsaved = {{1, 7, {9}}};
    const auto bytes = encodeSdat(container).value();
    const std::string expected =
        "{\"type\":2,\"flags\":0,\"payloadSize\":3,\"remountPacks\":[{\"ordinal\":1,\"path\":\"cars/x.rpk\"}],"
        "\"unsaved\":[{\"ordinal\":1,\"kind\":7,\"size\":1}],\"roundTrip\":true}";
    EXPECT_EQ(sdatJson(parseSdat(bytes).value(), bytes), expected);
    auto changed = bytes;
    changed[7] = 1;  // flags differ from what the container holds
    // The container is parsed from the original bytes but compared with the changed copy, so its
    // re-encoding differs and roundTrip must be false.
    EXPECT_NE(sdatJson(parseSdat(bytes).value(), changed).find("\"roundTrip\":false"), std::string::npos);
}

TEST(JsonWriter, EscapesControlCharactersAndWritesNonFiniteAsNull) {
    JsonWriter json;
    // An infinite float becomes null, and -1.25 is written in its shortest form.
    json.beginArray().value("a\x01\n").value(std::numeric_limits<float>::infinity()).value(-1.25f).endArray();
    EXPECT_EQ(json.text(), "[\"a\\u0001\\n\",null,-1.25]");
    // Doubles keep every digit a float would lose.
    JsonWriter doubles;
    doubles.beginArray().value(0.1).value(16777217.0).value(std::numeric_limits<double>::quiet_NaN()).endArray();
    EXPECT_EQ(doubles.text(), "[0.1,16777217,null]");
    // Runs without escapes around escaped characters, and every kind of escape.
    EXPECT_EQ(jsonString("plain \"q\" back\\slash\ttab\r\x1f\x7f\xc3\xa9 end"),
              "\"plain \\\"q\\\" back\\\\slash\\ttab\\r\\u001f\x7f\xc3\xa9 end\"");
    JsonWriter numbers;
    // INT64_MIN is spelled -9223372036854775807 - 1 because the literal 9223372036854775808 does
    // not fit in int64; both 64-bit extremes must be written exactly.
    numbers.beginArray().value(std::uint64_t{18446744073709551615u}).value(std::int64_t{-9223372036854775807 - 1});
    numbers.value(std::uint32_t{0}).endArray();
    EXPECT_EQ(numbers.text(), "[18446744073709551615,-9223372036854775808,0]");
}

}  // namespace
}  // namespace velk

#include "engine/data/data_json.h"

#include <gtest/gtest.h>

#include "engine/data/json_writer.h"
#include "engine/data/rpak_writer.h"

namespace velk {
namespace {

TEST(DataJson, PackListingNamesEveryFieldAndPropertiesOnlyForText) {
    RpakDraft draft;
    draft.dependencies = {{0x00020000, "a\\b", 3}};
    draft.entries = {{0, 0x11, 14, 0.5f, "r\"x", std::nullopt, propertyPayload("Mesh 0x12\n")},
                     {0x11, 0x12, 1, 0, "bin", std::nullopt, {1, 0, 2}}};
    const auto bytes = writeRpak(draft);
    const RpakFile pack = parseRpak(bytes).value();
    const std::string tocEnd = std::to_string(32 + 64 + 23 + 3 + 23 + 3);
    EXPECT_EQ(rpakJson(pack),
              "{\"version\":512,\"dependencies\":[{\"id\":131072,\"path\":\"a\\\\b\",\"trailer\":3}],\"entries\":["
              "{\"superId\":0,\"typeId\":17,\"type\":14,\"flags\":0,\"compatibility\":0.5,\"offset\":" + tocEnd +
              ",\"size\":10,\"alias\":\"r\\\"x\",\"properties\":[{\"key\":\"mesh\",\"value\":\"0x12\",\"line\":1}]},"
              "{\"superId\":17,\"typeId\":18,\"type\":1,\"flags\":0,\"compatibility\":0,\"offset\":" +
              std::to_string(std::stoi(tocEnd) + 10) + ",\"size\":3,\"alias\":\"bin\"}],\"warnings\":[]}");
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
    EXPECT_NE(sdatJson(parseSdat(bytes).value(), changed).find("\"roundTrip\":false"), std::string::npos);
}

TEST(JsonWriter, EscapesControlCharactersAndWritesNonFiniteAsNull) {
    JsonWriter json;
    json.beginArray().value("a\x01\n").value(std::numeric_limits<float>::infinity()).value(-1.25f).endArray();
    EXPECT_EQ(json.text(), "[\"a\\u0001\\n\",null,-1.25]");
}

}  // namespace
}  // namespace velk

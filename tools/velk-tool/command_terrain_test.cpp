// velk-tool terrain on a small game folder written by the test: a ground
// triangle with a raised deck over part of it; the surface under a point as
// JSON, with and without a height limit, null off the ground.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/data/rpak_writer.h"
#include "engine/formats/scx_writer.h"
#include "engine/world/map_fixture.h"
#include "engine/world/map_writer.h"
#include "tools/velk-tool/command_test_support.h"

namespace velk::tool {

int runTerrain(Arguments arguments);

namespace {

namespace fs = std::filesystem;

using world::testing::entry;
using world::testing::textEntry;

// Ground at y 0 over x, z in −500…500 (centimetres in the file), and a
// deck 4 m up over x 0…10 m, z 0…10 m.
fs::path smallMap(const fs::path& root) {
    ScxDraftGroup ground{.name = "ground"};
    ground.vertices = {{{-50000, 0, -50000}, {0, 1, 0}, {0, 0}}, {{50000, 0, -50000}, {0, 1, 0}, {1, 0}},
                       {{-50000, 0, 50000}, {0, 1, 0}, {0, 1}}, {{50000, 0, 50000}, {0, 1, 0}, {1, 1}}};
    ground.indices = {0, 2, 1, 1, 2, 3};
    ScxDraftGroup deck{.name = "deck"};
    deck.vertices = {{{0, 400, 0}, {0, 1, 0}, {0, 0}}, {{1000, 400, 0}, {0, 1, 0}, {1, 0}},
                     {{0, 400, 1000}, {0, 1, 0}, {0, 1}}, {{1000, 400, 1000}, {0, 1, 0}, {1, 1}}};
    deck.indices = {0, 2, 1, 1, 2, 3};
    const std::vector<ScxDraftGroup> groups = {ground, deck};
    // A single ground: the map's ground entry names the render of the yard.
    const RpakDraft draft{.entries = {
        entry(1, 1, "ground", world::groundPayload("gametype 0x2\r\nparams 0x100,0,0,0,0,0,0")),
        textEntry(0x2, 9, "gametype", "native ground"),
        textEntry(0x10, 5, "m", "sourcefile maps/yard/ground.scx"),
        textEntry(0x100, 14, "yard", "mesh 0x10"),
    }};
    writeBytes(root / "maps/Yard.rpk", writeRpak(draft));
    writeBytes(root / "maps/yard/ground.scx", writeScxV3(groups));
    writeText(root / "maps/Yard.rdb", "");
    return root;
}

TEST(TerrainCommand, TheSurfaceUnderAPoint) {
    const fs::path root = smallMap(fs::path(::testing::TempDir()) / "velk_terrain_command");
    struct Case {
        std::vector<std::string> at;
        std::string expected;
    };
    const Case cases[] = {
        {{"5", "5"}, R"({"x":5,"z":5,"limit":null,"height":4,"normal":[0,1,0],"kind":"road",)"},
        {{"5", "5", "2"}, R"({"x":5,"z":5,"limit":2,"height":0,"normal":[0,1,0],"kind":"road",)"},
        {{"-20", "30"}, R"({"x":-20,"z":30,"limit":null,"height":0,"normal":[0,1,0],"kind":"road",)"},
        {{"900", "0"}, R"({"x":900,"z":0,"limit":null,"height":null,"normal":null,"kind":null,)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"--game", root.string(), "maps/yard.rpk"};
        words.insert(words.end(), c.at.begin(), c.at.end());
        const CommandOutcome outcome = runCommand(runTerrain, words);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out.substr(0, c.expected.size()), c.expected) << outcome.out;
    }
}

TEST(TerrainCommand, RefusesWrongArguments) {
    const fs::path root = smallMap(fs::path(::testing::TempDir()) / "velk_terrain_command_arguments");
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"maps/yard.rpk", "1", "2"},
             {"--game", root.string(), "maps/yard.rpk", "1"},
             {"--game", root.string(), "maps/yard.rpk", "one", "2"},
             {"--game", root.string(), "maps/yard.rpk", "1", "2", "nan"},
             {"--game", root.string(), "maps/yard.rpk", "1", "2", "3", "4"}}) {
        EXPECT_EQ(runCommand(runTerrain, words).status, 2) << words.size();
    }
    const CommandOutcome missing = runCommand(runTerrain, {"--game", root.string(), "maps/nowhere.rpk", "1", "2"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Asset missing: maps/nowhere.rpk\n");
}

}  // namespace
}  // namespace velk::tool

// velk-tool map on a small game folder written by the test: the summary as
// JSON with sources, meshes, groups and warnings; a missing map pack fails
// with its message last on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include "engine/data/rpak_writer.h"
#include "engine/formats/scx_writer.h"
#include "engine/world/map_placement.h"
#include "engine/world/map_fixture.h"
#include "engine/world/map_writer.h"
#include "tools/velk-tool/command_test_support.h"

namespace velk::tool {

// Defined in command_map.cpp and declared here for runCommand.
int runMap(Arguments arguments);

namespace {

namespace fs = std::filesystem;

using world::testing::entry;
using world::testing::textEntry;

// Writes a map pack with two source files, one written and one never written. It adds meshes on
// each, a prop whose render is 0x100, and three placements of that prop in Yard.rdb.
fs::path smallMap(const fs::path& root) {
    ScxDraftGroup ground{.name = "ground", .textureIndex = 0};
    // Three vertices and one index triple make the single triangle counted in the summary.
    ground.vertices = {{{-500, 0, -500}, {0, 1, 0}, {0, 0}}, {{500, 0, -500}, {0, 1, 0}, {1, 0}},
                       {{-500, 0, 500}, {0, 1, 0}, {0, 1}}};
    ground.indices = {0, 2, 1};
    const RpakDraft draft{.entries = {
        textEntry(0x10, 5, "m", "sourcefile maps/yard/ground.scx"),
        textEntry(0x11, 5, "m2", "sourcefile maps/yard/gone.scx"),
        textEntry(0x100, 14, "yard", "mesh 0x10"),
        textEntry(0x101, 14, "yard2", "mesh 0x11", 0x100),
        entry(0x300, 8, "kuka_1", world::icfgPayload("prop", "render 0x100\r\nbody 0 0.5 0 0 0 0 10 box 0.3 0.5 0.3\r\n")),
    }};
    writeBytes(root / "maps/Yard.rpk", writeRpak(draft));
    writeBytes(root / "maps/yard/ground.scx", writeScxV3(std::span(&ground, 1)));
    std::string rdb;
    // Placements 1 to 3 sit at x = 1, 2 and 3, all referencing resource 0x300, which gives 3
    // objects, 3 props and 3 placements in one group.
    for (std::uint32_t i = 1; i <= 3; ++i) {
        world::appendPlacementBlocks(rdb, world::MapPlacement{i, "", 0x300, std::nullopt, {{double(i), 0, 0}, {}}});
    }
    writeText(root / "maps/Yard.rdb", rdb);
    return root;
}

TEST(MapCommand, PrintsTheMapSummary) {
    const fs::path root = smallMap(fs::path(::testing::TempDir()) / "velk_map_command");
    // The lower-case name finds the maps/Yard.rpk written above, and the JSON keys use the
    // lower-case form.
    const CommandOutcome outcome = runCommand(runMap, {"--game", root.string(), "maps/yard.rpk"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string& json = outcome.out;
    using ::testing::HasSubstr;
    // One of the two sources loads; the other is the missing gone.scx.
    EXPECT_THAT(json, HasSubstr(R"("loaded":1,"total":2,"progress":"1/2","triangles":1,"objects":3,)"));
    // renderId 256 is the prop's render resource 0x100.
    EXPECT_THAT(json, HasSubstr(R"("key":"maps/yard.rpk:256:bins:movable:always","pack":"maps/yard.rpk","renderId":256,)"
                                R"("alias":"kuka_1","category":"bins","mobility":"movable","daypart":"always","role":"prop",)"
                                R"("pinned":false,"placements":3})"));
    EXPECT_THAT(json, HasSubstr(R"("props":3,"emitters":0,"fixtures":{})"));
    EXPECT_THAT(json, HasSubstr(R"("warnings":["0x101: Asset missing: maps/yard/gone.scx"]})"));
}

TEST(MapCommand, FailsForAMissingPackAndWrongArguments) {
    const fs::path root = smallMap(fs::path(::testing::TempDir()) / "velk_map_command_missing");
    const CommandOutcome missing = runCommand(runMap, {"--game", root.string(), "maps/nowhere.rpk"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Asset missing: maps/nowhere.rpk\n");
    // Without --game the command is a usage error with exit status 2.
    EXPECT_EQ(runCommand(runMap, {"maps/yard.rpk"}).status, 2);
}

}  // namespace
}  // namespace velk::tool

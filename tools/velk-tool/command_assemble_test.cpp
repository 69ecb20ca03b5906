// velk-tool assemble on a small game folder written by the test: the tree
// as JSON, warnings for stock parts that fit nowhere, failures last on
// standard error with exit status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/data/rpak_writer.h"
#include "tools/velk-tool/command_test_support.h"

namespace velk::tool {

// Declared here so the tests can call the command directly.
int runAssemble(Arguments arguments);

namespace {

namespace fs = std::filesystem;

// A type 8 entry whose payload is the property line "native part" followed by the config path.
RpakDraftEntry partEntry(std::uint32_t id, std::string alias, std::string cfg) {
    return RpakDraftEntry{.typeId = id, .type = 8, .compatibility = 1.0f, .alias = std::move(alias),
                          .payload = propertyPayload("native part " + cfg + "\r\n")};
}

// A car with one mount 0.5 m up and 1 m forward, a bracket that fits it, and
// a stock spoiler that fits nowhere.
fs::path smallCar(const fs::path& root) {
    // Ids 1, 2 and 3 in one pack, written to cars/Kart.rpk.
    const RpakDraft draft{.entries = {partEntry(1, "Kart", "cars/kart/kart.cfg"),
                                      partEntry(2, "Bracket", "cars/kart/bracket.cfg"),
                                      partEntry(3, "Spoiler", "cars/kart/spoiler.cfg")}};
    const std::vector<std::uint8_t> pack = writeRpak(draft);
    fs::create_directories(root / "cars");
    std::ofstream(root / "cars/Kart.rpk", std::ios::binary).write(reinterpret_cast<const char*>(pack.data()),
                                                                   static_cast<std::streamsize>(pack.size()));
    // The expected tree shows this slot line as slot 3, placing the bracket at y 0.5 and z -1,
    // with part 2 installed there; part 3, also a stock part, ends up uninstalled.
    writeText(root / "cars/kart/kart.cfg", "slot 0 0.5 -1 0 0 0 3\r\nattach 0x2 1\r\nstockpart 0x2\r\nstockpart 0x3\r\n");
    writeText(root / "cars/kart/bracket.cfg", "slot 0 0 0 0 0 0 1\r\n");
    writeText(root / "cars/kart/spoiler.cfg", "slot 0 0 0 0 0 0 1\r\n");
    return root;
}

TEST(CommandAssemble, PrintsTheTreeWithMatricesAndWarnings) {
    // Each test writes its own subfolder, so the tests share no files.
    const fs::path root = smallCar(fs::path(::testing::TempDir()) / "assemble_tree");
    // The pack is named with capitals, yet the output reports cars/kart.rpk in lower case.
    const CommandOutcome outcome = runCommand(runAssemble, {"--game", root.string(), "cars/Kart.rpk", "0x1"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // partCount is 2 since the spoiler stays out; the bracket's matrix is row-major, with its
    // translation 0.5 and -1 in the last column.
    EXPECT_EQ(outcome.out,
              R"({"partCount":2,"root":{"part":1,"alias":"Kart","pack":"cars/kart.rpk","id":1,"cfg":"cars/kart/kart.cfg",)"
              R"("condition":1,"matrix":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],"slots":[{"id":3,"installed":2}],"children":[)"
              R"({"part":2,"alias":"Bracket","pack":"cars/kart.rpk","id":2,"cfg":"cars/kart/bracket.cfg",)"
              R"("condition":1,"parentSlot":3,"ownSlot":1,"matrix":[1,0,0,0,0,1,0,0.5,0,0,1,-1,0,0,0,1],)"
              R"("slots":[{"id":1,"parent":1}],"children":[]}]},)"
              R"("warnings":["Uninstalled stockpart cars/kart.rpk:3 (Spoiler): compatible slot not resolved"]})"
              "\n");
}

TEST(CommandAssemble, FailuresEndWithTheirMessage) {
    const fs::path root = smallCar(fs::path(::testing::TempDir()) / "assemble_failures");
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string lastLine;
    };
    // Unknown id, missing pack (named in lower case), bad id text, missing folder, and too few
    // words, the last exiting with status 2 and the usage line.
    const Case cases[] = {
        {{"--game", root.string(), "cars/Kart.rpk", "7"}, 1, "Resource 0x7 missing in cars/Kart.rpk"},
        {{"--game", root.string(), "cars/None.rpk", "1"}, 1, "Asset missing: cars/none.rpk"},
        {{"--game", root.string(), "cars/Kart.rpk", "x1"}, 1, "Invalid resource ID: x1"},
        {{"--game", (root / "nowhere").string(), "cars/Kart.rpk", "1"}, 1, "Not a folder: " + (root / "nowhere").string()},
        {{"cars/Kart.rpk", "1"}, 2, "usage: velk-tool assemble --game DIR PACK ID"},
    };
    for (const Case& c : cases) {
        const CommandOutcome outcome = runCommand(runAssemble, c.words);
        EXPECT_EQ(outcome.status, c.status) << c.lastLine;
        // Failures print nothing on standard output.
        EXPECT_TRUE(outcome.out.empty()) << outcome.out;
        // Standard error holds only that one line.
        EXPECT_EQ(outcome.err, c.lastLine + "\n");
    }
}

}  // namespace
}  // namespace velk::tool

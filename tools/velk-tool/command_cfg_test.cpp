// velk-tool cfg on small CFG files: the record as JSON with absent optional
// fields left out; failures exit 1 with the reader's message last on
// standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tools/velk-tool/command_test_support.h"

namespace velk::tool {

// runCfg is declared here rather than taken from a header; runCommand hands back its exit status
// and what it wrote to standard output and standard error.
int runCfg(Arguments arguments);

namespace {

// Every fixture goes under a cfg folder of the test temporary directory, and the returned path is
// what runCfg receives as its only argument.
std::string cfgFile(const std::string& name, const std::string& text) {
    const auto path = std::filesystem::path(::testing::TempDir()) / "cfg" / name;
    writeText(path, text);
    return path.string();
}

TEST(CommandCfg, PrintsThePartConfigAsJson) {
    const auto outcome = runCommand(runCfg, {cfgFile("door.cfg",
        "; a door panel\r\n"
        "render 0x10r 0 0.5 -1\r\n"
        "flags 4\r\n"
        "slot 0 0 0 0 1.5 0 2\r\n"
        "compatible 0x20 1\r\n"
        "body 0 0 0 0 0 0 12.5 box 0.5 0.5 0.05\r\n"
        "category 7\r\n"
        "osd_damage 0x3 1 2\r\n")});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out,
              R"({"slots":[{"position":[0,0,0],"rotation":[0,1.5,0],"id":2,"attach":[],"compatible":[{"resource":32,"slot":1}]}],)"
              R"("stock":[],"bodies":[{"position":[0,0,0],"rotation":[0,0,0],"mass":12.5,"shape":["box","0.5","0.5","0.05"]}],)"
              R"("wheels":[],"cameras":[],)"
              R"("renders":[{"resource":16,"pose":{"position":[0,0.5,-1],"rotation":[0,0,0]},"flags":4}],"links":[],)"
              R"("unknown":[{"line":8,"command":"osd_damage","args":["0x3","1","2"]}],)"
              R"("category":7,"render":16,"renderPose":{"position":[0,0.5,-1],"rotation":[0,0,0]}})"
              "\n");
}

TEST(CommandCfg, ReadsIcfgPayloads) {
    // 4 + 4 + 4 + 1 + 9 = 22 bytes: the ICFG magic, four zero bytes, "part" with a terminating
    // zero, then one CFG line. The length argument keeps the embedded zeros, which would otherwise
    // end the string at the first one.
    const std::string payload = std::string("ICFG\0\0\0\0part\0mesh 0x5\n", 22) + std::string(4, '\0');
    const auto outcome = runCommand(runCfg, {cfgFile("packed.icfg", payload)});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // Only the mesh field is checked; the magic sent the bytes to parseIcfgPayload rather than the
    // plain CFG reader.
    EXPECT_NE(outcome.out.find(R"("mesh":5)"), std::string::npos) << outcome.out;
}

// "ICFG1234" begins with the magic, so it fails in the ICFG reader, not the CFG one; the missing
// file's message carries the system's error text.
TEST(CommandCfg, FailuresExitWithTheMessageLastOnStandardError) {
    const std::string missing = (std::filesystem::path(::testing::TempDir()) / "cfg" / "missing.cfg").string();
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {cfgFile("attach.cfg", "attach 0x10 3\n"), "CFG line 1: attach before slot"},
        {cfgFile("wheel.cfg", "mesh 0x1\n\nwheel 0 0 0 0 0 nan\n"), "CFG line 3: invalid wheel"},
        {cfgFile("short.icfg", "ICFG1234"), "Invalid ICFG payload"},
        {missing, "Cannot read " + missing + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        const auto outcome = runCommand(runCfg, {c.path});
        EXPECT_EQ(outcome.status, 1) << c.path;
        EXPECT_EQ(outcome.out, "") << c.path;
        EXPECT_EQ(outcome.err, c.message + "\n") << c.path;
    }
    // With no file, runCfg prints its usage and returns 2, kept apart from the status 1 of a file
    // that fails.
    EXPECT_EQ(runCommand(runCfg, {}).status, 2);
}

}  // namespace
}  // namespace velk::tool

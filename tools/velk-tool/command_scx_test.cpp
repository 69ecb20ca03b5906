// The scx and ptx commands on files written from the byte layout: JSON on
// standard output, and on failure exit status 1 with the message last on
// standard error.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/formats/test_bytes.h"
#include "tools/velk-tool/commands.h"

namespace velk::tool {

// Declared here so the tests can hand either command to run as a plain function pointer.
int runScx(Arguments arguments);
int runPtx(Arguments arguments);

namespace {

using velk::testing::ByteWriter;

// A fixture that writes test files into the gtest temporary folder and runs a command on one path,
// capturing what it prints.
class ToolFiles : public ::testing::Test {
protected:
    // Writes the bytes as a binary file and replaces any earlier file of that name. The stream is
    // a temporary, so it is closed and flushed before the path is returned and a command reads it.
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto path = std::filesystem::path(::testing::TempDir()) / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path.string();
    }

    struct Outcome {
        int status;
        std::string out;
        std::string err;
    };

    // Both streams are captured before the call and read back after it, so the outcome holds only
    // what this command printed. The single argument views path, which outlives the call.
    Outcome run(int (*command)(Arguments), const std::string& path) {
        const std::vector<std::string_view> arguments = {path};
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = command(arguments);
        std::string out = ::testing::internal::GetCapturedStdout();
        std::string err = ::testing::internal::GetCapturedStderr();
        return {status, out, err};
    }
};

// Builds a version 4 SCX file: the INVO tag, 4 and 3, then three (id, offset) pairs for chunks 0,
// 4 and 5, then the chunks. Each chunk is led by its id and a size that counts its own 8-byte
// head.
std::vector<std::uint8_t> oneTriangle() {
    const auto material = ByteWriter().u32(3).u32(0x20000000).u32(2).u32(0).u8(255).u8(0).u8(0).u8(255).u32(0x08000000)
                              .text("door").zeros(28).bytes;
    ByteWriter vertices;
    vertices.u32(3).u32(1).zeros(36);
    // Three 16-bit indices after a count of 3 make the one triangle that the expected JSON
    // reports.
    const auto indices = ByteWriter().u32(3).u16(0).u16(1).u16(2).bytes;
    ByteWriter file;
    file.text("INVO").u32(4).u32(3);
    // The 4-byte tag, version and count take 12 bytes, and the three 8-byte pairs take 24: 12 + 24
    // = 36.
    const std::uint32_t first = 36;
    const std::uint32_t second = first + 8 + std::uint32_t(material.size());
    file.u32(0).u32(first).u32(4).u32(second).u32(5).u32(second + 8 + std::uint32_t(vertices.size()));
    file.u32(0).u32(8 + std::uint32_t(material.size())).append(material);
    file.u32(4).u32(8 + std::uint32_t(vertices.size())).append(vertices.bytes);
    file.u32(5).u32(8 + std::uint32_t(indices.size())).append(indices);
    return file.bytes;
}

TEST_F(ToolFiles, ScxPrintsTheMeshesAsJson) {
    const auto outcome = run(runScx, write("door.scx", oneTriangle()));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out,
              R"({"version":4,"meshes":[{"name":"door","vertexCount":3,"triangleCount":1,"textureIndex":65535,)"
              R"("diffuse":[1,0,0,1],"paintMask":false,"materialFlags":536870912}],"warnings":[]})"
              "\n");
}

// The header is 0, then 2 levels, width 8 and height 4. In each level the first word is the sum of
// the colour and alpha sizes that the JSON reports (2 = 2 + 0, 5 = 3 + 2), and that many bytes end
// the level.
TEST_F(ToolFiles, PtxPrintsSizeAndLevelsAsJson) {
    const auto ptx = ByteWriter().u32(0).u32(2).u32(8).u32(4)
                         .u32(2).u32(2).u32(0).u32(0).f32(0).u8(0xFF).u8(0xD8)
                         .u32(5).u32(3).u32(2).u32(0).f32(0).u8(0xFF).u8(0xD8).u8(0).u8(0xFF).u8(0xD8).bytes;
    const auto outcome = run(runPtx, write("t.ptx", ptx));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, R"({"width":8,"height":4,"levels":[{"colorSize":2,"alphaSize":0},{"colorSize":3,"alphaSize":2}]})"
                           "\n");
}

TEST_F(ToolFiles, FailuresExitWithTheMessageLastOnStandardError) {
    struct Case {
        int (*command)(Arguments);
        std::string path;
        std::string message;
    };
    const std::vector<Case> cases = {
        {runScx, write("bad.scx", ByteWriter().text("INVO").u32(9).bytes), "Unsupported SCX version 9"},
        {runScx, write("short.scx", ByteWriter().text("INVO").u32(3).u32(56).bytes),
         "SCX: out of bounds at 0x8 (+56, length 12)"},
        {runPtx, write("bad.ptx", ByteWriter().u32(0).u32(0).u32(1).u32(1).bytes), "PTX: invalid mip count or dimensions"},
        {runPtx, (std::filesystem::path(::testing::TempDir()) / "missing.ptx").string(), ""},
    };
    for (const auto& c : cases) {
        const auto outcome = run(c.command, c.path);
        EXPECT_EQ(outcome.status, 1) << c.path;
        // Standard output must stay empty, because failWith writes only to standard error.
        EXPECT_EQ(outcome.out, "") << c.path;
        // An empty message marks the missing-file case, whose text is built from the path in the
        // form readFile reports.
        const std::string expected = c.message.empty() ? "Cannot read " + c.path + ": No such file or directory" : c.message;
        EXPECT_EQ(outcome.err, expected + "\n") << c.path;
    }
}

}  // namespace
}  // namespace velk::tool

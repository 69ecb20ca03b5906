// Reading whole files for the commands: mapped regular files, read pipes and
// the failures' messages.
#include "tools/velk-tool/tool_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace velk::tool {
namespace {

namespace fs = std::filesystem;

// Copies the viewed bytes into a string, so a failed comparison prints readable text.
std::string textOf(Bytes bytes) { return std::string(bytes.begin(), bytes.end()); }

class ToolFileReading : public ::testing::Test {
protected:
    fs::path folder = fs::path(::testing::TempDir()) / "tool_file_reading";
    void SetUp() override {
        // Clears what an earlier run left, since mkfifo fails if "pipe" already exists.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    fs::path write(const std::string& name, const std::string& text) {
        // The temporary stream is flushed and closed at the end of this statement, before the file
        // is read.
        std::ofstream(folder / name, std::ios::binary) << text;
        return folder / name;
    }
};

TEST_F(ToolFileReading, RegularFilesWholeAndTheirBytesFollowAMove) {
    // Small files are mapped; files of a huge page and more are read into huge pages.
    std::string pages(3 * 4096 + 17, 'x');
    // 3 * 4096 + 17 = 12305 bytes ends partway into a page, and the distinct last byte shows if
    // that tail is lost.
    pages.back() = 'y';
    // (2 << 20) + 4096 + 5 = 2101253 bytes, just over 2 MiB, with marked ends to catch a shifted
    // or cut-off copy.
    std::string large((std::size_t{2} << 20) + 4096 + 5, 'z');
    large.front() = 'a';
    large.back() = 'b';
    for (const std::string& text : {std::string("INVO"), std::string(), pages, large}) {
        const fs::path file = write("file.bin", text);
        auto read = readFile(file.string());
        ASSERT_TRUE(read.has_value()) << read.error().message();
        // Reading only after the move checks that the bytes still belong to the moved-to object.
        const FileBytes moved = std::move(*read);
        EXPECT_EQ(textOf(moved), text);
        const auto copied = readFileBytes(file.string());
        ASSERT_TRUE(copied.has_value());
        EXPECT_EQ(std::string(copied->begin(), copied->end()), text);
    }
}

TEST_F(ToolFileReading, APipeIsReadToItsEnd) {
    const fs::path fifo = folder / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string text(100'000, 'p');
    // Opening a FIFO to write blocks until a reader opens it, so the writer needs its own thread.
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << text; });
    const auto read = readFile(fifo.string());
    // Joined before any ASSERT can return, as a joinable std::thread ends the program when
    // destroyed.
    writer.join();
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(textOf(*read), text);
}

TEST_F(ToolFileReading, FailuresNameThePathAndTheReason) {
    const struct {
        fs::path path;
        std::string reason;
    } cases[] = {
        {folder / "missing.scx", "No such file or directory"},
        {folder, "Is a directory"},
    };
    for (const auto& c : cases) {
        const std::string expected = "Cannot read " + c.path.string() + ": " + c.reason;
        const auto mapped = readFile(c.path.string());
        ASSERT_FALSE(mapped.has_value()) << c.path;
        // Both reading paths must give the same message.
        EXPECT_EQ(mapped.error().message(), expected);
        const auto copied = readFileBytes(c.path.string());
        ASSERT_FALSE(copied.has_value()) << c.path;
        EXPECT_EQ(copied.error().message(), expected);
    }
}

}  // namespace
}  // namespace velk::tool

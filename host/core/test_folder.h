// A fresh temporary folder for a test, removed with everything in it when the
// test ends. Header-only so that every host test executable can use it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace velk::host {

class TestFolder {
public:
    TestFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velk-host-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace velk::host

#include <sys/stat.h>

#include <fstream>
#include <string_view>

namespace velk::host {

// Writes `bytes` to `file`, creating its folders.
inline void writeTestFile(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// A shell script that tests run as a stand-in for an outside program.
inline void writeTestScript(const std::filesystem::path& file, std::string_view body) {
    writeTestFile(file, "#!/bin/sh\n" + std::string(body) + "\n");
    chmod(file.c_str(), 0755);
}

}  // namespace velk::host

/*
 * Implements the real environment, clock and file checks; the error_code overloads turn filesystem
 * errors into an absent or false answer instead of an exception.
 */
#include "host/core/platform.h"

#include <cstdlib>
#include <thread>

namespace velk::host {

std::optional<std::string> ProcessEnvironment::get(std::string_view name) const {
    const char* value = std::getenv(std::string(name).c_str());
    // getenv gives null only for an unset variable, so a variable that is set but empty still
    // comes back as an empty string.
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> FixedEnvironment::get(std::string_view name) const {
    // The map's transparent std::less<> lets find take the string_view without building a
    // std::string.
    const auto found = variables_.find(name);
    if (found == variables_.end()) return std::nullopt;
    return found->second;
}

void SteadyClock::sleepFor(std::chrono::milliseconds duration) const { std::this_thread::sleep_for(duration); }

std::optional<std::filesystem::path> executableFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || executable.empty()) return std::nullopt;
    return executable.parent_path();
}

bool isRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool isDirectory(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

}  // namespace velk::host

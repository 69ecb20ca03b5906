// The operating system services that the host's decisions depend on, behind
// small interfaces so that tests can hand in their own environment and clock.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velk::host {

class Environment {
public:
    virtual ~Environment() = default;
    // The variable's value when it is set (possibly empty).
    virtual std::optional<std::string> get(std::string_view name) const = 0;
};

// The process environment.
class ProcessEnvironment final : public Environment {
public:
    std::optional<std::string> get(std::string_view name) const override;
};

// A fixed set of variables, for tests and for callers that override a few.
class FixedEnvironment final : public Environment {
public:
    FixedEnvironment() = default;
    FixedEnvironment(std::initializer_list<std::pair<const std::string, std::string>> variables)
        : variables_(variables) {}

    void set(std::string name, std::string value) { variables_[std::move(name)] = std::move(value); }
    std::optional<std::string> get(std::string_view name) const override;

private:
    std::map<std::string, std::string, std::less<>> variables_;
};

class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    virtual void sleepFor(std::chrono::milliseconds duration) const = 0;
};

class SteadyClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    void sleepFor(std::chrono::milliseconds duration) const override;
};

// The folder that holds this process's executable, when the system tells.
std::optional<std::filesystem::path> executableFolder();

// True when `path` names an existing regular file (links followed).
bool isRegularFile(const std::filesystem::path& path);

// True when `path` names an existing directory (links followed).
bool isDirectory(const std::filesystem::path& path);

}  // namespace velk::host

// Running an outside program without a shell: the arguments go to it as a
// vector, standard input is the null device, standard error is discarded and
// standard output is read to its end while the program runs (so that a full
// pipe never stalls it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/base/result.h"

namespace velk::host {

struct ChildExit {
    enum class Kind { Exited, Signalled } kind = Kind::Exited;
    int code = 0;  // the exit code, or the signal's number
};

struct ChildOutput {
    ChildExit exit;
    std::vector<std::uint8_t> output;  // at most `keepAtMost` bytes of standard output
    std::uint64_t outputSize = 0;      // all bytes the program wrote
};

class ChildProcessRunner {
public:
    virtual ~ChildProcessRunner() = default;
    // Fails with the system's text when the program cannot be started.
    virtual Result<ChildOutput> run(const std::filesystem::path& program, std::span<const std::string> arguments,
                                    std::uint64_t keepAtMost) = 0;
};

class PosixChildProcessRunner final : public ChildProcessRunner {
public:
    Result<ChildOutput> run(const std::filesystem::path& program, std::span<const std::string> arguments,
                            std::uint64_t keepAtMost) override;
};

}  // namespace velk::host

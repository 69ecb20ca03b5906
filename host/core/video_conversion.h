// The game's AVI videos as WebM (VP9, no audio), converted by FFmpeg.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/result.h"
#include "host/core/child_process.h"
#include "host/core/platform.h"

namespace velk::host {

inline constexpr std::uint64_t kConvertedVideoLimit = 32ull * 1024 * 1024;

// Converts one video file; results are cached by the provider, not here.
class VideoConverter {
public:
    virtual ~VideoConverter() = default;
    virtual Result<std::vector<std::uint8_t>> convert(const std::filesystem::path& video) = 0;
};

// Where FFmpeg is: $VELK_FFMPEG when it names a file, "ffmpeg" beside the
// host's executable, then "ffmpeg" in each folder of $PATH in order.
std::optional<std::filesystem::path> findFfmpeg(const Environment& environment,
                                                const std::optional<std::filesystem::path>& executableFolder);

// The arguments after the program name for converting `video`.
std::vector<std::string> ffmpegArguments(const std::filesystem::path& video);

// "exit code: 3", "exit code: 0xc0000005" for a code negative as signed
// 32 bits, "signal: 9" for a program that a signal ended.
std::string exitStatusText(const ChildExit& exit);

class FfmpegVideoConverter final : public VideoConverter {
public:
    FfmpegVideoConverter(const Environment& environment, std::optional<std::filesystem::path> executableFolder,
                         ChildProcessRunner& runner)
        : environment_(environment), executableFolder_(std::move(executableFolder)), runner_(runner) {}

    Result<std::vector<std::uint8_t>> convert(const std::filesystem::path& video) override;

private:
    const Environment& environment_;
    std::optional<std::filesystem::path> executableFolder_;
    ChildProcessRunner& runner_;
};

}  // namespace velk::host

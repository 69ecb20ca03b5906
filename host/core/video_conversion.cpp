#include "host/core/video_conversion.h"

#include <cstdio>

namespace velk::host {

std::optional<std::filesystem::path> findFfmpeg(const Environment& environment,
                                                const std::optional<std::filesystem::path>& executableFolder) {
    if (auto configured = environment.get("VELK_FFMPEG"); configured && isRegularFile(*configured)) {
        return std::filesystem::path(*configured);
    }
    if (executableFolder && isRegularFile(*executableFolder / "ffmpeg")) return *executableFolder / "ffmpeg";
    if (auto path = environment.get("PATH")) {
        std::string_view folders = *path;
        while (true) {
            const std::size_t colon = folders.find(':');
            const std::string_view folder = folders.substr(0, colon);
            // An empty entry would mean the working folder: never run a program found there.
            if (!folder.empty() && isRegularFile(std::filesystem::path(folder) / "ffmpeg")) {
                return std::filesystem::path(folder) / "ffmpeg";
            }
            if (colon == std::string_view::npos) break;
            folders.remove_prefix(colon + 1);
        }
    }
    return std::nullopt;
}

std::vector<std::string> ffmpegArguments(const std::filesystem::path& video) {
    // One option and its value per line, in the order FFmpeg reads them.
    // clang-format off
    return {
        "-hide_banner",
        "-loglevel", "error",
        "-i", video.string(),
        "-vf", "fps=15,scale=1280:720",
        "-an",
        "-c:v", "libvpx-vp9",
        "-deadline", "realtime",
        "-cpu-used", "8",
        "-b:v", "950k",
        "-f", "webm",
        "pipe:1",
    };
    // clang-format on
}

std::string exitStatusText(const ChildExit& exit) {
    if (exit.kind == ChildExit::Kind::Signalled) return "signal: " + std::to_string(exit.code);
    if (exit.code < 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(exit.code));
        return std::string("exit code: ") + hex;
    }
    return "exit code: " + std::to_string(exit.code);
}

Result<std::vector<std::uint8_t>> FfmpegVideoConverter::convert(const std::filesystem::path& video) {
    // 1. Find FFmpeg.
    const auto ffmpeg = findFfmpeg(environment_, executableFolder_);
    if (!ffmpeg) return fail("FFmpeg unavailable");
    // 2. and 3. Run it, reading its output to the end; one byte over the
    // limit is enough to know that the result is too large.
    const std::vector<std::string> arguments = ffmpegArguments(video);
    ChildOutput child = TRY(runner_.run(*ffmpeg, arguments, kConvertedVideoLimit + 1));
    // 4. The exit status comes first: a failed run's output means nothing.
    if (child.exit.kind != ChildExit::Kind::Exited || child.exit.code != 0) {
        return fail("Video conversion failed (" + exitStatusText(child.exit) + ")");
    }
    // 5. The size limit of one response.
    if (child.outputSize > kConvertedVideoLimit) return fail("Converted video exceeds 32 MiB");
    return std::move(child.output);
}

}  // namespace velk::host

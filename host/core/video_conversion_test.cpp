/*
 * Tests FFmpeg discovery, exit-status texts and the converter's process handling, using shell
 * scripts in place of FFmpeg through the real POSIX runner. It then converts a generated clip with
 * the installed FFmpeg and checks the result with ffprobe.
 */
#include "host/core/video_conversion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "host/core/test_folder.h"

namespace velk::host {
namespace {

namespace fs = std::filesystem;

// Runs a command line through the shell and returns its standard output.
std::string shellOutput(const std::string& command) {
    // Reads the pipe until fread returns 0; when popen fails the result is simply empty, and
    // pclose waits for the command to finish.
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t count = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, count);
        pclose(pipe);
    }
    return output;
}

TEST(FfmpegSearch, TakesTheFirstFileOfEnvironmentExecutableFolderAndPath) {
    TestFolder temp;
    const fs::path configured = temp.path() / "configured/ffmpeg-custom";
    const fs::path beside = temp.path() / "bin";
    const fs::path path1 = temp.path() / "path1";
    const fs::path path2 = temp.path() / "path2";
    writeTestScript(configured, "exit 0");
    writeTestScript(beside / "ffmpeg", "exit 0");
    // Being a directory, path1/ffmpeg fails isRegularFile, so PATH lookups fall through to path2;
    // the leading colon also puts a skipped empty entry first.
    fs::create_directories(path1 / "ffmpeg");  // a folder named ffmpeg is not FFmpeg
    writeTestScript(path2 / "ffmpeg", "exit 0");
    const std::string path = ":" + path1.string() + ":" + path2.string();

    EXPECT_EQ(findFfmpeg(FixedEnvironment{{"VELK_FFMPEG", configured.string()}, {"PATH", path}}, beside), configured);
    // A folder or a missing file in VELK_FFMPEG is passed over.
    EXPECT_EQ(findFfmpeg(FixedEnvironment{{"VELK_FFMPEG", temp.path().string()}, {"PATH", path}}, beside),
              beside / "ffmpeg");
    EXPECT_EQ(findFfmpeg(FixedEnvironment{{"VELK_FFMPEG", (temp.path() / "none").string()}}, beside),
              beside / "ffmpeg");
    // temp holds no file named ffmpeg directly, so the executable folder is passed over and PATH
    // decides.
    EXPECT_EQ(findFfmpeg(FixedEnvironment{{"PATH", path}}, temp.path()), path2 / "ffmpeg");
    EXPECT_EQ(findFfmpeg(FixedEnvironment{{"PATH", path}}, std::nullopt), path2 / "ffmpeg");
    EXPECT_EQ(findFfmpeg(FixedEnvironment{{"PATH", path1.string()}}, std::nullopt), std::nullopt);
    EXPECT_EQ(findFfmpeg(FixedEnvironment{}, std::nullopt), std::nullopt);

    // An empty PATH entry would name the working folder; it is never searched.
    const fs::path previous = fs::current_path();
    // The working folder now holds an ffmpeg file; PATH ":" has two empty entries, both skipped,
    // so nothing is found. The working folder is process-wide, hence it is restored right after.
    fs::current_path(beside);
    EXPECT_EQ(findFfmpeg(FixedEnvironment{{"PATH", ":"}}, std::nullopt), std::nullopt);
    fs::current_path(previous);
}

TEST(FfmpegCommand, ExitStatusTexts) {
    EXPECT_EQ(exitStatusText({ChildExit::Kind::Exited, 1}), "exit code: 1");
    EXPECT_EQ(exitStatusText({ChildExit::Kind::Exited, 187}), "exit code: 187");
    // -1073741819 read as unsigned 32 bits is 0xc0000005, and -1 is 0xffffffff.
    EXPECT_EQ(exitStatusText({ChildExit::Kind::Exited, -1073741819}), "exit code: 0xc0000005");
    EXPECT_EQ(exitStatusText({ChildExit::Kind::Exited, -1}), "exit code: 0xffffffff");
    EXPECT_EQ(exitStatusText({ChildExit::Kind::Signalled, 9}), "signal: 9");
}

// Conversions through the real process runner, with scripts standing in for FFmpeg.
class FfmpegStandIn : public ::testing::Test {
protected:
    // Members initialise in declaration order: program needs temp, and converter keeps references
    // to environment and runner, so those must come first.
    TestFolder temp;
    fs::path program = temp.path() / "ffmpeg";
    FixedEnvironment environment{{"VELK_FFMPEG", program.string()}};
    PosixChildProcessRunner runner;
    FfmpegVideoConverter converter{environment, std::nullopt, runner};

    // Returns the output as text, or a "<failed: ...>" marker while storing the message in *error
    // when one is given.
    std::string convert(const fs::path& video, std::string* error = nullptr) {
        auto result = converter.convert(video);
        if (!result) {
            if (error) *error = result.error().message();
            return "<failed: " + result.error().message() + ">";
        }
        return std::string(result->begin(), result->end());
    }
};

TEST_F(FfmpegStandIn, PassesTheExactArgumentsWithoutAShell) {
    writeTestScript(program, "for a in \"$@\"; do printf '%s|' \"$a\"; done");
    // The script prints each argument with a "|" after it; the path with a quote, spaces and
    // "$(...)" arriving whole shows that no shell reads it.
    EXPECT_EQ(convert("/game/data/it's a $(video).avi"),
              "-hide_banner|-loglevel|error|-i|/game/data/it's a $(video).avi|-vf|fps=15,scale=1280:720|-an|-c:v|"
              "libvpx-vp9|-deadline|realtime|-cpu-used|8|-b:v|950k|-f|webm|pipe:1|");
}

TEST_F(FfmpegStandIn, StandardInputIsEmptyAndStandardErrorIsNotInTheResult) {
    writeTestScript(program, "echo noise >&2; wc -c");
    // wc -c counts standard input, so "0" shows the child gets an empty input, and the "noise" on
    // standard error does not reach the result.
    EXPECT_EQ(convert("/v.avi"), "0\n");
}

TEST_F(FfmpegStandIn, FailuresComeBackAsTexts) {
    std::string error;
    // The output "partial" is discarded because the exit status is checked first.
    writeTestScript(program, "echo partial; exit 3");
    convert("/v.avi", &error);
    EXPECT_EQ(error, "Video conversion failed (exit code: 3)");

    writeTestScript(program, "kill -9 $$");
    convert("/v.avi", &error);
    EXPECT_EQ(error, "Video conversion failed (signal: 9)");

    // The system's own texts when the program cannot be started.
    writeTestFile(program, "not a program");
    // Truncating the earlier script keeps its execute bits, so exec rejects a file that has no
    // "#!" line.
    convert("/v.avi", &error);
    EXPECT_EQ(error, "Exec format error");
    // Removing the file first means the new one lacks execute bits, which gives the permission
    // failure.
    fs::remove(program);
    writeTestFile(program, "#!/bin/sh\n");  // not executable
    convert("/v.avi", &error);
    EXPECT_EQ(error, "Permission denied");

    const FixedEnvironment nowhere;
    FfmpegVideoConverter missing(nowhere, std::nullopt, runner);
    EXPECT_EQ(missing.convert("/v.avi").error().message(), "FFmpeg unavailable");
}

TEST_F(FfmpegStandIn, OutputLimitIsThirtyTwoMiBInclusive) {
    // 33554432 bytes is exactly 32 MiB and passes; the converter asks the runner for one byte past
    // the limit, enough to see the 33554433-byte output as too large.
    writeTestScript(program, "head -c 33554432 /dev/zero");
    auto exact = converter.convert("/v.avi");
    ASSERT_TRUE(exact) << exact.error().message();
    EXPECT_EQ(exact->size(), 33554432u);

    writeTestScript(program, "head -c 33554433 /dev/zero");
    std::string error;
    convert("/v.avi", &error);
    EXPECT_EQ(error, "Converted video exceeds 32 MiB");
}

TEST(FfmpegConversion, ConvertsAnAviToVp9WebmAtFifteenFramesAndNoAudio) {
    TestFolder temp;
    const fs::path avi = temp.path() / "clip.avi";
    // Needs ffmpeg and ffprobe on PATH; builds a one-second 160x120 clip at 10 frames per second
    // with MPEG-4 video and PCM sine audio.
    ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc=duration=1:size=160x120:rate=10 -f lavfi "
                           "-i sine=duration=1 -c:v mpeg4 -c:a pcm_s16le -y '" +
                           avi.string() + "'")
                              .c_str()),
              0);
    const ProcessEnvironment environment;
    PosixChildProcessRunner runner;
    FfmpegVideoConverter converter(environment, std::nullopt, runner);

    auto webm = converter.convert(avi);
    ASSERT_TRUE(webm) << webm.error().message();
    ASSERT_GE(webm->size(), 4u);
    EXPECT_EQ((std::vector<std::uint8_t>(webm->begin(), webm->begin() + 4)),
              (std::vector<std::uint8_t>{0x1A, 0x45, 0xDF, 0xA3}));

    const fs::path out = temp.path() / "clip.webm";
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(webm->data()), std::streamsize(webm->size()));
    // A single output line means only one stream survived, the audio being dropped, and that
    // stream is VP9 at 1280x720 and 15 frames per second.
    EXPECT_EQ(shellOutput("ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,r_frame_rate "
                          "-of csv=p=0 '" +
                          out.string() + "'"),
              "vp9,video,1280,720,15/1\n");
}

TEST(FfmpegConversion, CorruptVideoFailsWithFfmpegsExitCode) {
    TestFolder temp;
    const fs::path avi = temp.path() / "corrupt.avi";
    // The explicit length 39 keeps the embedded NUL bytes that a C string would cut short.
    writeTestFile(avi, std::string_view("RIFF\x10\0\0\0AVI garbage that is not a video", 39));
    const ProcessEnvironment environment;
    PosixChildProcessRunner runner;
    FfmpegVideoConverter converter(environment, std::nullopt, runner);
    auto webm = converter.convert(avi);
    ASSERT_FALSE(webm);
    EXPECT_TRUE(webm.error().message().starts_with("Video conversion failed (exit code: ")) << webm.error().message();
}

}  // namespace
}  // namespace velk::host

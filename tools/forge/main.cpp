// forge OUT_DIR [--loading-screen]: writes the VELK demo game, an original
// Nightcurb installation made from code, into OUT_DIR; with --loading-screen
// the game also ships a loading screen script, which the engine runs beside
// the start-up. The same forge writes the same
// bytes every time; the menu video is made by FFmpeg with bit-exact settings.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/forge/demo/demo_game.h"
#include "tools/forge/demo/music_sets.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kMarker = "README.txt";
constexpr const char* kMarkerText =
    "VELK demo game\r\n"
    "\r\n"
    "An original, small installation in the formats of Nightcurb, written by the\r\n"
    "VELK forge from code. It contains no file of the original game.\r\n";

bool writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The menu background video: slow amber light sweeping over night blue,
// made by FFmpeg from a fixed seed.
bool forgeVideo(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    const std::string output = path.string();
    std::vector<std::string> arguments = {
        "ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi",
        "-i", "gradients=size=320x240:rate=15:seed=1987:nb_colors=4:speed=0.03:c0=#0b1020:c1=#1d2748:c2=#e8a317:c3=#0b1020",
        "-t", "4", "-threads", "1", "-c:v", "mpeg4", "-q:v", "4",
        "-fflags", "+bitexact", "-flags:v", "+bitexact", "-map_metadata", "-1", output,
    };
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool loadingScreen = argc == 3 && std::string_view(argv[2]) == "--loading-screen";
    if (argc != 2 && !loadingScreen) {
        std::fprintf(stderr, "usage: forge OUT_DIR [--loading-screen]\n");
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code error;
    if (fs::exists(out, error) && !fs::is_empty(out, error)) {
        // Only ever replace an earlier forge's output, never somebody's folder.
        if (!fs::exists(out / kMarker, error)) {
            std::fprintf(stderr, "forge: %s is not empty and is not a forged demo game\n", out.c_str());
            return 1;
        }
        fs::remove_all(out, error);
        if (error) {
            std::fprintf(stderr, "forge: cannot clear %s: %s\n", out.c_str(), error.message().c_str());
            return 1;
        }
    }

    std::vector<velk::forge::ForgedFile> files = velk::forge::demoGameFiles(
        loadingScreen ? velk::forge::DemoStartUp::LoadingScreen : velk::forge::DemoStartUp::Plain);
    files.push_back(velk::forge::textFile(kMarker, kMarkerText));
    for (const auto& file : files) {
        if (!writeFile(out / file.path, file.bytes)) {
            std::fprintf(stderr, "forge: cannot write %s\n", (out / file.path).c_str());
            return 1;
        }
    }
    if (!forgeVideo(out / "data/Fmv/background_motion.avi")) {
        std::fprintf(stderr, "forge: FFmpeg could not make the menu video\n");
        return 1;
    }
    if (!velk::forge::encodeDemoMusic(out)) {
        std::fprintf(stderr, "forge: FFmpeg could not encode the music\n");
        return 1;
    }
    std::printf("forge: wrote %zu files and the menu video to %s\n", files.size(), out.c_str());
    return 0;
}

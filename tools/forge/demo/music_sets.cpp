/*
 * Produces the demo music from one fixed track table. Each track is synthesised as chords and
 * wrapped as WAV bytes by trackWav. WAV tracks are returned as files for the caller to write. MP3
 * and OGG tracks go through encodeDemoMusic instead: it writes a temporary source WAV next to the
 * output, runs ffmpeg on it through run, and then deletes the temporary file.
 */
#include "tools/forge/demo/music_sets.h"

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

#include "tools/forge/demo/sound_synth.h"
#include "tools/forge/writers/wav_writer.h"

// Passed to posix_spawnp so that the child inherits this process's environment, including the PATH
// used to look up ffmpeg.
extern char** environ;

namespace velk::forge {
namespace {

namespace fs = std::filesystem;

bool endsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

std::vector<std::uint8_t> trackWav(const DemoMusicTrack& track) {
    return encodeWav(sound_synth::musicChords(track.seconds, track.transpose, track.tempo), sound_synth::kRate);
}

// argv points into the strings of arguments, which is held by value until the child has been
// waited for. The result is true only when the child exited normally with status 0. A failed spawn
// or a child killed by a signal gives false.
bool run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

const std::vector<DemoMusicTrack>& demoMusicTracks() {
    // Built once, on the first call. The fields are path, title, seconds, transpose and tempo, in
    // that order.
    static const std::vector<DemoMusicTrack> tracks = {
        {"music/main_menu/01_harbor_lights.mp3", "Harbor Lights (Demo Theme)", 6, 1.0, 1.5},
        {"music/main_menu/02_night_drive.ogg", "", 6, 1.189, 1.5},
        {"music/main_menu/03_low_tide.wav", "", 6, 0.891, 2.0},
        {"music/roam_ride/city_loop.mp3", "City Loop", 6, 1.335, 1.0},
        {"music/roam_ride/open_road.ogg", "", 6, 1.122, 1.0},
        {"music/roam_ride/side_streets.wav", "", 4, 0.944, 1.0},
    };
    return tracks;
}

std::vector<ForgedFile> demoMusicWavs() {
    std::vector<ForgedFile> files;
    for (const DemoMusicTrack& track : demoMusicTracks())
        if (endsWith(track.path, ".wav")) files.push_back({track.path, trackWav(track)});
    return files;
}

// Stops at the first track that fails and returns false. Files already encoded for earlier tracks
// stay in place.
bool encodeDemoMusic(const fs::path& root) {
    for (const DemoMusicTrack& track : demoMusicTracks()) {
        const bool mp3 = endsWith(track.path, ".mp3");
        if (!mp3 && !endsWith(track.path, ".ogg")) continue;
        const fs::path output = root / track.path;
        const fs::path source = root / (track.path + ".source.wav");
        std::error_code error;
        fs::create_directories(output.parent_path(), error);
        {
            const std::vector<std::uint8_t> bytes = trackWav(track);
            std::ofstream out(source, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            // A failed write, including one caused by a directory that could not be created,
            // returns before ffmpeg is started.
            if (!out) return false;
        }
        // -y overwrites an existing output and -map_metadata -1 drops the source's metadata.
        // Together with the single thread and the bitexact flags below, this keeps the output
        // independent of the run.
        std::vector<std::string> arguments = {"ffmpeg", "-loglevel", "error", "-y", "-i", source.string(),
                                              "-threads", "1", "-map_metadata", "-1"};
        if (mp3) {
            for (std::string argument : {"-c:a", "libmp3lame", "-b:a", "64k", "-id3v2_version", "3", "-write_xing", "0",
                                         "-metadata"})
                arguments.push_back(argument);
            arguments.push_back("title=" + track.title);
            arguments.push_back("-metadata");
            arguments.push_back("artist=VELK Forge");
            arguments.push_back("-metadata");
            arguments.push_back("album=Demo Nights");
        } else {
            for (std::string argument : {"-c:a", "libvorbis", "-q:a", "1"}) arguments.push_back(argument);
        }
        for (std::string argument : {"-fflags", "+bitexact", "-flags:a", "+bitexact"}) arguments.push_back(argument);
        arguments.push_back(output.string());
        const bool encoded = run(std::move(arguments));
        // The source WAV is removed whether or not encoding succeeded.
        fs::remove(source, error);
        if (!encoded) return false;
    }
    return true;
}

}  // namespace velk::forge

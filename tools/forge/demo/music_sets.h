// The demo's music: the sets main_menu and roam_ride, two or three short
// tracks each in WAV, OGG and MP3. WAV tracks are written from code; OGG and
// MP3 tracks are encoded by FFmpeg at forge time with bit-exact settings and
// fixed metadata, and the MP3s carry ID3v2.3 titles that differ from their
// file names (so that a title read from the tag is told apart).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/forge/demo/demo_game.h"

namespace velk::forge {

struct DemoMusicTrack {
    std::string path;
    std::string title;  // the ID3 title of an MP3; empty for other formats
    double seconds;
    double transpose;
    double tempo;  // seconds per chord
};

const std::vector<DemoMusicTrack>& demoMusicTracks();
// The WAV tracks, ready to write.
std::vector<ForgedFile> demoMusicWavs();
// Encodes the OGG and MP3 tracks into the installation at `root`; false
// when FFmpeg fails.
bool encodeDemoMusic(const std::filesystem::path& root);

}  // namespace velk::forge

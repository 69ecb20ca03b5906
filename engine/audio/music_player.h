// The music player's rules: music sets and their playlists, the track
// chosen, its title from the file name or its ID3 tag, and what the shell's
// player must do next (play a path, stop, change volume). The shell streams
// the file and reports back: the tag bytes it read, the duration and
// position, a start the web view refused (blocked until a user gesture), a
// decode failure, the end of the track.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/id3_tags.h"
#include "engine/base/result.h"
#include "engine/data/game_catalogue.h"

namespace velk::audio {

// The sets by their internal value (the scripts' MUSIC_SET_* constants).
inline constexpr int kMusicSetNone = -1;
inline constexpr int kMusicSetGarage = 0;
inline constexpr int kMusicSetDriving = 1;
inline constexpr int kMusicSetRace = 2;
inline constexpr int kMusicSetMenu = 3;
inline constexpr int kMusicSetMisc = 4;
inline constexpr int kMusicSetAnim = 5;

// The folder under music/ of a set, nothing for none or an unknown value.
std::optional<std::string_view> musicSetFolder(int set);
bool isMusicSet(int set);

// Every catalogue file directly inside music/{folder}/ with the extension
// mp3, ogg or wav (any case; backslashes read as slashes), sorted by path.
std::vector<CatalogueRecord> musicPlaylist(const GameCatalogue& catalogue, std::string_view folder);

struct MusicTrack {
    std::string path;
    std::string title;   // the file name without extension, underscores as spaces, until the tag names one
    std::string format;  // the extension in lower case: mp3, ogg or wav
    std::uint64_t size = 0;
    std::optional<std::string> artist;
    std::optional<std::string> album;
};

struct MusicCommand {
    enum class Kind { Play, Stop, Volume };
    Kind kind = Kind::Stop;
    std::string path;  // Play: the game path to stream
    double volume = 0;
    friend bool operator==(const MusicCommand&, const MusicCommand&) = default;
};

class MusicPlayer {
public:
    explicit MusicPlayer(const GameCatalogue& catalogue) : catalogue_(&catalogue) {}

    // "Unknown music set {s}". Asking for the current set while a track is
    // chosen does nothing; otherwise the set's playlist replaces the current
    // one and its first track plays (an empty playlist clears the player).
    Result<void> changeSet(int set);
    void firstTrack();
    void nextTrack();  // wraps around
    void prevTrack();  // wraps around
    // Uniformly among the other tracks (the only track when there is one).
    void randomTrack();
    void stop();
    // An index of the playlist; outside it the player stops.
    void playIndex(int index);
    // A game path of an mp3, ogg or wav file: a one-track playlist with no
    // set. "Music file unavailable: {path}" when the catalogue lacks it or
    // its extension is another.
    Result<void> playPath(std::string_view path);
    void setVolume(double volume);

    // ---- what the shell reports ----
    // The first bytes of the track's file (the player reads 64 KiB with a
    // Range request): its tag's title, artist and album replace the defaults.
    void tagBytesRead(std::string_view path, Bytes bytes);
    void progress(double positionSeconds, double durationSeconds);
    void blocked(std::string error);
    void decodeFailed(int code);
    void started();  // playback runs (clears blocked)
    void trackEnded();  // plays the next track

    // ---- state ----
    int set() const { return set_; }
    const std::vector<CatalogueRecord>& playlist() const { return playlist_; }
    int index() const { return index_; }
    const std::optional<MusicTrack>& track() const { return track_; }
    double positionSeconds() const { return position_; }
    double durationSeconds() const { return duration_; }
    bool playing() const { return playing_; }
    bool isBlocked() const { return blocked_; }
    double volume() const { return volume_; }
    const std::string& error() const { return error_; }

    // The commands for the shell since the last call.
    std::vector<MusicCommand> takeCommands();
    // The random source of randomTrack, for tests.
    void seed(std::uint64_t seed) { random_ = seed ? seed : 1; }

private:
    void clear();
    std::uint64_t nextRandom();

    const GameCatalogue* catalogue_;
    int set_ = kMusicSetNone;
    std::vector<CatalogueRecord> playlist_;
    int index_ = -1;
    std::optional<MusicTrack> track_;
    double position_ = 0;
    double duration_ = 0;
    bool playing_ = false;
    bool blocked_ = false;
    double volume_ = 0.5;
    std::string error_;
    std::vector<MusicCommand> commands_;
    std::uint64_t random_ = 0x9E3779B97F4A7C15ull;
};

// The default title of a track: the file name without its extension, underscores as spaces.
std::string defaultTrackTitle(std::string_view path);

}  // namespace velk::audio

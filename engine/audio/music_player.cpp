/*
 * Builds playlists from the game catalogue and keeps the player's state: the set, its playlist,
 * the chosen track and whether it plays. Each change the shell must carry out is appended to
 * commands_ as a Play, Stop or Volume command, and takeCommands hands them over in order. The
 * shell's reports come back through tagBytesRead, progress, blocked, decodeFailed, started and
 * trackEnded. Every track change goes through playIndex, which queues a Stop before a Play only
 * when a track is playing.
 */
#include "engine/audio/music_player.h"

#include <algorithm>
#include <array>

#include "engine/data/game_path.h"

namespace velk::audio {
namespace {

// Each folder's position is its set value, 0 to 5, so this order must match the kMusicSet
// constants.
constexpr std::array<std::string_view, 6> kFolders = {"garage_shop", "roam_ride", "race_chase",
                                                      "main_menu",   "misc_menu", "anim_scene"};

std::string forwardSlashes(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// The extension in lower case, or empty when it is not one the player reads.
std::string musicFormat(std::string_view path) {
    // A dot before the last slash belongs to a folder: "a.b/c" has no extension and yields empty,
    // while "x.MP3" yields "mp3".
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    const std::string extension = lowerCaseText(path.substr(dot + 1));
    return extension == "mp3" || extension == "ogg" || extension == "wav" ? extension : std::string{};
}

MusicTrack trackOf(const CatalogueRecord& record) {
    return MusicTrack{record.path, defaultTrackTitle(record.path), musicFormat(record.path), record.size, {}, {}};
}

}  // namespace

// Negative values, kMusicSetNone included, give nothing; isMusicSet accepts none separately.
std::optional<std::string_view> musicSetFolder(int set) {
    if (set < 0 || set >= int(kFolders.size())) return std::nullopt;
    return kFolders[set];
}

bool isMusicSet(int set) { return set == kMusicSetNone || musicSetFolder(set).has_value(); }

std::vector<CatalogueRecord> musicPlaylist(const GameCatalogue& catalogue, std::string_view folder) {
    const std::string prefix = "music/" + lowerCaseText(folder) + "/";
    std::vector<CatalogueRecord> out;
    for (const CatalogueRecord& record : catalogue.files()) {
        // Matching uses the lower-cased, slash-normalised path, but the record keeps its own case
        // with forward slashes: "music\\main_menu\\A_first_Song.MP3" is stored as
        // "music/main_menu/A_first_Song.MP3".
        const std::string path = lowerCaseText(forwardSlashes(record.path));
        if (!path.starts_with(prefix)) continue;
        if (path.find('/', prefix.size()) != std::string::npos) continue;  // only files directly inside
        if (musicFormat(path).empty()) continue;
        out.push_back(CatalogueRecord{forwardSlashes(record.path), record.size});
    }
    // Paths sort byte-wise, so capitals come before lower case and "A_first…" sorts ahead of
    // "b_second".
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return out;
}

std::string defaultTrackTitle(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    // Only the last dot of the file name goes: "v1.2_mix.ogg" gives "v1.2 mix", and a name with no
    // dot stays whole.
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

Result<void> MusicPlayer::changeSet(int set) {
    if (!isMusicSet(set)) return fail("Unknown music set " + std::to_string(set));
    // A repeated set queues nothing while a track is chosen; after a clear, index_ is -1 and the
    // set loads again.
    if (set == set_ && index_ >= 0) return {};
    // set_ changes even when the playlist turns out empty.
    set_ = set;
    const auto folder = musicSetFolder(set);
    playlist_ = folder ? musicPlaylist(*catalogue_, *folder) : std::vector<CatalogueRecord>{};
    if (playlist_.empty()) {
        clear();
        return {};
    }
    playIndex(0);
    return {};
}

void MusicPlayer::clear() {
    // Stop is queued only when something was chosen or playing, so clearing an idle player stays
    // silent. blocked_ is left as it is.
    if (index_ >= 0 || playing_) commands_.push_back({MusicCommand::Kind::Stop, {}, 0});
    index_ = -1;
    track_.reset();
    position_ = duration_ = 0;
    playing_ = false;
    error_.clear();
}

void MusicPlayer::firstTrack() { playIndex(0); }

void MusicPlayer::nextTrack() {
    if (playlist_.empty()) return;
    // With no track chosen, the first plays; with 3 tracks at index 2, (2 + 1) % 3 wraps to 0.
    playIndex(index_ < 0 ? 0 : (index_ + 1) % int(playlist_.size()));
}

void MusicPlayer::prevTrack() {
    if (playlist_.empty()) return;
    const int count = int(playlist_.size());
    // Both index 0 and no track go to the last track.
    playIndex(index_ <= 0 ? count - 1 : index_ - 1);
}

std::uint64_t MusicPlayer::nextRandom() {
    // xorshift64*: the same sequence on every target.
    random_ ^= random_ >> 12;
    random_ ^= random_ << 25;
    random_ ^= random_ >> 27;
    return random_ * 0x2545F4914F6CDD1Dull;
}

void MusicPlayer::randomTrack() {
    const int count = int(playlist_.size());
    if (count == 0) return;
    // With one track it replays; with no track chosen, any index can come up.
    if (count == 1 || index_ < 0) {
        playIndex(count == 1 ? 0 : int(nextRandom() % std::uint64_t(count)));
        return;
    }
    // One of the count - 1 others, each equally likely.
    const int pick = int(nextRandom() % std::uint64_t(count - 1));
    // Picks at or past the current index shift up by one: with 3 tracks at index 1, pick 0 plays 0
    // and pick 1 plays 2.
    playIndex(pick >= index_ ? pick + 1 : pick);
}

void MusicPlayer::stop() {
    // The track and index stay chosen; only playback and position reset.
    if (playing_) commands_.push_back({MusicCommand::Kind::Stop, {}, 0});
    playing_ = false;
    position_ = 0;
}

void MusicPlayer::playIndex(int index) {
    // Out of range, an empty playlist included, the player clears instead.
    if (index < 0 || index >= int(playlist_.size())) {
        clear();
        return;
    }
    // The current track stops before the next one loads.
    if (playing_) commands_.push_back({MusicCommand::Kind::Stop, {}, 0});
    index_ = index;
    track_ = trackOf(playlist_[index]);
    position_ = duration_ = 0;
    playing_ = true;
    error_.clear();
    // Play carries the current volume, so a setVolume made before a track starts still applies.
    commands_.push_back({MusicCommand::Kind::Play, track_->path, volume_});
}

Result<void> MusicPlayer::playPath(std::string_view path) {
    const auto unavailable = [&] { return fail("Music file unavailable: " + std::string(path)); };
    // The extension is checked before the catalogue is asked.
    if (musicFormat(path).empty()) return unavailable();
    const auto record = catalogue_->resolve(path);
    if (!record) return unavailable();
    set_ = kMusicSetNone;
    // The catalogue record's path is kept, not the argument: "SOUND\\theme.mp3" plays as
    // "sound/theme.mp3".
    playlist_ = {CatalogueRecord{forwardSlashes((*record)->path), (*record)->size}};
    playIndex(0);
    return {};
}

void MusicPlayer::setVolume(double volume) {
    volume_ = volume;
    // Queued on every call, even when the volume is unchanged; no range is applied.
    commands_.push_back({MusicCommand::Kind::Volume, {}, volume});
}

void MusicPlayer::tagBytesRead(std::string_view path, Bytes bytes) {
    if (!track_ || track_->path != path) return;  // a late answer for a track no longer chosen
    const auto tags = parseId3(bytes);
    if (!tags) return;
    // An empty title keeps the file-name default; artist and album change only when the tag has
    // them.
    if (tags->title && !tags->title->empty()) track_->title = *tags->title;
    if (tags->artist) track_->artist = tags->artist;
    if (tags->album) track_->album = tags->album;
}

void MusicPlayer::progress(double positionSeconds, double durationSeconds) {
    position_ = positionSeconds;
    duration_ = durationSeconds;
}

void MusicPlayer::blocked(std::string error) {
    // playing_ is left as it is; started clears both this flag and the error.
    blocked_ = true;
    error_ = std::move(error);
}

void MusicPlayer::decodeFailed(int code) {
    // No Stop is queued: the track stays chosen, and a later move plays the next one without a
    // Stop.
    playing_ = false;
    error_ = "Audio decode error " + std::to_string(code);
}

void MusicPlayer::started() {
    blocked_ = false;
    error_.clear();
}

void MusicPlayer::trackEnded() {
    // playing_ drops first, so playIndex queues no Stop for a track that has already ended; at the
    // end of the playlist it wraps to the first.
    playing_ = false;
    nextTrack();
}

// The queue is left empty for the next round.
std::vector<MusicCommand> MusicPlayer::takeCommands() { return std::exchange(commands_, {}); }

}  // namespace velk::audio

/*
 * Tests MusicPlayer and its playlist helpers against one small catalogue. State is checked through
 * the getters, and the shell's side through takeCommands, which empties the queue on each call.
 * Tests drain the queue first where only the commands of a later step matter.
 */
#include "engine/audio/music_player.h"

#include <gtest/gtest.h>

#include <set>

namespace velk::audio {
namespace {

// main_menu has three direct music files once notes.txt and the nested old/ file are left out, one
// of them written with backslashes and capitals. roam_ride has one track and garage_shop none,
// while sound/theme.mp3 lies outside music/ for playPath.
GameCatalogue demoCatalogue() {
    return GameCatalogue({
        {"music/main_menu/b_second.ogg", 20},
        {"music\\main_menu\\A_first_Song.MP3", 10},
        {"music/main_menu/c_third.wav", 30},
        {"music/main_menu/notes.txt", 5},
        {"music/main_menu/old/d_nested.mp3", 40},
        {"music/roam_ride/only_track.wav", 50},
        {"music/garage_shop/readme.txt", 1},
        {"sound/theme.mp3", 60},
    });
}

std::vector<std::string> paths(const std::vector<CatalogueRecord>& records) {
    std::vector<std::string> out;
    for (const auto& record : records) out.push_back(record.path);
    return out;
}

TEST(MusicPlayer, PlaylistIsTheSetsDirectMusicFilesSortedByPath) {
    const GameCatalogue catalogue = demoCatalogue();
    // A_first_Song.MP3 sorts first because 'A' is below 'b' and 'c' byte-wise; its backslashes
    // come back as slashes.
    EXPECT_EQ(paths(musicPlaylist(catalogue, "main_menu")),
              (std::vector<std::string>{"music/main_menu/A_first_Song.MP3", "music/main_menu/b_second.ogg",
                                        "music/main_menu/c_third.wav"}));
    EXPECT_TRUE(musicPlaylist(catalogue, "garage_shop").empty());
}

TEST(MusicPlayer, SetTableMapsScriptValuesToFolders) {
    const std::pair<int, std::optional<std::string_view>> table[] = {
        {-1, std::nullopt}, {0, "garage_shop"}, {1, "roam_ride"}, {2, "race_chase"},
        {3, "main_menu"},   {4, "misc_menu"},   {5, "anim_scene"}, {6, std::nullopt},
    };
    // The table's position equals the script value, with -1 and 6 falling outside the folders.
    for (const auto& [set, folder] : table) EXPECT_EQ(musicSetFolder(set), folder) << set;
    EXPECT_TRUE(isMusicSet(-1));
    // -1 is a set (none), but 6 and -2 are not.
    EXPECT_FALSE(isMusicSet(6));
    EXPECT_FALSE(isMusicSet(-2));
}

TEST(MusicPlayer, ChangeSetPlaysTheFirstTrackAndKeepsItWhenAskedAgain) {
    const GameCatalogue catalogue = demoCatalogue();
    MusicPlayer player(catalogue);
    ASSERT_TRUE(player.changeSet(kMusicSetMenu));
    EXPECT_EQ(player.index(), 0);
    ASSERT_TRUE(player.track());
    // Underscores become spaces and the extension goes; format is the lower-cased extension.
    EXPECT_EQ(player.track()->title, "A first Song");
    EXPECT_EQ(player.track()->format, "mp3");
    EXPECT_EQ(player.track()->size, 10u);
    // Play carries the default volume 0.5.
    EXPECT_EQ(player.takeCommands(),
              (std::vector<MusicCommand>{{MusicCommand::Kind::Play, "music/main_menu/A_first_Song.MP3", 0.5}}));

    player.nextTrack();
    player.takeCommands();
    // Asking for the same set while index 1 plays means no reload and no commands.
    ASSERT_TRUE(player.changeSet(kMusicSetMenu));
    EXPECT_EQ(player.index(), 1);
    EXPECT_TRUE(player.takeCommands().empty());

    EXPECT_EQ(player.changeSet(9).error().message(), "Unknown music set 9");
    ASSERT_TRUE(player.changeSet(kMusicSetGarage));  // no music files: cleared
    EXPECT_EQ(player.index(), -1);
    EXPECT_FALSE(player.track());
    EXPECT_FALSE(player.playing());
    // Clearing after a playing track queues exactly one Stop.
    EXPECT_EQ(player.takeCommands(), (std::vector<MusicCommand>{{MusicCommand::Kind::Stop, {}, 0}}));
}

TEST(MusicPlayer, NextAndPreviousWrapAround) {
    const GameCatalogue catalogue = demoCatalogue();
    MusicPlayer player(catalogue);
    ASSERT_TRUE(player.changeSet(kMusicSetMenu));
    struct Step {
        void (MusicPlayer::*move)();
        int index;
    };
    // From index 0 of three tracks, back wraps to 2, and four steps forward go 0, 1, 2, 0.
    // trackEnded then advances like nextTrack to 1, and firstTrack returns to 0.
    const Step steps[] = {{&MusicPlayer::prevTrack, 2}, {&MusicPlayer::nextTrack, 0}, {&MusicPlayer::nextTrack, 1},
                          {&MusicPlayer::nextTrack, 2}, {&MusicPlayer::nextTrack, 0}, {&MusicPlayer::trackEnded, 1},
                          {&MusicPlayer::firstTrack, 0}};
    for (const Step& step : steps) {
        (player.*step.move)();
        EXPECT_EQ(player.index(), step.index);
        EXPECT_TRUE(player.playing());
    }
}

TEST(MusicPlayer, RandomTrackNeverRepeatsAndReachesEveryOther) {
    const GameCatalogue catalogue = demoCatalogue();
    MusicPlayer player(catalogue);
    ASSERT_TRUE(player.changeSet(kMusicSetMenu));
    std::set<int> seen;
    // Two hundred draws over three tracks must never repeat the current index, yet must reach all
    // three.
    for (int i = 0; i < 200; ++i) {
        const int before = player.index();
        player.randomTrack();
        EXPECT_NE(player.index(), before);
        seen.insert(player.index());
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));

    // roam_ride has a single track, so randomTrack replays index 0.
    ASSERT_TRUE(player.changeSet(kMusicSetDriving));  // one track: it stays
    player.randomTrack();
    EXPECT_EQ(player.index(), 0);
}

TEST(MusicPlayer, TrackStopsBeforeTheNextLoads) {
    const GameCatalogue catalogue = demoCatalogue();
    MusicPlayer player(catalogue);
    ASSERT_TRUE(player.changeSet(kMusicSetMenu));
    // The Play from changeSet is drained so that only nextTrack's commands remain.
    player.takeCommands();
    player.nextTrack();
    EXPECT_EQ(player.takeCommands(),
              (std::vector<MusicCommand>{{MusicCommand::Kind::Stop, {}, 0},
                                         {MusicCommand::Kind::Play, "music/main_menu/b_second.ogg", 0.5}}));
}

TEST(MusicPlayer, PlayPathMakesAOneTrackPlaylistWithoutASet) {
    const GameCatalogue catalogue = demoCatalogue();
    MusicPlayer player(catalogue);
    ASSERT_TRUE(player.changeSet(kMusicSetMenu));
    // Backslashes and capitals in the argument still find sound/theme.mp3.
    ASSERT_TRUE(player.playPath("SOUND\\theme.mp3"));
    EXPECT_EQ(player.set(), kMusicSetNone);
    EXPECT_EQ(paths(player.playlist()), (std::vector<std::string>{"sound/theme.mp3"}));
    EXPECT_EQ(player.track()->title, "theme");
    // A missing file, a wrong extension and a path the catalogue lacks all give the same message.
    for (std::string_view missing : {"sound/none.mp3", "music/main_menu/notes.txt", "../x.mp3"})
        EXPECT_EQ(player.playPath(missing).error().message(), "Music file unavailable: " + std::string(missing));
}

TEST(MusicPlayer, TagsReplaceTheTitleOnlyForTheCurrentTrack) {
    const GameCatalogue catalogue = demoCatalogue();
    MusicPlayer player(catalogue);
    ASSERT_TRUE(player.changeSet(kMusicSetMenu));
    // A 2.3 tag: a synch-safe size of 20, then TIT2 with a big-endian size of 6 and zero flags.
    // Its payload is Latin-1 "Dusk" plus a zero, followed by four zero padding bytes that end the
    // scan: 10 + 10 + 6 + 4 = 30 bytes in all.
    const std::vector<std::uint8_t> tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20, 'T', 'I', 'T', '2',
                                           0,   0,   0,   6, 0, 0, 0, 'D', 'u', 's', 'k', 0,  0,   0, 0, 0};
    player.tagBytesRead("music/main_menu/b_second.ogg", tag);  // late answer for another track
    EXPECT_EQ(player.track()->title, "A first Song");
    player.tagBytesRead("music/main_menu/A_first_Song.MP3", tag);
    // The trailing zero is trimmed, and with no TPE1 frame the artist stays empty.
    EXPECT_EQ(player.track()->title, "Dusk");
    EXPECT_FALSE(player.track()->artist);
}

TEST(MusicPlayer, ReportsFromTheShellSetTheState) {
    const GameCatalogue catalogue = demoCatalogue();
    MusicPlayer player(catalogue);
    ASSERT_TRUE(player.changeSet(kMusicSetMenu));
    player.blocked("NotAllowedError");
    EXPECT_TRUE(player.isBlocked());
    // The error text is stored as given.
    EXPECT_EQ(player.error(), "NotAllowedError");
    player.started();
    EXPECT_FALSE(player.isBlocked());
    player.progress(3.5, 8);
    EXPECT_EQ(player.positionSeconds(), 3.5);
    EXPECT_EQ(player.durationSeconds(), 8);
    // A decode failure stops playing and replaces the error.
    player.decodeFailed(4);
    EXPECT_EQ(player.error(), "Audio decode error 4");
    EXPECT_FALSE(player.playing());
}

TEST(MusicPlayer, DefaultTitles) {
    EXPECT_EQ(defaultTrackTitle("music/a/Night_Drive.wav"), "Night Drive");
    // Only the last dot counts, so the one in "v1.2" stays.
    EXPECT_EQ(defaultTrackTitle("music\\a\\v1.2_mix.ogg"), "v1.2 mix");
    EXPECT_EQ(defaultTrackTitle("plain"), "plain");
}

}  // namespace
}  // namespace velk::audio

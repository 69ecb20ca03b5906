/*
 * Drives the audio exports end to end over a data source made from an in-memory catalogue: the
 * music panel's play, next and events, the tag read, the volume checks and the release of the
 * source. Each test reads the shared result buffer after a call and looks for fragments of the
 * JSON answer.
 */
#include "engine/abi/audio_exports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "engine/abi/data_exports.h"
#include "engine/data/game_catalogue.h"

namespace {

std::string answer() { return std::string(reinterpret_cast<const char*>(velk_result_data()), velk_result_size()); }

std::int32_t musicSource() {
    // The two music/main_menu files make a two-track menu set, which the next and ended steps
    // below rely on.
    const auto catalogue = velk::encodeCatalogue({{"music/main_menu/01_theme.mp3", 100},
                                                  {"music/main_menu/02_other.ogg", 100},
                                                  {"sound/x.wav", 10}});
    EXPECT_EQ(velk_data_source_create(catalogue.data(), std::uint32_t(catalogue.size())), VELK_OK);
    // velk_data_source_create answers the new source handle as decimal text.
    return std::stoi(answer());
}

TEST(AudioExports, MusicPanelPlaysTheMenuSetAndReadsTheTagTitle) {
    ASSERT_EQ(velk_audio_open(musicSource()), VELK_OK);
    // Opening alone plays nothing: the index stays -1 until a track is chosen.
    EXPECT_NE(answer().find("\"index\":-1"), std::string::npos) << answer();

    // Action 1 with an empty playlist loads the menu set and plays its first track at gain 0.5,
    // with a title taken from the file name.
    ASSERT_EQ(velk_audio_music_control(1), VELK_OK);
    EXPECT_NE(answer().find(R"({"op":"music.play","path":"music/main_menu/01_theme.mp3","gain":0.5})"), std::string::npos)
        << answer();
    EXPECT_NE(answer().find("\"title\":\"01 theme\""), std::string::npos) << answer();

    // A tag whose title frame reads Dusk; the block comes from velk_alloc because the export takes
    // it over.
    const std::vector<std::uint8_t> tag = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 16, 'T', 'I', 'T', '2', 0, 0,
                                           0,   6,   0,   0, 3, 'D', 'u', 's', 'k', 0};
    std::uint8_t* block = velk_alloc(std::uint32_t(tag.size()));
    std::memcpy(block, tag.data(), tag.size());
    const std::string path = "music/main_menu/01_theme.mp3";
    ASSERT_EQ(velk_audio_music_tags(path.data(), std::uint32_t(path.size()), block, std::uint32_t(tag.size())), VELK_OK);
    EXPECT_NE(answer().find("\"title\":\"Dusk\""), std::string::npos) << answer();

    ASSERT_EQ(velk_audio_music_control(2), VELK_OK);
    EXPECT_NE(answer().find("\"index\":1"), std::string::npos) << answer();
    ASSERT_EQ(velk_audio_music_event(2, 0, 0, "", 0), VELK_OK);  // the track ended: wrap to the first
    EXPECT_NE(answer().find("\"index\":0"), std::string::npos) << answer();

    const std::string refusal = "NotAllowedError";
    ASSERT_EQ(velk_audio_music_event(3, 0, 0, refusal.data(), std::uint32_t(refusal.size())), VELK_OK);
    EXPECT_NE(answer().find("\"blocked\":true"), std::string::npos) << answer();
    // Kind 4 carries the media error code in position, here 3, which appears in the error text.
    ASSERT_EQ(velk_audio_music_event(4, 3, 0, "", 0), VELK_OK);
    EXPECT_NE(answer().find("\"error\":\"Audio decode error 3\""), std::string::npos) << answer();
}

TEST(AudioExports, VolumesAreChecked) {
    ASSERT_EQ(velk_audio_open(musicSource()), VELK_OK);
    ASSERT_EQ(velk_audio_music_volume(0.25), VELK_OK);
    EXPECT_NE(answer().find(R"({"op":"music.volume","gain":0.25})"), std::string::npos) << answer();
    EXPECT_EQ(velk_audio_music_volume(std::numeric_limits<double>::quiet_NaN()), VELK_FAILED);
    EXPECT_EQ(answer(), "Invalid audio channel or volume");
    EXPECT_EQ(velk_audio_game_level(std::numeric_limits<double>::infinity()), VELK_FAILED);
    EXPECT_EQ(answer(), "Invalid game sound volume");
    ASSERT_EQ(velk_audio_game_level(0.5), VELK_OK);
    EXPECT_NE(answer().find("\"gameLevel\":0.5"), std::string::npos) << answer();
    // A handle that was never created is treated like a released one.
    EXPECT_EQ(velk_audio_open(9999), VELK_FAILED);
    EXPECT_EQ(answer(), "Game file source released");
}

TEST(AudioExports, ReleasingTheSourceDropsItsSound) {
    const std::int32_t source = musicSource();
    ASSERT_EQ(velk_audio_open(source), VELK_OK);
    ASSERT_EQ(velk_data_source_release(source), VELK_OK);
    // The sound read through the released store: it is gone with it.
    EXPECT_EQ(velk_audio_music_control(1), VELK_FAILED);
    EXPECT_EQ(answer(), "No game folder for audio");
    // A new source opens a fresh audio object, and play works again.
    ASSERT_EQ(velk_audio_open(musicSource()), VELK_OK);
    ASSERT_EQ(velk_audio_music_control(1), VELK_OK);
    EXPECT_NE(answer().find("music/main_menu/01_theme.mp3"), std::string::npos) << answer();
}

}  // namespace

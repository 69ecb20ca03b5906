/*
 * Tests the game exports through their C entry points, reading the shared result buffer after each
 * call. Each test builds a one-file catalogue holding Init.java, opens a data source and a virtual
 * file system from it, and starts a game. The first test follows the game from its file request,
 * through a tick past the script's sleep, to System.exit and an exit answer of "not closing". The
 * second checks the OSD, view and image exports, first with no game and then with a started game
 * that has no elements. Both tests dispose the game and release the two handles at the end, since
 * only one game runs at a time.
 */
#include "engine/abi/game_exports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/abi/data_exports.h"
#include "engine/data/game_catalogue.h"

namespace {

// The result buffer holds either the JSON batch or the failure message of the last export, so the
// tests compare it after every call.
std::string answer() { return std::string(reinterpret_cast<const char*>(velk_result_data()), velk_result_size()); }

// The data exports answer a new handle as decimal text, which stoi turns back into the number; if
// creation failed, the status check prints the message.
std::int32_t handleOf(VelkStatus status) {
    EXPECT_EQ(status, VELK_OK) << answer();
    return std::stoi(answer());
}

constexpr std::string_view kInitPath = "sl/scripts/game/src/Init.java";
// Init sleeps 100 ms of game time before it logs and asks to exit, so the game clock must pass 100
// before "slept" can appear.
constexpr std::string_view kInit = "package java.game; public class Init { public Init( int mode ) {"
                                   " Thread.sleep( 100.0 ); System.log( \"slept\" ); System.exit(); } }";

// The text goes into a velk_alloc block because velk_game_provide_file takes the block over; the
// test never frees it.
VelkStatus provide(std::string_view path, std::string_view text) {
    auto* block = velk_alloc(static_cast<std::uint32_t>(text.size()));
    std::memcpy(block, text.data(), text.size());
    return velk_game_provide_file(path.data(), std::uint32_t(path.size()), block, std::uint32_t(text.size()));
}

bool has(std::string_view part) { return answer().find(part) != std::string::npos; }

TEST(GameExports, AGameAsksForItsFilesRunsOnTicksAndEndsOnAnUnansweredExit) {
    ASSERT_EQ(velk_game_tick(0), VELK_FAILED);
    EXPECT_EQ(answer(), "No game is running");
    // The catalogue entry gives the script's path and its byte size, which match the text provided
    // later.
    const auto catalogue = velk::encodeCatalogue({{std::string(kInitPath), kInit.size()}});
    const std::int32_t source = handleOf(velk_data_source_create(catalogue.data(), std::uint32_t(catalogue.size())));
    const std::int32_t fs = handleOf(velk_vfs_create());
    // Handles offset by 100 name nothing, so start must report each stale handle with its own
    // message, the source first.
    ASSERT_EQ(velk_game_start(source + 100, fs, 0), VELK_FAILED);
    EXPECT_EQ(answer(), "Game file source released");
    ASSERT_EQ(velk_game_start(source, fs + 100, 0), VELK_FAILED);
    EXPECT_EQ(answer(), "Virtual file system released");

    // Start-up cannot run until Init.java arrives, so the first batch is "starting", lists the
    // file and shows the start-up call new Init(0).
    ASSERT_EQ(velk_game_start(source, fs, 0), VELK_OK);
    EXPECT_TRUE(has(R"("state":"starting")")) << answer();
    EXPECT_TRUE(has(R"("files":["sl/scripts/game/src/Init.java"])")) << answer();
    EXPECT_TRUE(has("new Init(0)")) << answer();
    // An answer for a file nobody waits for changes nothing; the block is the core's either way.
    ASSERT_EQ(provide("sl/scripts/game/src/Other.java", "x"), VELK_OK);
    // Each path is listed only in the batch that first asks for it, so Init.java is not listed a
    // second time.
    EXPECT_TRUE(has(R"("files":[])")) << answer();
    // Init runs until its sleep.
    ASSERT_EQ(provide(kInitPath, kInit), VELK_OK);
    // With no log, render or OSD change, the batch has only its four fixed keys; the optional keys
    // appear only when set.
    EXPECT_EQ(answer(), R"({"state":"starting","console":[],"render":[],"files":[]})");

    // Game time 150 passes the 100 ms sleep, so Init finishes in this tick. Its log, its
    // completion message, the exit request and the switch to running all arrive in one batch.
    ASSERT_EQ(velk_game_tick(150), VELK_OK);
    EXPECT_TRUE(has(R"("message":"slept")")) << answer();
    EXPECT_TRUE(has(R"("message":"Init.java completed")")) << answer();
    EXPECT_TRUE(has(R"("exit":true)")) << answer();
    EXPECT_TRUE(has(R"("state":"running")")) << answer();

    // 0 means the host is not closing, so the game stops itself; the exit flag, already answered,
    // is not sent again.
    ASSERT_EQ(velk_game_exit_answered(0), VELK_OK);
    EXPECT_TRUE(has(R"("state":"exited")")) << answer();
    EXPECT_FALSE(has(R"("exit")")) << answer();
    ASSERT_EQ(velk_game_dispose(), VELK_OK);
    // After dispose no game runs, so the same export now fails.
    ASSERT_EQ(velk_game_exit_answered(0), VELK_FAILED);
    velk_vfs_release(fs);
    velk_data_source_release(source);
}

TEST(GameExports, OsdEventsAnswerTheBatchAndImagesTheirBytesOrMessage) {
    const struct {
        const char* name;
        VelkStatus (*call)();
    } events[] = {
        {"view size", [] { return velk_game_view_size(1000, 1000); }},
        {"pointer", [] { return velk_game_osd_pointer(7, 0); }},
        {"slider", [] { return velk_game_osd_slider(7, 1, 10); }},
        {"drop", [] { return velk_game_osd_drop(7, 8); }},
        {"video ended", [] { return velk_game_video_ended(7, 1); }},
        {"image", [] { return velk_game_osd_image(1); }},
        {"image alpha", [] { return velk_game_osd_image_alpha(1); }},
        {"image envmap", [] { return velk_game_envmap(); }},
    };
    // Before a start every export fails the same way, even the image exports that otherwise answer
    // no batch.
    for (const auto& event : events) {
        SCOPED_TRACE(event.name);
        ASSERT_EQ(event.call(), VELK_FAILED);
        EXPECT_EQ(answer(), "No game is running");
    }

    const auto catalogue = velk::encodeCatalogue({{std::string(kInitPath), kInit.size()}});
    const std::int32_t source = handleOf(velk_data_source_create(catalogue.data(), std::uint32_t(catalogue.size())));
    const std::int32_t fs = handleOf(velk_vfs_create());
    ASSERT_EQ(velk_game_start(source, fs, 0), VELK_OK);
    ASSERT_EQ(velk_game_view_size(1000, 1000), VELK_OK);
    // A 1000×1000 view fits the 16:9 stage at full width: the height is 1000×9/16 = 562.5, centred
    // at top (1000 − 562.5)/2 = 218.75.
    EXPECT_TRUE(has(R"("stage":{"left":0,"top":218.75,"width":1000,"height":562.5})")) << answer();
    // The same size again: the stage did not change.
    ASSERT_EQ(velk_game_view_size(1000, 1000), VELK_OK);
    EXPECT_FALSE(has(R"("stage")")) << answer();
    // Events for elements that do not exist change nothing, and kinds out of range are ignored.
    for (const auto& event : events) {
        // The image exports answer bytes rather than a batch, so they are checked on their own
        // below.
        if (std::string_view(event.name).starts_with("image")) continue;
        SCOPED_TRACE(event.name);
        ASSERT_EQ(event.call(), VELK_OK);
        EXPECT_TRUE(has(R"("state":"starting")")) << answer();
        EXPECT_FALSE(has(R"("osd")")) << answer();
    }
    ASSERT_EQ(velk_game_osd_pointer(7, 9), VELK_OK);
    // A game with no OSD elements has no image numbers, so both image exports fail with the same
    // message.
    ASSERT_EQ(velk_game_osd_image(1), VELK_FAILED);
    EXPECT_EQ(answer(), "OSD image 1 is unknown");
    ASSERT_EQ(velk_game_osd_image_alpha(1), VELK_FAILED);
    EXPECT_EQ(answer(), "OSD image 1 is unknown");
    ASSERT_EQ(velk_game_envmap(), VELK_FAILED);
    EXPECT_EQ(answer(), "No environment map");
    ASSERT_EQ(velk_game_dispose(), VELK_OK);
    velk_vfs_release(fs);
    velk_data_source_release(source);
}

}  // namespace

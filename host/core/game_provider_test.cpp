// The provider's own behaviour in process: embedded files, the catalogue kept
// for the process, the exit route and the video cache. The request/response
// cases of the game routes run in process and over HTTP in
// host/serve/loopback_server_test.cpp.
#include "host/core/game_provider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "host/core/test_folder.h"

namespace velk::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Views a text as bytes without copying it; the literals passed in have static storage, so they
// outlive every use.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// One set shared by all tests, built on the first call; its bodies are spans over string literals.
const EmbeddedFileSet& frontEnd() {
    static const EmbeddedFileSet files({
        {"index.html", bytesOf("<p>workbench</p>")},
        {"game.html", bytesOf("<p>game</p>")},
        {"assets/velk-core.wasm", bytesOf("\0asm")},
        {"assets/game.js", bytesOf("export {}")},
        {"docs/index.html", bytesOf("<p>docs</p>")},
    });
    return files;
}

// Answers every conversion with a text naming the file, and counts them.
class RecordingConverter final : public VideoConverter {
public:
    std::atomic<int> conversions = 0;
    std::mutex mutex;
    std::vector<fs::path> converted;

    // The count is atomic and each path is recorded under the lock, so concurrent calls neither
    // lose a count nor race on the list.
    Result<std::vector<std::uint8_t>> convert(const fs::path& video) override {
        ++conversions;
        const std::lock_guard lock(mutex);
        converted.push_back(video);
        const std::string text = "webm of " + video.filename().string();
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }
};

// Counts the conversions that reach the real converter behind it.
class CountingConverter final : public VideoConverter {
public:
    // Wraps the real converter so a test can tell how many conversions actually ran.
    explicit CountingConverter(VideoConverter& inner) : inner_(inner) {}
    std::atomic<int> conversions = 0;

    Result<std::vector<std::uint8_t>> convert(const fs::path& video) override {
        ++conversions;
        return inner_.convert(video);
    }

private:
    VideoConverter& inner_;
};

// Builds a request with only the path and query set; the other fields keep their defaults.
HttpResponse get(const GameProvider& provider, std::string path, std::string query = "") {
    return provider.handle(HttpRequest{.path = std::move(path), .query = std::move(query)});
}

// Shared by the tests whose providers never reach a video route.
RecordingConverter unusedConverter;

TEST(GameProvider, ServesEmbeddedFilesByTheirPathWithTheirMimeType) {
    const GameProvider provider(std::nullopt, frontEnd(), unusedConverter, nullptr);
    const struct {
        const char* path;
        const char* body;
        const char* type;
    } cases[] = {
        {"/", "<p>workbench</p>", "text/html"},
        {"", "<p>workbench</p>", "text/html"},
        {"/game", "<p>game</p>", "text/html"},
        {"//game.html", "<p>game</p>", "text/html"},
        {"/docs", "<p>docs</p>", "text/html"},
        {"/assets/game.js", "export {}", "text/javascript"},
        {"/assets/velk-core.wasm", "", "application/wasm"},
        {"/assets/game%2Ejs", "export {}", "text/javascript"},
    };
    for (const auto& c : cases) {
        const HttpResponse response = get(provider, c.path);
        EXPECT_EQ(response.status, 200) << c.path;
        EXPECT_EQ(response.header("content-type"), c.type) << c.path;
        // Only one header: embedded files carry a Content-Type and no Cache-Control.
        EXPECT_EQ(response.headers.size(), 1u) << c.path;
        // An empty expected body skips the body check.
        if (*c.body) EXPECT_EQ(response.bodyText(), c.body) << c.path;
    }
}

TEST(GameProvider, MissingEmbeddedFileIsA404WithNothingElse) {
    const GameProvider provider(std::nullopt, frontEnd(), unusedConverter, nullptr);
    // The exit route matches only the exact path, so a trailing slash falls through to the
    // embedded files and finds nothing there.
    for (const char* path : {"/assets/missing.js", "/api/app/other", "/api/app/exit/"}) {
        const HttpResponse response = get(provider, path);
        EXPECT_EQ(response.status, 404) << path;
        EXPECT_TRUE(response.headers.empty()) << path;
        EXPECT_TRUE(response.body.bytes().empty()) << path;
    }
}

TEST(GameProvider, GameRoutesWithoutAGameFolderSayNoneIsSelected) {
    const GameProvider provider(std::nullopt, frontEnd(), unusedConverter, nullptr);
    // The folder check comes before any route is matched, so unknown names, and /api/gamex with
    // its shared prefix, get this same answer.
    for (const char* path : {"/api/game/index", "/api/game/file", "/api/game/video", "/api/game/menu-video",
                             "/api/game/unknown", "/api/gamex"}) {
        const HttpResponse response = get(provider, path, "path=system.rpk");
        EXPECT_EQ(response.status, 404) << path;
        EXPECT_EQ(response.bodyText(), "No game folder selected") << path;
        EXPECT_EQ(response.header("Content-Type"), "text/plain; charset=utf-8") << path;
        EXPECT_EQ(response.header("Cache-Control"), "no-store") << path;
    }
}

TEST(GameProvider, CatalogueIsBuiltOnceAndKeptForTheProcess) {
    TestFolder temp;
    writeTestFile(temp.path() / "a.rpk", "1234");
    const GameProvider provider(temp.path(), frontEnd(), unusedConverter, nullptr);

    // Concurrent first requests share the one walk.
    std::vector<std::future<HttpResponse>> first;
    // Four requests on separate threads race to be first; each must see the same listing.
    for (int i = 0; i < 4; ++i) {
        first.push_back(std::async(std::launch::async, [&] { return get(provider, "/api/game/index"); }));
    }
    for (auto& response : first) EXPECT_EQ(response.get().bodyText(), "[{\"path\":\"a.rpk\",\"size\":4}]");

    // A file added after the first listing is never seen, because the catalogue is kept for the
    // process.
    writeTestFile(temp.path() / "b.rpk", "1");
    const HttpResponse later = get(provider, "/api/game/index");
    EXPECT_EQ(later.status, 200);
    EXPECT_EQ(later.bodyText(), "[{\"path\":\"a.rpk\",\"size\":4}]");
    EXPECT_EQ(later.headers,
              (std::vector<Header>{{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}}));
}

TEST(GameProvider, FailedCatalogueStaysFailed) {
    TestFolder temp;
    const fs::path root = temp.path() / "later";
    const GameProvider provider(root, frontEnd(), unusedConverter, nullptr);
    // The listing error names the root, so the expected text is built from it.
    const std::string expected = root.string() + ": No such file or directory";
    const HttpResponse failed = get(provider, "/api/game/index");
    EXPECT_EQ(failed.status, 400);
    EXPECT_EQ(failed.bodyText(), expected);

    // Creating the folder afterwards changes nothing: the failure itself is what was kept.
    writeTestFile(root / "a.rpk", "1");
    const HttpResponse again = get(provider, "/api/game/index");
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.bodyText(), expected);
}

TEST(GameProvider, ExitAnswersAtOnceAndExitsAfterAHundredFiftyMilliseconds) {
    std::promise<std::chrono::steady_clock::time_point> exited;
    const GameProvider provider(std::nullopt, frontEnd(), unusedConverter,
                                [&] { exited.set_value(std::chrono::steady_clock::now()); });
    // The answer must come well before the 150 ms delay, and the action must run no earlier than
    // 150 ms after the request.
    const auto asked = std::chrono::steady_clock::now();
    const HttpResponse response = provider.handle(HttpRequest{.method = "POST", .path = "/api/app/exit"});
    const auto answered = std::chrono::steady_clock::now();
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers, (std::vector<Header>{{"x-velk-exit", "1"}}));
    EXPECT_TRUE(response.body.bytes().empty());
    EXPECT_LT(answered - asked, 100ms);

    auto future = exited.get_future();
    // The 5 s bound keeps a missing call from hanging the test.
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    EXPECT_GE(future.get() - asked, 150ms);
}

TEST(GameProvider, ExitAnswersOnlyPostAndOtherMethodsLeaveTheHostRunning) {
    std::atomic<int> exits = 0;
    const GameProvider provider(std::nullopt, frontEnd(), unusedConverter, [&] { ++exits; });
    // Method names are matched case-sensitively, so "post" is refused like the rest.
    for (const char* method : {"GET", "HEAD", "OPTIONS", "PUT", "DELETE", "post"}) {
        const HttpResponse response = provider.handle(HttpRequest{.method = method, .path = "/api/app/exit"});
        EXPECT_EQ(response.status, 405) << method;
        EXPECT_EQ(response.header("Allow"), "POST") << method;
        EXPECT_EQ(response.header("x-velk-exit"), std::nullopt) << method;
    }
    // Waits well past the 150 ms delay, so an exit started by mistake would have had time to run.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(exits, 0);
}

class GameProviderVideos : public ::testing::Test {
protected:
    TestFolder temp;
    fs::path root = temp.path() / "game";
    RecordingConverter converter;
    // Each test gets its own root, recording converter and provider, and so a fresh video cache.
    GameProvider provider{root, frontEnd(), converter, nullptr};

    void SetUp() override { fs::create_directories(root); }
};

TEST_F(GameProviderVideos, MenuVideoPrefersTheHdFileWhenItIsAPlainFile) {
    // With no files present the SD path is chosen, and its resolution fails with an error that
    // names it.
    EXPECT_EQ(get(provider, "/api/game/menu-video").bodyText(),
              "data/Fmv/background_motion.avi: No such file or directory");

    writeTestFile(root / "data/Fmv/background_motion.avi", "sd");
    // A directory at the HD path is not a plain file, so the SD video is still the one converted.
    fs::create_directories(root / "data/Fmv/background_motion_HD.avi");
    EXPECT_EQ(get(provider, "/api/game/menu-video").bodyText(), "webm of background_motion.avi");

    // Replacing the directory with a file switches the choice to HD. Its canonical path is
    // different, so it converts anew.
    fs::remove(root / "data/Fmv/background_motion_HD.avi");
    writeTestFile(root / "data/Fmv/background_motion_HD.avi", "hd");
    const HttpResponse response = get(provider, "/api/game/menu-video");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.bodyText(), "webm of background_motion_HD.avi");
    EXPECT_EQ(response.headers, (std::vector<Header>{{"Content-Type", "video/webm"}, {"Cache-Control", "no-store"}}));
}

TEST_F(GameProviderVideos, OnlyVideoFilesInsideTheRootAreConverted) {
    writeTestFile(root / "data/a.rpk", "x");
    writeTestFile(root / "data/b.MP4", "x");
    writeTestFile(root / "data/c.webm", "x");
    writeTestFile(temp.path() / "outside.avi", "x");
    const struct {
        const char* query;
        int status;
        const char* body;
    } cases[] = {
        {"path=data/a.rpk", 400, "Unsupported video source"},
        {"path=../outside.avi", 400, "Path outside game root"},
        {"path=data/none.avi", 400, "data/none.avi: No such file or directory"},
        {"path=data/b.MP4", 200, "webm of b.MP4"},
        {"path=data%2Fc.webm", 200, "webm of c.webm"},
    };
    for (const auto& c : cases) {
        const HttpResponse response = get(provider, "/api/game/video", c.query);
        EXPECT_EQ(response.status, c.status) << c.query;
        EXPECT_EQ(response.bodyText(), c.body) << c.query;
    }
    // Only b.MP4 and c.webm pass both the root check and the extension check, which gives two
    // conversions.
    EXPECT_EQ(converter.conversions, 2);
}

TEST_F(GameProviderVideos, SameVideoThroughDifferentPathsIsConvertedOnce) {
    writeTestFile(root / "data/a.avi", "x");
    // Backslashes and dot segments resolve to one canonical file, which is the cache key, so the
    // three requests share one conversion.
    for (const char* query : {"path=data/a.avi", "path=data\\a.avi", "path=./data/../data/a.avi"}) {
        EXPECT_EQ(get(provider, "/api/game/video", query).status, 200) << query;
    }
    EXPECT_EQ(converter.conversions, 1);
}

// Real FFmpeg on a video the test makes: concurrent requests share one
// conversion, a corrupt file fails and is converted again on the next request.
class GameProviderFfmpeg : public ::testing::Test {
protected:
    TestFolder temp;
    fs::path root = temp.path() / "game";
    ProcessEnvironment environment;
    PosixChildProcessRunner runner;
    // Runs the system ffmpeg through the process runner; the counter in front records how many
    // conversions reach it.
    FfmpegVideoConverter ffmpeg{environment, std::nullopt, runner};
    CountingConverter counting{ffmpeg};
    GameProvider provider{root, frontEnd(), counting, nullptr};

    void SetUp() override {
        fs::create_directories(root / "data/Fmv");
        const fs::path avi = root / "data/Fmv/background_motion.avi";
        // Generates a two-second 320x240 test pattern with ffmpeg through the shell; the test
        // stops here if that command fails.
        ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc=duration=2:size=320x240:rate=15 -c:v mpeg4 -y '" +
                               avi.string() + "'")
                                  .c_str()),
                  0);
        // A file named like an AVI whose contents are not a video, so its conversion fails.
        writeTestFile(root / "data/corrupt.avi", "RIFF....AVI not really a video");
    }
};

TEST_F(GameProviderFfmpeg, SimultaneousRequestsShareOneConversion) {
    // The menu route and the file route reach the same canonical file. Whichever request creates
    // the slot converts, and the other waits on its future.
    auto first = std::async(std::launch::async, [&] { return get(provider, "/api/game/menu-video"); });
    auto second = std::async(std::launch::async,
                             [&] { return get(provider, "/api/game/video", "path=data/Fmv/background_motion.avi"); });
    const HttpResponse a = first.get();
    const HttpResponse b = second.get();
    ASSERT_EQ(a.status, 200) << a.bodyText();
    ASSERT_EQ(b.status, 200) << b.bodyText();
    // Checks the leading bytes expected of the converter's output, then that both requests got
    // identical bytes.
    EXPECT_TRUE(a.bodyText().starts_with("\x1A\x45\xDF\xA3"));
    EXPECT_EQ(a.bodyText(), b.bodyText());
    EXPECT_EQ(counting.conversions, 1);

    // Kept for the process.
    EXPECT_EQ(get(provider, "/api/game/menu-video").bodyText(), a.bodyText());
    EXPECT_EQ(counting.conversions, 1);
}

TEST_F(GameProviderFfmpeg, CorruptVideoFailsAndIsTriedAgain) {
    // Failures are not kept: each attempt removes its slot, so the second request converts again
    // and the count rises to two.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const HttpResponse response = get(provider, "/api/game/video", "path=data/corrupt.avi");
        EXPECT_EQ(response.status, 400);
        // The message comes from the converter and names its exit code.
        EXPECT_TRUE(response.bodyText().starts_with("Video conversion failed (exit code: ")) << response.bodyText();
        EXPECT_EQ(counting.conversions, attempt);
    }
}

}  // namespace
}  // namespace velk::host

// The provider's answers, case by case, once in process through handle() and
// once over real HTTP from the built `velk --serve`: both must agree with the
// expected status, headers and body.
#include "host/serve/loopback_server.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "host/core/game_provider.h"
#include "host/core/test_folder.h"

// The test's own environment, copied into the child's unless overridden.
extern char** environ;

namespace velk::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t kMiB = 1024 * 1024;

std::string readText(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void makeSparseFile(const fs::path& file, std::uint64_t size) {
    fs::create_directories(file.parent_path());
    // Writing one byte creates the file and resize_file extends it, so the large test files need
    // little real disk on filesystems that keep holes.
    std::ofstream(file, std::ios::binary).put('\0');
    fs::resize_file(file, size);
}

// The web shell's build output, as the executable embeds it.
const EmbeddedFileSet& builtFrontEnd() {
    // A deque keeps every stored string at a fixed address as more are added, so the spans put
    // into the list stay valid for the whole run.
    static std::deque<std::string> storage;
    static const EmbeddedFileSet files = [] {
        std::vector<EmbeddedFile> list;
        for (const auto& entry : fs::recursive_directory_iterator(VELK_WEB_DIST)) {
            if (!entry.is_regular_file()) continue;
            // Names are relative to VELK_WEB_DIST with forward slashes, for example
            // "assets/velk-core.wasm".
            const std::string& name =
                storage.emplace_back(entry.path().lexically_relative(VELK_WEB_DIST).generic_string());
            const std::string& bytes = storage.emplace_back(readText(entry.path()));
            list.push_back({name, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}});
        }
        return EmbeddedFileSet(std::move(list));
    }();
    return files;
}

// `velk --serve` as a child process, stopped when the test ends.
class ServeProcess {
public:
    // `environmentOverrides` are "NAME=value" entries, or "NAME" to remove one.
    ServeProcess(std::vector<std::string> arguments, std::vector<std::string> environmentOverrides) {
        std::vector<std::string> argumentText{VELK_BINARY, "--serve"};
        argumentText.insert(argumentText.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // argv points into argumentText, which stays alive until posix_spawn has run.
        for (std::string& argument : argumentText) argv.push_back(argument.data());
        argv.push_back(nullptr);

        // Overrides go first, and inherited variables are added only when no override names them,
        // so an override always wins.
        std::vector<std::string> environmentText = std::move(environmentOverrides);
        for (char** variable = environ; *variable; ++variable) {
            const std::string_view entry = *variable;
            const std::string_view name = entry.substr(0, entry.find('='));
            // Names compare up to the first '=', so the override "HOME=/tmp/h" hides an inherited
            // HOME, and the bare "VELK_GAME_ROOT" hides that variable too.
            const bool overridden = std::ranges::any_of(environmentText, [&](const std::string& o) {
                return std::string_view(o).substr(0, o.find('=')) == name;
            });
            if (!overridden) environmentText.emplace_back(entry);
        }
        // An override without "=" removes the variable.
        std::vector<char*> envp;
        for (std::string& variable : environmentText) {
            // A bare name such as "VELK_GAME_ROOT" is left out here, so the child sees neither it
            // nor the inherited value.
            if (variable.find('=') != std::string::npos) envp.push_back(variable.data());
        }
        envp.push_back(nullptr);

        int out[2];
        int err[2];
        EXPECT_EQ(pipe(out), 0);
        EXPECT_EQ(pipe(err), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output and error go to the write ends of the two pipes.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        // The child closes the read ends, which it does not use.
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its write ends so that reads see end of file once the child and its
        // descendants have closed theirs.
        close(out[1]);
        close(err[1]);
        stderr_ = fdopen(err[0], "r");

        // The first line names the port.
        FILE* output = fdopen(out[0], "r");
        char line[256] = {};
        if (fgets(line, sizeof line, output) != nullptr) {
            const std::string_view text = line;
            const std::size_t colon = text.rfind(':');
            if (text.starts_with("velk: serving http://127.0.0.1:") && colon != std::string_view::npos) {
                port_ = std::atoi(line + colon + 1);
            }
        }
        fclose(output);
        // A port of 0 means the line was missing or malformed; later fetches then fail.
        EXPECT_GT(port_, 0) << "velk --serve did not print its address";
    }

    ~ServeProcess() {
        // A child already reaped by waitForExit is neither signalled nor waited for again.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (stderr_) fclose(stderr_);
    }

    int port() const { return port_; }

    // The exit status once the process ends within `timeout`; nothing otherwise.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            // WNOHANG returns 0 while the child still runs, so this polls every 5 ms until the
            // deadline.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // A child ended by a signal reports -1 rather than an exit code.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }

    // Everything the process wrote on standard error (once it has ended).
    std::string standardError() {
        std::string text;
        // fread below returns 0 only at end of file or on error, so the loop blocks until the
        // child's standard error is closed.
        char buffer[1024];
        while (const std::size_t count = fread(buffer, 1, sizeof buffer, stderr_)) text.append(buffer, count);
        return text;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    bool exited_ = false;
    FILE* stderr_ = nullptr;
};

// One real HTTP request through libsoup's client.
HttpResponse fetch(int port, const HttpRequest& request) {
    std::string url = "http://127.0.0.1:" + std::to_string(port) + request.path;
    if (!request.query.empty()) url += "?" + request.query;
    // A fresh session per request, so no connection is reused between cases.
    SoupSession* session = soup_session_new();
    soup_session_set_timeout(session, 120);
    SoupMessage* message = soup_message_new(request.method.c_str(), url.c_str());
    // Status 0 stays when there is no answer, which no expected case matches.
    HttpResponse response{.status = 0};
    if (message == nullptr) {
        ADD_FAILURE() << "libsoup refused the URL " << url;
        g_object_unref(session);
        return response;
    }
    for (const auto& [name, value] : request.headers) {
        soup_message_headers_append(soup_message_get_request_headers(message), name.c_str(), value.c_str());
    }
    GError* error = nullptr;
    // Blocks until the whole body has been read or the 120-second timeout hits.
    GBytes* body = soup_session_send_and_read(session, message, nullptr, &error);
    if (body == nullptr) {
        ADD_FAILURE() << url << ": " << (error ? error->message : "no answer");
        if (error) g_error_free(error);
    } else {
        response.status = static_cast<int>(soup_message_get_status(message));
        soup_message_headers_foreach(
            soup_message_get_response_headers(message),
            [](const char* name, const char* value, gpointer headers) {
                static_cast<std::vector<Header>*>(headers)->emplace_back(name, value);
            },
            &response.headers);
        gsize size = 0;
        const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(body, &size));
        // The bytes are copied into an owned body because the GBytes is released next.
        response.body = ResponseBody::owned(std::vector<std::uint8_t>(data, data + size));
        g_bytes_unref(body);
    }
    g_object_unref(message);
    g_object_unref(session);
    return response;
}

// The headers the provider itself writes; any of them that a case does not
// expect must be absent over HTTP too (the server adds Date and the like).
constexpr std::string_view kProviderHeaders[] = {"Content-Type", "Cache-Control", "Accept-Ranges", "Content-Range",
                                                 "x-velk-exit"};

struct ExpectedResponse {
    int status;
    std::vector<Header> headers;
    std::optional<std::string> body;  // nothing: not compared
    // Checks only the length, for bodies too large to spell out, such as the 128 MiB file.
    std::optional<std::size_t> bodySize;
};

void expectResponse(const HttpResponse& actual, const ExpectedResponse& expected, bool overHttp,
                    const std::string& what) {
    SCOPED_TRACE(what + (overHttp ? " over HTTP" : " in process"));
    EXPECT_EQ(actual.status, expected.status);
    if (overHttp) {
        // Over HTTP every expected header must match by value, and extra headers are allowed
        // except the provider's own, which must then be absent.
        for (const auto& [name, value] : expected.headers) EXPECT_EQ(actual.header(name), value) << name;
        for (const std::string_view name : kProviderHeaders) {
            const bool wanted = std::ranges::any_of(
                expected.headers, [&](const Header& h) { return equalsIgnoringAsciiCase(h.first, name); });
            if (!wanted) EXPECT_EQ(actual.header(name), std::nullopt) << name;
        }
    } else {
        // In process the header list must match exactly, in the same order.
        EXPECT_EQ(actual.headers, expected.headers);
    }
    if (expected.body) EXPECT_EQ(actual.bodyText(), *expected.body);
    if (expected.bodySize) EXPECT_EQ(actual.body.bytes().size(), *expected.bodySize);
}

ExpectedResponse text(int status, std::string body) {
    // Plain-text answers carry exactly these two headers, for example text(403, "Host not
    // allowed").
    return {
        status, {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"}}, std::move(body), {}};
}

ExpectedResponse data(std::string body, std::string type = "application/octet-stream") {
    return {200, {{"Content-Type", std::move(type)}, {"Cache-Control", "no-store"}}, std::move(body), {}};
}

struct Case {
    std::string what;
    HttpRequest request;
    ExpectedResponse expected;
};

HttpRequest get(std::string path, std::string query = "", std::vector<Header> headers = {}) {
    // The method is left at HttpRequest's default.
    return HttpRequest{.path = std::move(path), .query = std::move(query), .headers = std::move(headers)};
}

HttpRequest file(std::string query, std::vector<Header> headers = {}) {
    // Every file case goes through the same route; only the query differs.
    return get("/api/game/file", std::move(query), std::move(headers));
}

class ProviderOverBothTransports : public ::testing::Test {
protected:
    // Static so that one folder and one server process serve every test of the suite.
    static inline TestFolder* temp = nullptr;
    static inline ServeProcess* server = nullptr;
    static inline fs::path root;

    static void SetUpTestSuite() {
        temp = new TestFolder;
        root = temp->path() / "game";
        fs::create_directories(root / "system");
        fs::create_directories(root / "sl");
        writeTestFile(root / "cars/a.rpk", "pack-a");
        writeTestFile(root / "cars/B.RPK", "BB");
        writeTestFile(root / "my car.rpk", "space");
        writeTestFile(root / "Save/slot1", "slot");
        writeTestFile(root / "NightCurb.exe", "MZ");
        writeTestFile(root / "data/intro.avi", "avi");
        writeTestFile(root / "readme", "r");
        writeTestFile(root / "sfx/a.wav", "0123456789");
        writeTestFile(root / "sfx/empty.mp3", "");
        writeTestFile(temp->path() / "outside.rpk", "outside");
        // One link points outside the game folder and one stays inside it, for the containment and
        // alias cases.
        fs::create_symlink(temp->path() / "outside.rpk", root / "cars/out.rpk");
        fs::create_symlink(root / "cars/a.rpk", root / "alias.rpk");
        // 200 MiB is over the import limit and 128 MiB is exactly at it; the ogg of the same 200
        // MiB is still served in ranges.
        makeSparseFile(root / "big.rpk", 200 * kMiB);
        makeSparseFile(root / "edge.rpk", 128 * kMiB);
        makeSparseFile(root / "music/big.ogg", 200 * kMiB);
        // XDG_CONFIG_HOME points into the temporary folder, so the server does not read the user's
        // own saved choice.
        server = new ServeProcess({"--game", root.string()}, {"XDG_CONFIG_HOME=" + (temp->path() / "config").string()});
    }

    static void TearDownTestSuite() {
        delete server;
        delete temp;
    }

    // Runs every case in process and over HTTP.
    void check(const std::vector<Case>& cases) {
        static RecordingNothing converter;
        // An in-process provider over the same folder and the built front end; no exit callback is
        // passed.
        const GameProvider provider(root, builtFrontEnd(), converter, nullptr);
        for (const Case& c : cases) {
            // Each case runs twice, once through handle() and once through the child over HTTP,
            // with the same expectations.
            expectResponse(provider.handle(c.request), c.expected, false, c.what);
            expectResponse(fetch(server->port(), c.request), c.expected, true, c.what);
        }
    }

    class RecordingNothing final : public VideoConverter {
    public:
        // Every conversion fails, so in process no video is ever converted.
        Result<std::vector<std::uint8_t>> convert(const fs::path&) override { return fail("not converted here"); }
    };
};

TEST_F(ProviderOverBothTransports, Catalogue) {
    // The list is sorted by bytes, with upper-case names before lower-case ones, so "Save/slot1"
    // comes before "big.rpk" and "cars/B.RPK" comes before "cars/a.rpk". The two links are not
    // listed, and 209715200 and 134217728 are 200 and 128 MiB.
    check({{"catalogue", get("/api/game/index"),
            data("[{\"path\":\"NightCurb.exe\",\"size\":2},{\"path\":\"Save/slot1\",\"size\":4},"
                 "{\"path\":\"big.rpk\",\"size\":209715200},{\"path\":\"cars/B.RPK\",\"size\":2},"
                 "{\"path\":\"cars/a.rpk\",\"size\":6},{\"path\":\"data/intro.avi\",\"size\":0},"
                 "{\"path\":\"edge.rpk\",\"size\":134217728},{\"path\":\"music/big.ogg\",\"size\":209715200},"
                 "{\"path\":\"my car.rpk\",\"size\":5},{\"path\":\"readme\",\"size\":0},"
                 "{\"path\":\"sfx/a.wav\",\"size\":10},{\"path\":\"sfx/empty.mp3\",\"size\":0}]",
                 "application/json")}});
}

TEST_F(ProviderOverBothTransports, FilesAndTheirTypes) {
    // The query is decoded as a form: %2F and %5C both act as path separators, '+' is a space, and
    // only the first path parameter counts. Exactly 128 MiB passes while 200 MiB is refused, and a
    // Range header on a pack still gets the whole file with 200.
    check({
        {"pack", file("path=cars/a.rpk"), data("pack-a")},
        {"encoded slash", file("path=cars%2Fa.rpk"), data("pack-a")},
        {"backslash", file("path=cars%5Ca.rpk"), data("pack-a")},
        {"plus is a space", file("path=my+car.rpk"), data("space")},
        {"first path wins", file("x=1&path=cars/B.RPK&path=cars/a.rpk"), data("BB")},
        {"link inside the root", file("path=alias.rpk"), data("pack-a")},
        {"save folder in any case", file("path=Save/slot1"), data("slot")},
        {"game executable", file("path=NightCurb.exe"), data("MZ")},
        {"range ignored for packs", file("path=cars/a.rpk", {{"Range", "bytes=0-1"}}), data("pack-a")},
        {"video is not a file", file("path=data/intro.avi"), text(403, "Unsupported game asset type: .avi")},
        {"no extension", file("path=readme"), text(403, "Unsupported game asset type: .")},
        {"no path is the root", file(""), text(403, "Unsupported game asset type: .")},
        {"exactly 128 MiB",
         file("path=edge.rpk"),
         {200, {{"Content-Type", "application/octet-stream"}, {"Cache-Control", "no-store"}}, {}, 128 * kMiB}},
        {"over 128 MiB", file("path=big.rpk"), text(400, "File exceeds 128 MiB browser import limit")},
    });
}

TEST_F(ProviderOverBothTransports, Containment) {
    const std::string outside = (temp->path() / "outside.rpk").string();
    // Each escape is refused whether written with '..', backslashes, an absolute path or a link; a
    // path that does not exist gets the file system's error instead, with the path as given.
    check({
        {"dot-dot", file("path=../outside.rpk"), text(400, "Path outside game root")},
        {"dot-dot with backslashes", file("path=cars%5C..%5C..%5Coutside.rpk"), text(400, "Path outside game root")},
        {"absolute path", file("path=" + outside), text(400, "Path outside game root")},
        {"link leading outside", file("path=cars/out.rpk"), text(400, "Path outside game root")},
        {"missing outside", file("path=../missing.rpk"), text(400, "../missing.rpk: No such file or directory")},
        {"drive letter", file("path=C:/Windows/win.ini"), text(400, "C:/Windows/win.ini: No such file or directory")},
    });
}

TEST_F(ProviderOverBothTransports, AudioRanges) {
    // Builds an audio answer whose headers come in the provider's order, with Content-Range last
    // when there is one; the order matters for the exact in-process comparison.
    const auto audio = [](int status, std::string body, std::optional<std::string> range,
                          std::string type = "audio/wav") {
        ExpectedResponse expected{
            status, {{"Content-Type", type}, {"Accept-Ranges", "bytes"}, {"Cache-Control", "no-store"}}, body, {}};
        if (range) expected.headers.emplace_back("Content-Range", *range);
        return expected;
    };
    // A 416 carries only Content-Range with the full size, 10 bytes here, and an empty body.
    const ExpectedResponse unsatisfiable{416, {{"Content-Range", "bytes */10"}}, "", {}};
    // For the 10-byte file, "bytes=8-100" is cut to 8-9. "bytes=10-" starts at the size and
    // "bytes=5-3" ends before its start, so both get 416. Suffix and multiple ranges are rejected
    // with 400. The ogg case asks for its last 5 bytes, 209715195 to 209715199, all zero in the
    // sparse file.
    check({
        {"whole", file("path=sfx/a.wav"), audio(200, "0123456789", std::nullopt)},
        {"open end", file("path=sfx/a.wav", {{"Range", "bytes=0-"}}), audio(206, "0123456789", "bytes 0-9/10")},
        {"middle", file("path=sfx/a.wav", {{"Range", "bytes=2-4"}}), audio(206, "234", "bytes 2-4/10")},
        {"end past size", file("path=sfx/a.wav", {{"Range", "bytes=8-100"}}), audio(206, "89", "bytes 8-9/10")},
        {"suffix", file("path=sfx/a.wav", {{"Range", "bytes=-3"}}), text(400, "Invalid range")},
        {"list", file("path=sfx/a.wav", {{"Range", "bytes=0-1,3-4"}}), text(400, "Invalid range")},
        {"start at size", file("path=sfx/a.wav", {{"Range", "bytes=10-"}}), unsatisfiable},
        {"end before start", file("path=sfx/a.wav", {{"Range", "bytes=5-3"}}), unsatisfiable},
        {"empty file", file("path=sfx/empty.mp3"), audio(200, "", std::nullopt, "audio/mpeg")},
        {"200 MiB ogg is served", file("path=music/big.ogg", {{"Range", "bytes=209715195-"}}),
         audio(206, std::string(5, '\0'), "bytes 209715195-209715199/209715200", "audio/ogg")},
    });
}

TEST_F(ProviderOverBothTransports, RoutesAndEmbeddedFiles) {
    const std::string index = readText(fs::path(VELK_WEB_DIST) / "index.html");
    const std::string game = readText(fs::path(VELK_WEB_DIST) / "game.html");
    // Missing embedded files answer 404 with no headers and an empty body, unlike the game routes'
    // text answers.
    const ExpectedResponse notFound{404, {}, "", {}};
    // Embedded files carry Content-Type only, without Cache-Control, and "/game" finds game.html;
    // the wasm body is not compared.
    check({
        {"root is index.html", get("/"), {200, {{"Content-Type", "text/html"}}, index, {}}},
        {"page without .html", get("/game"), {200, {{"Content-Type", "text/html"}}, game, {}}},
        {"core module", get("/assets/velk-core.wasm"), {200, {{"Content-Type", "application/wasm"}}, {}, {}}},
        {"missing embedded file", get("/assets/missing.js"), notFound},
        {"unknown game route", get("/api/game/unknown"), text(404, "")},
        {"video that is not a video", get("/api/game/video", "path=cars/a.rpk"), text(400, "Unsupported video source")},
        {"missing video", get("/api/game/video", "path=data/none.avi"),
         text(400, "data/none.avi: No such file or directory")},
    });
}

// A page of another site reaches the server only through the user's browser,
// which marks its requests; those are refused whatever the route, and the
// server goes on answering its own pages.
TEST_F(ProviderOverBothTransports, CrossSiteRequestsAreRefusedBeforeAnyRoute) {
    const std::string self = "http://127.0.0.1:" + std::to_string(server->port());
    const auto post = [](std::string path, std::vector<Header> headers) {
        HttpRequest request = get(std::move(path), "", std::move(headers));
        request.method = "POST";
        return request;
    };
    const ExpectedResponse refused = text(403, "Cross-site request refused");
    // Only over HTTP, since the cross-site check is in handleRequest and not in the provider; even
    // the exit route is refused before it can act.
    for (const Case& c : std::vector<Case>{
             {"foreign origin", file("path=cars/a.rpk", {{"Origin", "http://evil.example"}}), refused},
             {"another local port", get("/api/game/index", "", {{"Origin", "http://127.0.0.1:1"}}), refused},
             {"opaque origin", get("/", "", {{"Origin", "null"}}), refused},
             {"cross-site fetch", file("path=cars/a.rpk", {{"Sec-Fetch-Site", "cross-site"}}), refused},
             {"exit from a foreign origin", post("/api/app/exit", {{"Origin", "http://evil.example"}}), refused},
             {"exit from a cross-site form", post("/api/app/exit", {{"Sec-Fetch-Site", "cross-site"}}), refused},
             {"own origin", file("path=cars/a.rpk", {{"Origin", self}}), data("pack-a")},
             {"same-origin fetch", file("path=cars/a.rpk", {{"Sec-Fetch-Site", "same-origin"}, {"Origin", self}}),
              data("pack-a")},
         }) {
        expectResponse(fetch(server->port(), c.request), c.expected, true, c.what);
    }
}

// Only POST ends the server: a preflight, an image or a link answer 405 and
// the server keeps serving.
TEST_F(ProviderOverBothTransports, ExitRouteRefusesEveryMethodButPost) {
    // Each of these methods must get 405 with Allow: POST and without the x-velk-exit header that
    // the exit answer carries.
    for (const char* method : {"GET", "OPTIONS", "HEAD", "PUT"}) {
        HttpRequest request = get("/api/app/exit");
        request.method = method;
        const HttpResponse response = fetch(server->port(), request);
        EXPECT_EQ(response.status, 405) << method;
        EXPECT_EQ(response.header("Allow"), "POST") << method;
        EXPECT_EQ(response.header("x-velk-exit"), std::nullopt) << method;
    }
    // Longer than the 150 ms that the saved-choice test requires between an exit request and the
    // process ending, so an exit started by any of these would show in the next fetch.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(fetch(server->port(), file("path=cars/a.rpk")).bodyText(), "pack-a");
}

TEST(LoopbackServer, WithoutAGameFolderItSaysWhyAndAnswers404) {
    TestFolder temp;
    fs::create_directories(temp.path() / "home");
    // A bare "VELK_GAME_ROOT" removes that variable, and HOME points at an empty folder, so no
    // game folder is found.
    ServeProcess server({}, {"XDG_CONFIG_HOME=" + (temp.path() / "config").string(),
                             "HOME=" + (temp.path() / "home").string(), "VELK_GAME_ROOT"});
    const HttpResponse response = fetch(server.port(), get("/api/game/index"));
    expectResponse(response, text(404, "No game folder selected"), true, "catalogue");
    HttpRequest exit = get("/api/app/exit");
    exit.method = "POST";
    // The exit route answers 200 before the process ends with status 0.
    EXPECT_EQ(fetch(server.port(), exit).status, 200);
    EXPECT_EQ(server.waitForExit(5s), 0);
    // Read only after the exit, since standardError blocks until end of file.
    EXPECT_EQ(server.standardError(), "velk: Nightcurb was not found.\nvelk: serving without a game folder\n");
}

TEST(LoopbackServer, TakesTheSavedChoiceAndExitsWithCodeZeroAfterTheExitRoute) {
    TestFolder temp;
    const fs::path root = temp.path() / "Nightcurb";
    fs::create_directories(root / "system");
    fs::create_directories(root / "sl");
    writeTestFile(root / "x.rpk", "saved");
    // The saved choice is the folder's path plus a newline, in the config folder the server is
    // pointed at.
    writeTestFile(temp.path() / "config/dev.velk.standalone/game-root.txt", root.string() + "\n");
    ServeProcess server({}, {"XDG_CONFIG_HOME=" + (temp.path() / "config").string()});
    EXPECT_EQ(fetch(server.port(), file("path=x.rpk")).bodyText(), "saved");

    // Timed from before the exit request, so the 150 ms below include the request itself.
    const auto asked = std::chrono::steady_clock::now();
    HttpRequest exit = get("/api/app/exit");
    exit.method = "POST";
    const HttpResponse response = fetch(server.port(), exit);
    expectResponse(response, {200, {{"x-velk-exit", "1"}}, "", {}}, true, "exit");
    EXPECT_EQ(server.waitForExit(5s), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 150ms);
}

// FFmpeg behind a stand-in that counts how often it is started.
TEST(LoopbackServer, VideosConvertOnceForSimultaneousRequestsAndRetryAfterFailure) {
    TestFolder temp;
    const fs::path root = temp.path() / "game";
    const fs::path starts = temp.path() / "starts.txt";
    fs::create_directories(root / "system");
    fs::create_directories(root / "sl");
    fs::create_directories(root / "data/Fmv");
    // Makes a real 2-second, 320 by 240 test video with the ffmpeg tool; ASSERT stops the test
    // here when ffmpeg is missing or fails.
    ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc=duration=2:size=320x240:rate=15 -c:v mpeg4 -y '" +
                           (root / "data/Fmv/background_motion.avi").string() + "'")
                              .c_str()),
              0);
    writeTestFile(root / "data/corrupt.avi", "RIFF....AVI not a video");
    const fs::path counter = temp.path() / "ffmpeg";
    // The script records one line per start and then hands over to ffmpeg on the PATH, so counting
    // lines counts conversions.
    writeTestScript(counter, "echo start >> '" + starts.string() + "'\nexec ffmpeg \"$@\"");
    ServeProcess server({"--game", root.string()},
                        {"VELK_FFMPEG=" + counter.string(), "XDG_CONFIG_HOME=" + (temp.path() / "config").string()});
    const auto countStarts = [&] {
        const std::string text = readText(starts);
        return std::ranges::count(text, '\n');
    };

    // Both requests run at once, one through the menu-video route and one naming the video file
    // directly, and their bodies must match.
    auto first = std::async(std::launch::async, [&] { return fetch(server.port(), get("/api/game/menu-video")); });
    auto second = std::async(std::launch::async, [&] {
        return fetch(server.port(), get("/api/game/video", "path=data/Fmv/background_motion.avi"));
    });
    const HttpResponse a = first.get();
    const HttpResponse b = second.get();
    expectResponse(a, {200, {{"Content-Type", "video/webm"}, {"Cache-Control", "no-store"}}, {}, {}}, true,
                   "menu video");
    EXPECT_TRUE(a.bodyText().starts_with("\x1A\x45\xDF\xA3"));
    EXPECT_EQ(a.bodyText(), b.bodyText());
    // Two simultaneous requests cost a single ffmpeg start.
    EXPECT_EQ(countStarts(), 1);

    for (int attempt = 1; attempt <= 2; ++attempt) {
        const HttpResponse failed = fetch(server.port(), get("/api/game/video", "path=data/corrupt.avi"));
        EXPECT_EQ(failed.status, 400);
        EXPECT_TRUE(failed.bodyText().starts_with("Video conversion failed (exit code: ")) << failed.bodyText();
        // A failed conversion is not remembered: after the first attempt there are 2 starts in
        // all, and after the second there are 3.
        EXPECT_EQ(countStarts(), 1 + attempt);
    }
}

}  // namespace
}  // namespace velk::host

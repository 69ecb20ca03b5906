#include "host/core/game_provider.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace velk::host {
namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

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

HttpResponse get(const GameProvider& provider, std::string path, std::string query = "") {
    return provider.handle(HttpRequest{.path = std::move(path), .query = std::move(query)});
}

TEST(GameProvider, ServesEmbeddedFilesByTheirPathWithTheirMimeType) {
    const GameProvider provider(std::nullopt, frontEnd());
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
        EXPECT_EQ(response.headers.size(), 1u) << c.path;
        if (*c.body) EXPECT_EQ(response.bodyText(), c.body) << c.path;
    }
}

TEST(GameProvider, MissingEmbeddedFileIsA404WithNothingElse) {
    const GameProvider provider(std::nullopt, frontEnd());
    const HttpResponse response = get(provider, "/assets/missing.js");
    EXPECT_EQ(response.status, 404);
    EXPECT_TRUE(response.headers.empty());
    EXPECT_TRUE(response.body.bytes().empty());
}

TEST(GameProvider, GameRoutesWithoutAGameFolderSayNoneIsSelected) {
    const GameProvider provider(std::nullopt, frontEnd());
    for (const char* path : {"/api/game/index", "/api/game/file", "/api/game/unknown", "/api/gamex"}) {
        const HttpResponse response = get(provider, path, "path=system.rpk");
        EXPECT_EQ(response.status, 404) << path;
        EXPECT_EQ(response.bodyText(), "No game folder selected") << path;
        EXPECT_EQ(response.header("Content-Type"), "text/plain; charset=utf-8") << path;
        EXPECT_EQ(response.header("Cache-Control"), "no-store") << path;
    }
}

TEST(GameProvider, UnknownGameRouteWithAGameFolderIsAnEmpty404) {
    const GameProvider provider(std::filesystem::temp_directory_path(), frontEnd());
    const HttpResponse response = get(provider, "/api/game/unknown");
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.bodyText(), "");
}

}  // namespace
}  // namespace velk::host

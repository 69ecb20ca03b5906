// The host's answer to every request of the private "velk" scheme: the
// front-end's embedded files, and under "/api/game" the game folder's files.
// Both transports (the web view's scheme handler and the loopback server)
// hand their requests to one GameProvider; it is safe to call from several
// threads at once.
#pragma once

#include <filesystem>
#include <optional>

#include "host/core/embedded_files.h"
#include "host/core/http_message.h"

namespace velk::host {

class GameProvider {
public:
    GameProvider(std::optional<std::filesystem::path> gameRoot, const EmbeddedFileSet& frontEnd)
        : gameRoot_(std::move(gameRoot)), frontEnd_(frontEnd) {}

    const std::optional<std::filesystem::path>& gameRoot() const { return gameRoot_; }

    HttpResponse handle(const HttpRequest& request) const;

private:
    HttpResponse gameRoute(std::string_view path, const HttpRequest& request) const;
    HttpResponse embeddedFile(std::string_view path) const;

    std::optional<std::filesystem::path> gameRoot_;
    const EmbeddedFileSet& frontEnd_;
};

}  // namespace velk::host

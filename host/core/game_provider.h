// The host's answer to every request of the private "velk" scheme: the
// front-end's embedded files, under "/api/game" the game folder's files, its
// catalogue and its videos as WebM, and "/api/app/exit" (POST only). Both transports (the
// web view's scheme handler and the loopback server) hand their requests to
// one GameProvider; it is safe to call from several threads at once.
#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/base/result.h"
#include "host/core/embedded_files.h"
#include "host/core/http_message.h"
#include "host/core/video_conversion.h"

namespace velk::host {

inline constexpr std::uint64_t kWholeFileLimit = 128ull * 1024 * 1024;

// What "/api/app/exit" does 150 ms after its answer: the client and the
// loopback server end the process with exit code 0; tests record the call.
using ExitAction = std::function<void()>;

class GameProvider {
public:
    GameProvider(std::optional<std::filesystem::path> gameRoot, const EmbeddedFileSet& frontEnd,
                 VideoConverter& videoConverter, ExitAction exitAction)
        : gameRoot_(std::move(gameRoot)),
          frontEnd_(frontEnd),
          videoConverter_(videoConverter),
          exitAction_(std::move(exitAction)) {}

    const std::optional<std::filesystem::path>& gameRoot() const { return gameRoot_; }

    HttpResponse handle(const HttpRequest& request) const;

private:
    using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
    using VideoResult = Result<SharedBytes>;

    HttpResponse exitRoute(const HttpRequest& request) const;
    HttpResponse gameRoute(std::string_view path, const HttpRequest& request) const;
    HttpResponse catalogueRoute() const;
    HttpResponse fileRoute(std::string_view relative, const HttpRequest& request) const;
    HttpResponse videoRoute(std::string_view relative) const;
    HttpResponse embeddedFile(std::string_view path) const;
    VideoResult convertOnce(const std::filesystem::path& video) const;

    const std::optional<std::filesystem::path> gameRoot_;
    const EmbeddedFileSet& frontEnd_;
    VideoConverter& videoConverter_;
    const ExitAction exitAction_;

    // Built on first use and kept for the process, a failure included.
    mutable std::once_flag catalogueOnce_;
    mutable Result<SharedBytes> catalogue_ = fail("");

    // One slot per canonical video path; a slot whose conversion failed is
    // removed so that the next request converts again.
    mutable std::mutex videosMutex_;
    mutable std::map<std::string, std::shared_future<VideoResult>> videos_;
};

// Ends this process with the exit code, flushing standard output and error
// first; no destructor runs, so threads still answering requests cannot
// trip over objects that are going away.
[[noreturn]] void exitProcessNow(int code);

}  // namespace velk::host

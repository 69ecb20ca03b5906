/*
 * Answers the host's requests: exit, the game-folder routes, and for anything else the front-end's
 * embedded files. Game paths are resolved to canonical files inside the root and checked by kind.
 * Audio is read in byte ranges and other files whole up to kWholeFileLimit. Videos are converted
 * to WebM once per canonical path and shared through a map of futures, and the file list is built
 * once under a once_flag. These two caches are the only shared state; both are mutable and
 * guarded, so the const handle can run on several threads.
 */
#include "host/core/game_provider.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <system_error>
#include <thread>
#include <variant>

#include "host/core/byte_buffer.h"
#include "host/core/byte_range.h"
#include "host/core/catalogue.h"
#include "host/core/game_path.h"
#include "host/core/mime_type.h"
#include "host/core/url_text.h"

namespace velk::host {
namespace {

// Menu background videos, relative to the game root; the HD one is preferred when it is a regular
// file.
constexpr std::string_view kMenuVideoHd = "data/Fmv/background_motion_HD.avi";
constexpr std::string_view kMenuVideo = "data/Fmv/background_motion.avi";

std::string systemErrorText(int error) { return std::system_category().message(error); }

// Reads up to `count` bytes from `offset`; fewer when the file is shorter.
Result<ResponseBody> readFileBytes(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t count) {
    // Each return path closes the descriptor. A pread interrupted by EINTR is retried, and a read
    // of 0 means the file has ended, so the buffer is shrunk to what arrived. For example, a count
    // of 100 at offset 950 of a 1000-byte file yields 50 bytes.
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(systemErrorText(errno));
    std::shared_ptr<ByteBuffer> buffer = ByteBuffer::allocate(static_cast<std::size_t>(count));
    if (!buffer) {
        close(fd);
        return fail(systemErrorText(ENOMEM));
    }
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got = pread(fd, buffer->data() + filled, count - filled, static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            close(fd);
            return fail(systemErrorText(error));
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    close(fd);
    buffer->shrink(filled);
    const auto bytes = buffer->bytes();
    // The body takes shared ownership of the buffer, now const, together with the span over its
    // filled bytes.
    return ResponseBody::shared(std::shared_ptr<const ByteBuffer>(std::move(buffer)), bytes);
}

HttpResponse audioResponse(const std::filesystem::path& file, std::string_view extension, std::uint64_t size,
                           std::optional<std::string_view> rangeHeader) {
    // A Range header that cannot be parsed gives 400. A range that lies beyond the file gives 416
    // with the total size.
    const RangeDecision decision = decideByteRange(rangeHeader, size);
    if (std::holds_alternative<InvalidRange>(decision)) return HttpResponse::textMessage(400, "Invalid range");
    if (std::holds_alternative<UnsatisfiableRange>(decision)) {
        return HttpResponse{.status = 416, .headers = {{"Content-Range", "bytes */" + std::to_string(size)}}};
    }
    const ByteRange range = std::get<ByteRange>(decision);
    // The range end is inclusive. Start 0 and end 499 of a 1000-byte file reads 500 bytes and is
    // answered 206 with "bytes 0-499/1000". An empty file reads nothing.
    const std::uint64_t count = size == 0 ? 0 : range.end - range.start + 1;
    auto body = readFileBytes(file, range.start, count);
    if (!body) return HttpResponse::textMessage(400, body.error().message());
    HttpResponse response{
        .status = range.partial ? 206 : 200,
        .headers = {{"Content-Type", std::string(gameFileContentType(extension))},
                    {"Accept-Ranges", "bytes"},
                    {"Cache-Control", "no-store"}},
        .body = std::move(*body),
    };
    if (range.partial) {
        response.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.start) + "-" +
                                                           std::to_string(range.end) + "/" + std::to_string(size));
    }
    return response;
}

}  // namespace

HttpResponse GameProvider::handle(const HttpRequest& request) const {
    // Because the path is decoded first, an encoded name such as game%2Ejs matches the same routes
    // and embedded files as its plain form.
    const std::string path = percentDecode(request.path);
    if (path == "/api/app/exit") return exitRoute(request);
    // Any path starting with this text belongs to the game routes, /api/gamex included, and those
    // routes answer 404 for names they do not know.
    if (path.starts_with("/api/game")) return gameRoute(path, request);
    return embeddedFile(path);
}

HttpResponse GameProvider::exitRoute(const HttpRequest& request) const {
    // Ending the host is an action, never a read: a GET (an image or a link
    // on any page) or a preflight must not trigger it.
    if (request.method != "POST") {
        HttpResponse refused = HttpResponse::textMessage(405, "Method not allowed");
        refused.headers.emplace_back("Allow", "POST");
        return refused;
    }
    // The answer goes out first; the engine reads the header as the promise
    // that the host is about to close.
    std::thread([action = exitAction_] {
        // The lambda holds its own copy of the action, so the detached thread does not touch the
        // provider after this returns. A null action only makes the thread wait and end.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        if (action) action();
    }).detach();
    return HttpResponse{.status = 200, .headers = {{"x-velk-exit", "1"}}};
}

HttpResponse GameProvider::gameRoute(std::string_view path, const HttpRequest& request) const {
    // Every game route, known or not, needs a chosen folder; without one they all answer 404 with
    // the same text.
    if (!gameRoot_) return HttpResponse::textMessage(404, "No game folder selected");
    if (path == "/api/game/index") return catalogueRoute();
    if (path == "/api/game/file") return fileRoute(queryParameter(request.query, "path"), request);
    if (path == "/api/game/video") return videoRoute(queryParameter(request.query, "path"));
    if (path == "/api/game/menu-video") {
        // A directory at the HD path does not count, so the SD file is used. If neither file
        // exists, the resolution error names the SD path.
        const bool hd = isRegularFile(*gameRoot_ / kMenuVideoHd);
        return videoRoute(hd ? kMenuVideoHd : kMenuVideo);
    }
    return HttpResponse::textMessage(404, "");
}

HttpResponse GameProvider::catalogueRoute() const {
    // Concurrent first calls wait for the one listing. Its result, success or error, is kept, so
    // later calls never walk the folder again, even after files change.
    std::call_once(catalogueOnce_, [this] {
        auto listed = listGameFiles(*gameRoot_);
        if (listed) {
            const std::string json = catalogueJson(*listed);
            catalogue_ = std::make_shared<const std::vector<std::uint8_t>>(json.begin(), json.end());
        } else {
            catalogue_ = std::unexpected(listed.error());
        }
    });
    if (!catalogue_) return HttpResponse::textMessage(400, catalogue_.error().message());
    return HttpResponse{
        .status = 200,
        .headers = {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}},
        .body = ResponseBody::shared(*catalogue_, std::span(**catalogue_)),
    };
}

HttpResponse GameProvider::fileRoute(std::string_view relative, const HttpRequest& request) const {
    // 1. Resolve inside the game root.
    auto resolved = resolveGamePath(*gameRoot_, relative);
    if (!resolved) return HttpResponse::textMessage(400, resolved.error().message());
    // 2. Only the engine's own file types.
    const std::string extension = lowerExtension(resolved->file);
    // The kind is judged from the canonical target, so a link is classified by where it leads. Its
    // place below the canonical root decides the save-folder and executable rules.
    const GameFileKind kind = gameFileKind(extension, relativeGamePath(resolved->canonicalRoot, resolved->file));
    if (kind == GameFileKind::NotAllowed) {
        return HttpResponse::textMessage(403, "Unsupported game asset type: ." + extension);
    }
    // 3. Its size, links followed.
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(resolved->file, error);
    if (error) return HttpResponse::textMessage(400, error.message());
    // 4. Audio streams in ranges, whatever its size.
    if (kind == GameFileKind::Audio) return audioResponse(resolved->file, extension, size, request.header("Range"));
    // 5. Everything else whole, within what the web view can import.
    if (size > kWholeFileLimit) return HttpResponse::textMessage(400, "File exceeds 128 MiB browser import limit");
    // Reached only for sizes up to 134217728 bytes, so the whole file is read into one buffer.
    auto body = readFileBytes(resolved->file, 0, size);
    if (!body) return HttpResponse::textMessage(400, body.error().message());
    return HttpResponse{
        .status = 200,
        .headers = {{"Content-Type", "application/octet-stream"}, {"Cache-Control", "no-store"}},
        .body = std::move(*body),
    };
}

HttpResponse GameProvider::videoRoute(std::string_view relative) const {
    // Resolving first means every spelling of a path, with backslashes, dots or repeated slashes,
    // maps to one canonical file and so to one cache key.
    auto resolved = resolveGamePath(*gameRoot_, relative);
    if (!resolved) return HttpResponse::textMessage(400, resolved.error().message());
    const std::string extension = lowerExtension(resolved->file);
    if (extension != "webm" && extension != "avi" && extension != "mp4") {
        return HttpResponse::textMessage(400, "Unsupported video source");
    }
    const VideoResult converted = convertOnce(resolved->file);
    if (!converted) return HttpResponse::textMessage(400, converted.error().message());
    return HttpResponse{
        .status = 200,
        .headers = {{"Content-Type", "video/webm"}, {"Cache-Control", "no-store"}},
        .body = ResponseBody::shared(*converted, std::span(**converted)),
    };
}

GameProvider::VideoResult GameProvider::convertOnce(const std::filesystem::path& video) const {
    const std::string key = video.string();
    std::optional<std::promise<VideoResult>> converting;
    std::shared_future<VideoResult> slot;
    {
        const std::lock_guard lock(videosMutex_);
        auto& entry = videos_[key];
        // An invalid future marks a slot that operator[] has just created. This request then owns
        // the promise, and every later request copies the shared future.
        if (!entry.valid()) {
            converting.emplace();
            entry = converting->get_future().share();
        }
        slot = entry;
    }
    // The request that created the slot converts; the others wait for it.
    if (converting) {
        // The conversion runs outside the lock, so requests for other videos are not held up. A
        // thrown exception becomes a failure like any other, so the promise is always fulfilled.
        VideoResult result = fail("Video conversion failed");
        try {
            auto bytes = videoConverter_.convert(video);
            if (bytes) {
                result = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
            } else {
                result = std::unexpected(bytes.error());
            }
        } catch (const std::exception& exception) {
            result = fail(exception.what());
        }
        // The failed slot is dropped before the value is published. Requests already holding the
        // future still see this failure, while any that arrive afterwards create a new slot and
        // convert again. Successful results stay in the map for the life of the process.
        if (!result) {
            const std::lock_guard lock(videosMutex_);
            videos_.erase(key);
        }
        converting->set_value(std::move(result));
    }
    return slot.get();
}

HttpResponse GameProvider::embeddedFile(std::string_view path) const {
    while (path.starts_with('/')) path.remove_prefix(1);
    const std::string name = path.empty() ? std::string("index.html") : std::string(path);
    // Three names are tried in order: the exact name, then with .html, then as a folder's index.
    // So /game finds game.html and /docs finds docs/index.html.
    for (const std::string& candidate : {name, name + ".html", name + "/index.html"}) {
        if (const EmbeddedFile* file = frontEnd_.find(candidate)) {
            return HttpResponse{
                .status = 200,
                .headers = {{"Content-Type", std::string(mimeTypeForPath(file->path))}},
                .body = ResponseBody::borrowed(file->bytes),
            };
        }
    }
    return HttpResponse::empty(404);
}

void exitProcessNow(int code) {
    // fflush(nullptr) flushes every open output stream, because _exit skips the stdio cleanup that
    // exit would do.
    std::fflush(nullptr);
    _exit(code);
}

}  // namespace velk::host

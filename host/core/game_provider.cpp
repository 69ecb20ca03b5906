#include "host/core/game_provider.h"

#include <string>

#include "host/core/mime_type.h"
#include "host/core/url_text.h"

namespace velk::host {

HttpResponse GameProvider::handle(const HttpRequest& request) const {
    const std::string path = percentDecode(request.path);
    if (path.starts_with("/api/game")) return gameRoute(path, request);
    return embeddedFile(path);
}

HttpResponse GameProvider::gameRoute(std::string_view path, const HttpRequest& request) const {
    if (!gameRoot_) return HttpResponse::textMessage(404, "No game folder selected");
    return HttpResponse::textMessage(404, "");
}

HttpResponse GameProvider::embeddedFile(std::string_view path) const {
    while (path.starts_with('/')) path.remove_prefix(1);
    const std::string name = path.empty() ? std::string("index.html") : std::string(path);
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

}  // namespace velk::host

/*
 * Maps a file path to a Content-Type by the extension after its last dot, falling back to a
 * generic byte type.
 */
#include "host/core/mime_type.h"

#include <array>
#include <utility>

#include "host/core/http_message.h"

namespace velk::host {

std::string_view mimeTypeForPath(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes = {{
        {"html", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"wasm", "application/wasm"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"svg", "image/svg+xml"},
        {"ico", "image/x-icon"},
        {"woff2", "font/woff2"},
        {"txt", "text/plain"},
    }};
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot counts only after the last slash, so "dir.v1/file" has no extension; "a.min.JS" yields
    // "JS", matched without regard to case as text/javascript, and "file." yields an empty
    // extension that matches nothing.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        const std::string_view extension = path.substr(dot + 1);
        for (const auto& [key, type] : kTypes) {
            if (equalsIgnoringAsciiCase(key, extension)) return type;
        }
    }
    return "application/octet-stream";
}

}  // namespace velk::host

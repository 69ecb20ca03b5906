// Requests and responses of the host's one handler, free of any framework so
// that the web view's scheme handler and the loopback server share it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/ascii.h"

namespace velk::host {

using Header = std::pair<std::string, std::string>;

struct HttpRequest {
    std::string method = "GET";
    std::string path;   // as sent, still percent-encoded; starts with "/"
    std::string query;  // the text after "?", without it
    std::vector<Header> headers;

    // The first header of that name, compared without regard to case.
    std::optional<std::string_view> header(std::string_view name) const;
};

// A response body: a view of bytes and the owner that keeps them alive
// (none for bytes that live for the whole process, such as the embedded
// front-end files). Transports hand the bytes on without copying them.
class ResponseBody {
public:
    ResponseBody() = default;
    static ResponseBody owned(std::vector<std::uint8_t> bytes);
    static ResponseBody text(std::string_view text);
    static ResponseBody borrowed(std::span<const std::uint8_t> bytes);
    // Bytes held by a shared owner, such as a cache entry or a file buffer.
    template <typename Owner>
    static ResponseBody shared(std::shared_ptr<const Owner> owner, std::span<const std::uint8_t> bytes) {
        ResponseBody body;
        body.bytes_ = bytes;
        body.owner_ = std::move(owner);
        return body;
    }

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    const std::shared_ptr<const void>& owner() const { return owner_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::shared_ptr<const void> owner_;
};

struct HttpResponse {
    int status = 200;
    std::vector<Header> headers;
    ResponseBody body;

    std::optional<std::string_view> header(std::string_view name) const;
    std::string bodyText() const;

    // Status with a UTF-8 text body, "text/plain; charset=utf-8" and "no-store".
    static HttpResponse textMessage(int status, std::string_view message);
    // 200 with bytes of the given type and "no-store".
    static HttpResponse data(std::string_view contentType, std::vector<std::uint8_t> bytes);
    // A status with no body and no headers.
    static HttpResponse empty(int status);
};

}  // namespace velk::host

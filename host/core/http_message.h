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

// A response body: bytes the response owns, bytes shared with a cache, or a
// view of bytes that live for the whole process (the embedded front-end files).
class ResponseBody {
public:
    using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

    ResponseBody() = default;
    static ResponseBody owned(std::vector<std::uint8_t> bytes);
    static ResponseBody text(std::string_view text);
    static ResponseBody borrowed(std::span<const std::uint8_t> bytes);
    static ResponseBody shared(SharedBytes bytes);

    std::span<const std::uint8_t> bytes() const;
    // Moves owned bytes out (empty for a borrowed or shared body), so that a
    // transport can hand them on without copying.
    std::vector<std::uint8_t> release() { return std::move(owned_); }
    bool isBorrowed() const { return !shared_ && owned_.empty() && !borrowed_.empty(); }
    // The shared bytes, when the body is shared.
    const SharedBytes& sharedBytes() const { return shared_; }

private:
    std::vector<std::uint8_t> owned_;
    SharedBytes shared_;
    std::span<const std::uint8_t> borrowed_;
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

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace velk::host

/*
 * Builds and reads the host's request and response values: both types share one header lookup, and
 * the ResponseBody factories pair a byte view with the owner that keeps it valid.
 */
#include "host/core/http_message.h"

namespace velk::host {
namespace {

// Linear scan in header order, so with repeated names the first one wins; the returned view points
// into the stored header and lives only as long as it does.
std::optional<std::string_view> findHeader(const std::vector<Header>& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringAsciiCase(key, name)) return std::string_view(value);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> HttpRequest::header(std::string_view name) const { return findHeader(headers, name); }

std::optional<std::string_view> HttpResponse::header(std::string_view name) const { return findHeader(headers, name); }

ResponseBody ResponseBody::owned(std::vector<std::uint8_t> bytes) {
    // The span is taken from the vector after it sits in the shared owner, so the bytes stay valid
    // for as long as any copy of the body holds that owner.
    auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return shared(owner, std::span(*owner));
}

ResponseBody ResponseBody::text(std::string_view text) {
    return owned(std::vector<std::uint8_t>(text.begin(), text.end()));
}

ResponseBody ResponseBody::borrowed(std::span<const std::uint8_t> bytes) {
    ResponseBody body;
    body.bytes_ = bytes;
    return body;
}

std::string HttpResponse::bodyText() const {
    const auto bytes = body.bytes();
    return std::string(bytes.begin(), bytes.end());
}

HttpResponse HttpResponse::textMessage(int status, std::string_view message) {
    return HttpResponse{
        .status = status,
        .headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"}},
        .body = ResponseBody::text(message),
    };
}

HttpResponse HttpResponse::data(std::string_view contentType, std::vector<std::uint8_t> bytes) {
    return HttpResponse{
        .status = 200,
        .headers = {{"Content-Type", std::string(contentType)}, {"Cache-Control", "no-store"}},
        .body = ResponseBody::owned(std::move(bytes)),
    };
}

HttpResponse HttpResponse::empty(int status) { return HttpResponse{.status = status}; }

}  // namespace velk::host

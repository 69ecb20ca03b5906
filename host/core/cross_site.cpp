#include "host/core/cross_site.h"

namespace velk::host {

bool isCrossSiteRequest(const HttpRequest& request) {
    if (const auto site = request.header("Sec-Fetch-Site"); site && equalsIgnoringAsciiCase(*site, "cross-site")) {
        return true;
    }
    const auto origin = request.header("Origin");
    if (!origin) return false;
    const auto host = request.header("Host");
    if (!host || !origin->starts_with("http://")) return true;
    return !equalsIgnoringAsciiCase(origin->substr(7), *host);
}

}  // namespace velk::host

// Whether a request is one that a browser marks as sent by a page of another
// site: the loopback server refuses those before any route runs, so that a
// web page the user visits cannot drive the server through the user's
// browser (it could otherwise read the game folder or end the server).
#pragma once

#include "host/core/http_message.h"

namespace velk::host {

// True when the request carries an Origin other than the server's own
// ("http://" and the request's Host, compared without regard to case; the
// opaque origin "null" included) or "Sec-Fetch-Site: cross-site". Requests
// without either header (command-line clients, the page's own navigations)
// are not cross-site.
bool isCrossSiteRequest(const HttpRequest& request);

}  // namespace velk::host

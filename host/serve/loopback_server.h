// `velk --serve`: the provider over HTTP on 127.0.0.1, for browsers and
// tests. Each request is answered on a thread of its own; requests whose Host
// header does not name the loopback interface are refused, so that a web page
// elsewhere cannot reach the server through DNS rebinding, and so are requests
// that the browser marks as sent by another site (see cross_site.h).
#pragma once

#include <cstdint>

#include "host/core/game_provider.h"

namespace velk::host {

// Listens on the port (0: a free one), prints "velk: serving http://127.0.0.1:{port}/"
// on standard output and runs until the process ends. Returns the exit status.
int runLoopbackServer(const GameProvider& provider, std::uint16_t port);

}  // namespace velk::host

// Answers the web view's "velk" scheme with the provider. WebKitGTK asks on
// its main context; the provider runs on a thread of the request's own and
// the finished response goes back to the main context.
#pragma once

#include <webkit2/webkit2.h>

#include "host/core/game_provider.h"

namespace velk::host {

inline constexpr const char* kSchemeName = "velk";
// The origin every page of the client is loaded from.
inline constexpr const char* kSchemeOrigin = "velk://app";

// Registers the scheme on the context as secure and CORS-enabled. The
// provider must outlive the context.
void registerVelkScheme(WebKitWebContext* context, const GameProvider& provider);

}  // namespace velk::host

// GLib glue shared by the window's scheme handler and the loopback server:
// both answer requests on worker threads and must hand the finished response
// back to the thread that runs the GLib main context.
#pragma once

#include <glib.h>

#include <functional>

#include "host/core/http_message.h"

namespace velk::host {

// Runs `work` once on the thread that iterates `context`.
void runOnMainContext(GMainContext* context, std::function<void()> work);

// The body as GBytes without copying: owned bytes move into the GBytes,
// borrowed bytes (which live for the whole process) are referenced, shared
// bytes are kept alive until GLib lets go of them.
GBytes* bytesOfBody(ResponseBody body);

}  // namespace velk::host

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

// The body as GBytes without copying: the body's owner stays alive until
// GLib lets go of the bytes; bytes without an owner live for the process.
GBytes* bytesOfBody(ResponseBody body);

}  // namespace velk::host

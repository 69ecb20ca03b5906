/*
 * Bridges worker threads and GLib. runOnMainContext boxes the callable on the heap for
 * g_main_context_invoke_full, which runs it once and then frees it. bytesOfBody wraps a response
 * body as GBytes without copying, and gives a heap copy of the body's shared owner to the free
 * function.
 */
#include "host/glib/main_context.h"

#include <vector>

namespace velk::host {

void runOnMainContext(GMainContext* context, std::function<void()> work) {
    auto* task = new std::function<void()>(std::move(work));
    g_main_context_invoke_full(
        context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

GBytes* bytesOfBody(ResponseBody body) {
    const auto bytes = body.bytes();
    if (!body.owner()) return g_bytes_new_static(bytes.data(), bytes.size());
    auto* owner = new std::shared_ptr<const void>(body.owner());
    return g_bytes_new_with_free_func(
        bytes.data(), bytes.size(), [](gpointer data) { delete static_cast<std::shared_ptr<const void>*>(data); },
        owner);
}

}  // namespace velk::host

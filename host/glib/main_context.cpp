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
    if (body.isBorrowed()) {
        const auto bytes = body.bytes();
        return g_bytes_new_static(bytes.data(), bytes.size());
    }
    if (const auto& shared = body.sharedBytes()) {
        auto* keep = new ResponseBody::SharedBytes(shared);
        return g_bytes_new_with_free_func((*keep)->data(), (*keep)->size(),
                                          [](gpointer data) { delete static_cast<ResponseBody::SharedBytes*>(data); }, keep);
    }
    auto* owned = new std::vector<std::uint8_t>(body.release());
    return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                      [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, owned);
}

}  // namespace velk::host

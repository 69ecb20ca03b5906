/*
 * Serves the provider over HTTP with libsoup on 127.0.0.1. handleRequest refuses foreign Host
 * headers and cross-site requests at once. Otherwise it pauses the message and runs the provider
 * on a detached thread, and the answer is written and the message unpaused back on the default
 * main context, which runLoopbackServer iterates. The ServerContext lives on runLoopbackServer's
 * stack for as long as its loop runs.
 */
#include "host/serve/loopback_server.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <thread>

#include "host/core/cross_site.h"
#include "host/core/url_text.h"
#include "host/glib/main_context.h"

namespace velk::host {
namespace {

HttpRequest requestOf(SoupServerMessage* message) {
    GUri* uri = soup_server_message_get_uri(message);
    HttpRequest request;
    request.method = soup_server_message_get_method(message);
    request.path = g_uri_get_path(uri);
    if (const char* query = g_uri_get_query(uri)) request.query = query;
    soup_message_headers_foreach(
        soup_server_message_get_request_headers(message),
        [](const char* name, const char* value, gpointer headers) {
            static_cast<std::vector<Header>*>(headers)->emplace_back(name, value);
        },
        &request.headers);
    return request;
}

void respond(SoupServerMessage* message, HttpResponse response) {
    soup_server_message_set_status(message, response.status, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : response.headers) {
        // Replace rather than append, so when the provider gives a name twice, the last value is
        // the one sent.
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
    GBytes* body = bytesOfBody(std::move(response.body));
    SoupMessageBody* responseBody = soup_server_message_get_response_body(message);
    // libsoup would otherwise cut a 200 answer down to the request's Range
    // itself; the provider alone decides which files are served in ranges.
    soup_message_body_set_accumulate(responseBody, FALSE);
    // An empty body appends nothing, as with the empty body of a 416 answer.
    if (g_bytes_get_size(body) > 0) soup_message_body_append_bytes(responseBody, body);
    g_bytes_unref(body);
}

struct ServerContext {
    const GameProvider* provider;
    GMainContext* mainContext;
};

void handleRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
    const auto* context = static_cast<const ServerContext*>(data);
    HttpRequest request = requestOf(message);
    // A missing Host header is refused like a foreign one.
    const auto host = request.header("Host");
    if (!host || !isLoopbackHost(*host)) {
        respond(message, HttpResponse::textMessage(403, "Host not allowed"));
        return;
    }
    if (isCrossSiteRequest(request)) {
        respond(message, HttpResponse::textMessage(403, "Cross-site request refused"));
        return;
    }
    // Pausing stops libsoup from sending the still empty response when this handler returns; the
    // extra reference keeps the message alive until the main-context callback unpauses and
    // releases it.
    soup_server_message_pause(message);
    g_object_ref(message);
    std::thread([context, message, request = std::move(request)] {
        HttpResponse response = context->provider->handle(request);
        runOnMainContext(context->mainContext, [message, response = std::move(response)]() mutable {
            respond(message, std::move(response));
            soup_server_message_unpause(message);
            g_object_unref(message);
        });
    }).detach();
}

}  // namespace

int runLoopbackServer(const GameProvider& provider, std::uint16_t port) {
    ServerContext context{&provider, g_main_context_default()};
    SoupServer* server = soup_server_new("server-header", "velk", nullptr);
    // A null path registers the handler for every path.
    soup_server_add_handler(server, nullptr, handleRequest, &context, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(server, port, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        std::fprintf(stderr, "velk: cannot listen on 127.0.0.1:%u: %s\n", port, error->message);
        g_error_free(error);
        g_object_unref(server);
        return 1;
    }
    GSList* uris = soup_server_get_uris(server);
    // With port 0 the bound port comes from the first listening URI; if none is reported, the
    // requested port is printed.
    const int boundPort = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : port;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    // The test harness reads the port from this exact first line of standard output, hence the
    // flush.
    std::printf("velk: serving http://127.0.0.1:%d/\n", boundPort);
    std::fflush(stdout);

    // A null context means the default one, the same mainContext the request threads post their
    // answers to.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_object_unref(server);
    return 0;
}

}  // namespace velk::host

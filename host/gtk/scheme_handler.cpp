/*
 * Answers WebKitGTK's velk URI scheme with the provider. Each request is copied into an
 * HttpRequest where WebKit calls the handler, run through the provider on a detached thread, and
 * finished back on the default main context through runOnMainContext. The scheme request holds an
 * extra reference for that round trip. registerVelkScheme hands WebKit a heap SchemeContext that
 * its destroy notify frees.
 */
#include "host/gtk/scheme_handler.h"

#include <thread>

#include "host/glib/main_context.h"

namespace velk::host {
namespace {

HttpRequest requestOf(WebKitURISchemeRequest* schemeRequest) {
    HttpRequest request;
    if (const char* method = webkit_uri_scheme_request_get_http_method(schemeRequest)) request.method = method;
    // G_URI_FLAGS_ENCODED leaves percent escapes in the path and query for the provider to decode;
    // a URI that fails to parse leaves the path empty.
    if (GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(schemeRequest), G_URI_FLAGS_ENCODED, nullptr)) {
        request.path = g_uri_get_path(uri);
        if (const char* query = g_uri_get_query(uri)) request.query = query;
        g_uri_unref(uri);
    }
    if (request.path.empty()) request.path = "/";
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(schemeRequest)) {
        soup_message_headers_foreach(
            headers,
            [](const char* name, const char* value, gpointer out) {
                static_cast<std::vector<Header>*>(out)->emplace_back(name, value);
            },
            &request.headers);
    }
    return request;
}

void finish(WebKitURISchemeRequest* schemeRequest, HttpResponse response) {
    GBytes* body = bytesOfBody(std::move(response.body));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    // The stream reads the same GBytes without copying, and its size is passed as the content
    // length.
    WebKitURISchemeResponse* schemeResponse = webkit_uri_scheme_response_new(stream, g_bytes_get_size(body));
    webkit_uri_scheme_response_set_status(schemeResponse, response.status, nullptr);
    // WebKit reads the MIME type from the response, and fetch() reads the
    // header: instantiateStreaming refuses a module without it.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
        // The header name is matched without regard to ASCII case, so "content-type" also sets the
        // response's MIME type.
        if (equalsIgnoringAsciiCase(name, "Content-Type")) {
            webkit_uri_scheme_response_set_content_type(schemeResponse, value.c_str());
        }
    }
    webkit_uri_scheme_response_set_http_headers(schemeResponse, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(schemeRequest, schemeResponse);
    g_object_unref(schemeResponse);
    g_object_unref(stream);
    g_bytes_unref(body);
}

struct SchemeContext {
    const GameProvider* provider;
    GMainContext* mainContext;
};

void handleSchemeRequest(WebKitURISchemeRequest* schemeRequest, gpointer data) {
    const auto* context = static_cast<const SchemeContext*>(data);
    // Taken before the thread starts and released on the main context after finish, so the request
    // outlives the provider call.
    g_object_ref(schemeRequest);
    // requestOf runs here on the handler's thread, so WebKit objects are read only there and the
    // worker gets a plain copy.
    std::thread([context, schemeRequest, request = requestOf(schemeRequest)] {
        HttpResponse response = context->provider->handle(request);
        runOnMainContext(context->mainContext, [schemeRequest, response = std::move(response)]() mutable {
            finish(schemeRequest, std::move(response));
            g_object_unref(schemeRequest);
        });
    }).detach();
}

}  // namespace

void registerVelkScheme(WebKitWebContext* context, const GameProvider& provider) {
    // Holds only a pointer to the provider; the struct itself is freed by the destroy notify
    // below.
    auto* schemeContext = new SchemeContext{&provider, g_main_context_default()};
    webkit_web_context_register_uri_scheme(context, kSchemeName, handleSchemeRequest, schemeContext,
                                           [](gpointer data) { delete static_cast<SchemeContext*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kSchemeName);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kSchemeName);
}

}  // namespace velk::host

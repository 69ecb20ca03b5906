#include "host/gtk/client_app.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "host/gtk/scheme_handler.h"

namespace velk::host {
namespace {

constexpr int kGameWidth = 1600;
constexpr int kGameHeight = 900;

std::string windowTitle(const GameProvider& provider) {
    if (!provider.gameRoot()) return "VELK Standalone - no game folder";
    return "VELK Standalone - " + provider.gameRoot()->string();
}

void onGameLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) {
        std::fprintf(stderr, "velk: game page loaded\n");
    }
}

}  // namespace

int runClientApp(int& argc, char**& argv, const GameProvider& provider) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "error while running the VELK standalone client\n");
        return 1;
    }
    WebKitWebContext* context = webkit_web_context_get_default();
    registerVelkScheme(context, provider);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), windowTitle(provider).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), kGameWidth, kGameHeight);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* view = webkit_web_view_new_with_context(context);
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_enable_webgl(settings, TRUE);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    g_signal_connect(view, "load-changed", G_CALLBACK(onGameLoadChanged), nullptr);
    gtk_container_add(GTK_CONTAINER(window), view);

    const std::string url = std::string(kSchemeOrigin) + "/game.html";
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

}  // namespace velk::host

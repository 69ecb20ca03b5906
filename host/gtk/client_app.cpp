/*
 * Runs the desktop client on GTK's main loop. runClientApp settles the game folder through
 * blocking dialogs and registers the scheme on WebKit's default context. It then opens a visible
 * splash and a hidden game window, and starts a detached thread that waits on the shared
 * HandOverState and queues handOver onto the main context. The two views' load-finished signals
 * feed that state. Windows counts open windows so that the loop quits when the last one is
 * destroyed, and it clears a window's pointer on destroy so that a late hand-over skips it.
 */
#include "host/gtk/client_app.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "host/core/game_folder.h"
#include "host/core/game_provider.h"
#include "host/core/hand_over.h"
#include "host/core/url_text.h"
#include "host/glib/main_context.h"
#include "host/gtk/gtk_dialogs.h"
#include "host/gtk/scheme_handler.h"

namespace velk::host {
namespace {

constexpr int kSplashWidth = 600;
constexpr int kSplashHeight = 480;
constexpr int kGameWidth = 1600;
constexpr int kGameHeight = 900;

// The client's windows, touched only on the main thread; a closed window's
// entry is cleared so that a late hand-over leaves it alone.
struct Windows {
    GtkWidget* splash = nullptr;
    GtkWidget* game = nullptr;
    // Raised by newWindow and lowered by onWindowDestroyed; reaching zero ends gtk_main.
    int open = 0;
    // Shared with the hand-over thread, while the load callbacks report into it from the main
    // thread.
    std::shared_ptr<HandOverState> handOver;
};

std::string windowTitle(const std::optional<std::filesystem::path>& gameRoot) {
    if (!gameRoot) return "VELK Standalone - no game folder";
    // GTK titles are UTF-8 strings and a native path need not be, so the folder goes through
    // sanitizeUtf8 first.
    return "VELK Standalone - " + sanitizeUtf8(gameRoot->native());
}

void onWindowDestroyed(GtkWidget* window, gpointer data) {
    auto* windows = static_cast<Windows*>(data);
    if (window == windows->splash) windows->splash = nullptr;
    if (window == windows->game) windows->game = nullptr;
    // Counting windows rather than watching one keeps the loop running when the hand-over destroys
    // the splash and the game window stays open.
    if (--windows->open == 0) gtk_main_quit();
}

void onSplashLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // Only the finish event counts; its time on the steady clock is what the hand-over state
    // receives for the splash.
    if (event == WEBKIT_LOAD_FINISHED) static_cast<Windows*>(data)->handOver->splashLoaded(SteadyClock().now());
}

void onGameLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    std::fprintf(stderr, "velk: game page loaded\n");
    static_cast<Windows*>(data)->handOver->gameLoaded();
}

GtkWidget* newWebView(WebKitWebContext* context, const char* page) {
    GtkWidget* view = webkit_web_view_new_with_context(context);
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_enable_webgl(settings, TRUE);
    // newWebView builds both views, so the splash also gets WebGL and forced hardware
    // acceleration.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    const std::string url = std::string(kSchemeOrigin) + page;
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
    return view;
}

GtkWidget* newWindow(Windows& windows, const std::string& title, int width, int height) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    // The handler keeps the Windows record's address, so the record must outlive every window;
    // runClientApp never frees it.
    g_signal_connect(window, "destroy", G_CALLBACK(onWindowDestroyed), &windows);
    ++windows.open;
    return window;
}

// The splash: only the logo, on a transparent, undecorated window.
void openSplash(Windows& windows, WebKitWebContext* context) {
    GtkWidget* window = newWindow(windows, "VELK REV", kSplashWidth, kSplashHeight);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    // The transparent web view background shows through only on an RGBA visual; when the screen
    // offers none, the call returns null and the splash stays opaque.
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
        gtk_widget_set_visual(window, rgba);
    }
    gtk_widget_set_app_paintable(window, TRUE);

    GtkWidget* view = newWebView(context, "/splash.html");
    const GdkRGBA transparent{0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &transparent);
    g_signal_connect(view, "load-changed", G_CALLBACK(onSplashLoadChanged), &windows);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    windows.splash = window;
}

// The game window loads behind the splash and stays hidden until the hand-over.
void openGameWindow(Windows& windows, WebKitWebContext* context, const std::string& title) {
    GtkWidget* window = newWindow(windows, title, kGameWidth, kGameHeight);
    GtkWidget* view = newWebView(context, "/game.html");
    g_signal_connect(view, "load-changed", G_CALLBACK(onGameLoadChanged), &windows);
    gtk_container_add(GTK_CONTAINER(window), view);
    // Showing only the view lets the page load while the window itself stays hidden until handOver
    // shows it.
    gtk_widget_show(view);
    windows.game = window;
}

// On the main thread: show, nudge and focus the game window, close the splash.
void handOver(Windows& windows) {
    if (GtkWidget* game = windows.game) {
        gtk_widget_show(game);
        // A one-pixel resize and back makes the web view lay out at the
        // window's final size.
        int width = 0;
        int height = 0;
        gtk_window_get_size(GTK_WINDOW(game), &width, &height);
        if (width > 0 && height > 0) {
            // For a 1600 by 900 window this asks for 1601 by 900 and then 1600 by 900 again; a
            // zero size skips the nudge.
            gtk_window_resize(GTK_WINDOW(game), width + 1, height);
            gtk_window_resize(GTK_WINDOW(game), width, height);
        }
        gtk_window_present(GTK_WINDOW(game));
    }
    if (GtkWidget* splash = windows.splash) gtk_widget_destroy(splash);
    std::fprintf(stderr, "velk: handed over to the game window\n");
}

}  // namespace

int runClientApp(int& argc, char**& argv, const ClientServices& services) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "error while running the VELK standalone client\n");
        return 1;
    }

    // Settle the game folder before any window exists.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    GtkGameFolderDialogs dialogs;
    // The arguments exclude argv[0]; std::min keeps an argc of zero from starting the range past
    // the end.
    const GameFolderSources sources{
        .arguments = arguments,
        .environment = services.environment,
        .savedChoice = savedChoiceFile(services.environment),
        .defaultFolders = defaultGameFolders(services.environment),
    };
    const std::optional<std::filesystem::path> gameRoot = decideGameRoot(sources, dialogs);

    // The provider and the windows' state live until the process ends: request
    // threads and the hand-over thread may still hold them when the loop stops.
    auto* provider = new GameProvider(gameRoot, services.frontEnd, services.videoConverter, [] { exitProcessNow(0); });
    WebKitWebContext* context = webkit_web_context_get_default();
    registerVelkScheme(context, *provider);

    auto* windows = new Windows{.handOver = std::make_shared<HandOverState>(SteadyClock().now())};
    openSplash(*windows, context);
    openGameWindow(*windows, context, windowTitle(gameRoot));

    // The thread copies the shared state and the raw Windows pointer and is detached, so it may
    // still be waiting when gtk_main returns.
    std::thread([state = windows->handOver, windows] {
        waitForHandOver(*state, SteadyClock());
        runOnMainContext(g_main_context_default(), [windows] { handOver(*windows); });
    }).detach();

    gtk_main();
    return 0;
}

}  // namespace velk::host

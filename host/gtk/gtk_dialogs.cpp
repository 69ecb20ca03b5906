/*
 * Shows the start-up questions as blocking GTK dialogs: confirm runs a modal OK/Cancel warning and
 * pickFolder runs the desktop's native folder chooser, and each returns only once the user has
 * answered.
 */
#include "host/gtk/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <string>

namespace velk::host {

bool GtkGameFolderDialogs::confirm(std::string_view text) {
    const std::string message(text);
    // No owner window: the dialogs run before any window of the client exists.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK_CANCEL,
                                               "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "VELK Standalone");
    // gtk_dialog_run blocks in a nested loop until the user responds or closes the dialog.
    const int answer = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Cancel, Escape or closing the window give other responses, so only OK counts as yes.
    return answer == GTK_RESPONSE_OK;
}

std::optional<std::filesystem::path> GtkGameFolderDialogs::pickFolder() {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        "Select the Nightcurb folder", nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    std::optional<std::filesystem::path> picked;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        // When there is no local filename the call gives null, and the result then stays empty as
        // if cancelled.
        if (char* folder = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
            picked = std::filesystem::path(folder);
            g_free(folder);
        }
    }
    g_object_unref(chooser);
    return picked;
}

}  // namespace velk::host

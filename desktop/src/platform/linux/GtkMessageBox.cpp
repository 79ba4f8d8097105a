/*
 * Shows a modal message box and maps the pressed button to a MessageAnswer; callOnMain makes a
 * caller on another thread wait until the box is closed.
 */
#include "platform/linux/GtkBackends.h"
#include "platform/linux/MainLoop.h"

#include <gtk/gtk.h>

namespace vn::platform::gtk {

MessageAnswer GtkMessageBox::show(const std::string& title, const std::string& message, MessageButtons buttons)
{
    return callOnMain<MessageAnswer>([&]() {
        // The "%s" format keeps percent signs in `message` from being read as conversions.
        GtkWidget* dialog = gtk_message_dialog_new(m_owner.get(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
            buttons == MessageButtons::Ok ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
            buttons == MessageButtons::Ok ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s", message.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
        // Enter answers OK, Escape cancels, as in a browser.
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        gint response = gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
        // Closing the window also counts as Cancel, even when OK is the sole button.
        return response == GTK_RESPONSE_OK ? MessageAnswer::Ok : MessageAnswer::Cancel;
    });
}

} // namespace vn::platform::gtk

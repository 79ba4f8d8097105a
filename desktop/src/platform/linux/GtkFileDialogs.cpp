/*
 * Shows native GTK choosers for opening and saving and turns the user's answer into a
 * DialogResult. save() and open() supply an action, a title and a configure callback; run() builds
 * the chooser and picks one of two ways to wait. On the main thread it runs a nested loop; from
 * another thread it queues the dialog and blocks until onResponse delivers the answer. Both ways
 * read the answer through resultOf() before they release the dialog.
 */
#include "platform/linux/GtkBackends.h"
#include "platform/linux/MainLoop.h"

#include <gtk/gtk.h>

namespace vn::platform::gtk {

namespace {

// "*.csv" that also matches "REPORT.CSV".
std::string caseInsensitivePattern(const std::string& extension)
{
    // "csv" becomes "*.[cC][sS][vV]" and "7z" becomes "*.7[zZ]"; characters other than ASCII
    // letters go in unchanged.
    std::string pattern = "*.";
    for (char c : extension) {
        if (g_ascii_isalpha(c)) {
            pattern += '[';
            pattern += g_ascii_tolower(c);
            pattern += g_ascii_toupper(c);
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

void addFilters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters)
{
    for (const auto& filter : filters) {
        GtkFileFilter* gtkFilter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtkFilter, filter.label.c_str());
        for (const auto& extension : filter.extensions)
            gtk_file_filter_add_pattern(gtkFilter, caseInsensitivePattern(extension).c_str());
        gtk_file_chooser_add_filter(chooser, gtkFilter); // takes the floating reference
    }
}

DialogResult resultOf(GtkFileChooserNative* dialog, gint response)
{
    if (response != GTK_RESPONSE_ACCEPT)
        return DialogResult::cancelled();
    GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
    if (!file)
        return DialogResult::notAPath();
    // The path is null for a file without a local path, such as some remote locations; g_free
    // accepts that null.
    char* path = g_file_get_path(file);
    DialogResult result = path ? DialogResult::chosen(path) : DialogResult::notAPath();
    g_free(path);
    g_object_unref(file);
    return result;
}

// Carries the dialog and the callback to the signal handler. run() allocates it, onResponse()
// deletes it and drops the dialog reference it holds.
struct PendingDialog {
    GtkFileChooserNative* dialog;
    std::function<void(DialogResult)> done;
};

void onResponse(GtkNativeDialog* native, gint response, gpointer data)
{
    auto* pending = static_cast<PendingDialog*>(data);
    DialogResult result = resultOf(GTK_FILE_CHOOSER_NATIVE(native), response);
    // Moved out first because `pending` is deleted before the call. The callback comes last, so
    // the dialog is already released when the waiting thread wakes.
    auto done = std::move(pending->done);
    g_object_unref(pending->dialog);
    delete pending;
    done(std::move(result));
}

DialogResult run(GtkWindow* owner, GtkFileChooserAction action, const std::string& title,
    const std::function<void(GtkFileChooser*)>& configure)
{
    // Copies `title` and `configure`, since the lambda may run later on the main thread.
    auto create = [=] {
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), owner, action, nullptr, nullptr);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        configure(GTK_FILE_CHOOSER(dialog));
        return dialog;
    };
    if (onMainThread()) {
        // Called from the loop itself: a nested loop keeps the window responsive meanwhile.
        GtkFileChooserNative* dialog = create();
        gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
        DialogResult result = resultOf(dialog, response);
        g_object_unref(dialog);
        return result;
    }
    // Used off the main thread only: waiting here on the main thread would block the loop that has
    // to deliver the response.
    return awaitOnMain<DialogResult>([=](std::function<void(DialogResult)> done) {
        auto* pending = new PendingDialog{create(), std::move(done)};
        g_signal_connect(pending->dialog, "response", G_CALLBACK(onResponse), pending);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->dialog));
    });
}

} // namespace

DialogResult GtkFileDialogs::save(const SaveDialogOptions& options)
{
    // Capturing `options` by reference works because run() returns only after the dialog was
    // configured and answered.
    return run(m_owner.get(), GTK_FILE_CHOOSER_ACTION_SAVE, options.title, [&options](GtkFileChooser* chooser) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        gtk_file_chooser_set_current_name(chooser, options.proposedName.c_str());
        addFilters(chooser, options.filters);
    });
}

DialogResult GtkFileDialogs::open(const OpenDialogOptions& options)
{
    return run(m_owner.get(), GTK_FILE_CHOOSER_ACTION_OPEN, options.title, [&options](GtkFileChooser* chooser) {
        gtk_file_chooser_set_select_multiple(chooser, FALSE);
        addFilters(chooser, options.filters);
    });
}

} // namespace vn::platform::gtk

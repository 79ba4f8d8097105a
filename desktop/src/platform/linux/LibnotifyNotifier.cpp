/*
 * Shows desktop notifications through libnotify, whose started state belongs to the whole process.
 * One mutex therefore covers show() and the destructor. The library is started by the first
 * show(), and again by a later one if another notifier's destructor has shut it down.
 */
#include "platform/linux/GtkBackends.h"

#include "platform/linux/GErrorResult.h"

#include <cstring>
#include <glib.h>
#include <libnotify/notify.h>
#include <mutex>

namespace vn::platform::gtk {

namespace {

std::mutex notifyMutex;

// Servers with "body-markup" read the body as markup; page text must then be escaped.
bool serverReadsMarkup()
{
    // The caller owns the list and its strings. A null list, when the server reports nothing,
    // yields false.
    GList* caps = notify_get_server_caps();
    bool markup = false;
    for (GList* item = caps; item; item = item->next) {
        if (std::strcmp(static_cast<const char*>(item->data), "body-markup") == 0)
            markup = true;
    }
    g_list_free_full(caps, g_free);
    return markup;
}

} // namespace

LibnotifyNotifier::LibnotifyNotifier(std::string appName) : m_appName(std::move(appName)) {}

LibnotifyNotifier::~LibnotifyNotifier()
{
    std::lock_guard lock(notifyMutex);
    if (notify_is_initted())
        notify_uninit();
}

Result<void> LibnotifyNotifier::show(const std::string& title, const std::string& body)
{
    std::lock_guard lock(notifyMutex);
    if (!notify_is_initted() && !notify_init(m_appName.c_str()))
        return fail("libnotify konnte nicht gestartet werden");

    std::string text = body;
    if (serverReadsMarkup()) {
        char* escaped = g_markup_escape_text(body.c_str(), -1);
        text = escaped;
        g_free(escaped);
    }
    NotifyNotification* notification = notify_notification_new(title.c_str(), text.c_str(), nullptr);
    // Set for each notification, because notify_init may have run with another notifier's name.
    notify_notification_set_app_name(notification, m_appName.c_str());
    GError* error = nullptr;
    gboolean shown = notify_notification_show(notification, &error);
    g_object_unref(notification);
    if (!shown)
        return failWithGError(error);
    return {};
}

} // namespace vn::platform::gtk

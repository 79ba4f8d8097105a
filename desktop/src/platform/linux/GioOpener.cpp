#include "platform/linux/GtkBackends.h"

#include <gio/gio.h>

namespace vn::platform::gtk {

Result<void> GioOpener::open(const std::string& uri)
{
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        std::string message = error ? error->message : "unbekannter Fehler";
        if (error)
            g_error_free(error);
        return fail(message);
    }
    return {};
}

} // namespace vn::platform::gtk

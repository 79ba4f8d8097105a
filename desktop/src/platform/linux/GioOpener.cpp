/*
 * Opens a URI with the desktop's default application through GIO; on failure, failWithGError takes
 * over and frees the error.
 */
#include "platform/linux/GtkBackends.h"

#include "platform/linux/GErrorResult.h"

#include <gio/gio.h>

namespace vn::platform::gtk {

Result<void> GioOpener::open(const std::string& uri)
{
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
        return failWithGError(error);
    return {};
}

} // namespace vn::platform::gtk

#pragma once

#include "util/Result.h"

#include <glib.h>

#include <string>

namespace vn::platform::gtk {

// Frees `error` (may be null) and fails with its message.
inline Error failWithGError(GError* error)
{
    std::string message = error ? error->message : "unbekannter Fehler";
    if (error)
        g_error_free(error);
    return fail(message);
}

} // namespace vn::platform::gtk

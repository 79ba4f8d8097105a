/*
 * Hands work to the default GLib main context, which runs it once and then frees it.
 */
#include "platform/linux/MainLoop.h"

#include <glib.h>

namespace vn::platform::gtk {

bool onMainThread() { return g_main_context_is_owner(g_main_context_default()); }

void postToMain(std::function<void()> work)
{
    // GLib carries just a pointer, so the function moves to the heap; the destroy callback deletes
    // it after the run.
    auto* heap = new std::function<void()>(std::move(work));
    g_main_context_invoke_full(
        g_main_context_default(), G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

} // namespace vn::platform::gtk

/*
 * Dispatches a named event with JSON detail to the page, dropping it when the detail does not
 * parse, the view is gone or the page has another origin.
 */
#include "assets/AppConfig.h"
#include "platform/linux/GtkBackends.h"
#include "platform/linux/MainLoop.h"

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

namespace vn::platform::gtk {

void WebViewEvents::post(std::string_view name, std::string detailJson)
{
    // Both go in as JSON values, so nothing in them can act as script.
    auto detail = nlohmann::json::parse(detailJson, nullptr, false);
    if (detail.is_discarded())
        return;
    std::string script = "window.dispatchEvent(new CustomEvent(" + nlohmann::json(std::string(name)).dump() + ", { detail: "
        + detail.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + " }));";
    // `this` is captured as a raw pointer, so the object must outlive the queued work.
    postToMain([this, script = std::move(script)] {
        WebKitWebView* view = m_view.load();
        if (!view)
            return;
        // Checked just before the script runs, since the page may have changed after posting. The
        // slash in the prefix stops a longer host name that merely begins with the origin.
        const char* uri = webkit_web_view_get_uri(view);
        std::string prefix = std::string(config::origin) + "/";
        if (!uri || !std::string_view(uri).starts_with(prefix))
            return;
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
}

} // namespace vn::platform::gtk

/*
 * Turns the `body` argument into a short cleaned text and shows it as a system notification.
 */
#include "commands/NotifyNative.h"

#include "commands/Args.h"
#include "commands/SurfaceText.h"

namespace vn {

std::string notificationText(std::string_view body) { return filterAndCut(body, maxNotificationScalars); }

Result<Json> notifyNative(const Json& args, platform::Notifier& notifier)
{
    auto body = args::requireString(args, "body", "notify_native");
    if (!body)
        return fail(body.error());
    std::string text = notificationText(body.value());
    // Tested after filtering, so a body that only filtering empties also succeeds without a
    // notification.
    if (isBlank(text))
        return Json(nullptr);
    if (auto shown = notifier.show("VELLANORDA", text); !shown)
        return fail("Benachrichtigung fehlgeschlagen: " + shown.error());
    return Json(nullptr);
}

} // namespace vn

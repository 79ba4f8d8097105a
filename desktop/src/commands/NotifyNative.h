#pragma once

#include "commands/Dispatcher.h"
#include "platform/Notifier.h"

#include <string>
#include <string_view>

namespace vn {

inline constexpr std::size_t maxNotificationScalars = 200;

// The notification text the page asked for: control characters removed, then cut to 200 scalars.
std::string notificationText(std::string_view body);

// Body of `notify_native`: shows one notification titled with the product name, or nothing when blank.
Result<Json> notifyNative(const Json& args, platform::Notifier& notifier);

} // namespace vn

#pragma once

#include "commands/Dispatcher.h"
#include "platform/Platform.h"
#include "updater/Updater.h"

#include <string_view>

namespace vn::updater {

// Event on the page's window while an update downloads; detail {received, total} in bytes, total
// null when the server did not announce it.
inline constexpr std::string_view progressEventName = "vellanorda:update-progress";

// Swaps the bodies of `update_check` and `update_install` into the table. Only one installation
// runs at a time; a second call meanwhile fails at once. The platform must outlive the dispatcher.
void registerUpdateCommands(Dispatcher& dispatcher, UpdaterSettings settings, const platform::Platform& platform);

} // namespace vn::updater

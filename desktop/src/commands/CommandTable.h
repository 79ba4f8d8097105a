#pragma once

#include "commands/Dispatcher.h"
#include "platform/Platform.h"

#include <string_view>

namespace vn {

// Reply of a command whose body is not part of this build yet.
inline constexpr std::string_view notAvailableMessage = "Diese Funktion ist in dieser Version noch nicht verfügbar.";

// Registers all 18 commands with their run modes and parameters. `save_export` and `notify_native`
// get their bodies; the bank and update commands answer `notAvailableMessage` until their bodies are
// swapped in with Dispatcher::replace.
void registerCommandTable(Dispatcher& dispatcher, const platform::Platform& platform);

} // namespace vn

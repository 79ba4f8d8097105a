#pragma once

#include "commands/Dispatcher.h"
#include "platform/Platform.h"
#include "updater/Updater.h"

namespace vn::app {

// Builds the one command table of the window: all 18 names, with every body this build has.
void buildCommandTable(Dispatcher& dispatcher, const platform::Platform& platform, const updater::UpdaterSettings& updates);

} // namespace vn::app

#pragma once

#include "commands/Dispatcher.h"
#include "platform/Platform.h"

namespace vn::app {

// Builds the one command table of the window: all 18 names, with every body this build has.
void buildCommandTable(Dispatcher& dispatcher, const platform::Platform& platform);

} // namespace vn::app

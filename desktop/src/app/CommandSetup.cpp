#include "app/CommandSetup.h"

#include "commands/CommandTable.h"

namespace vn::app {

void buildCommandTable(Dispatcher& dispatcher, const platform::Platform& platform)
{
    registerCommandTable(dispatcher, platform);
}

} // namespace vn::app

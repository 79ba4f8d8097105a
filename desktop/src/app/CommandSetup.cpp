/*
 * Fills the dispatcher in a fixed sequence: the general table, then the bank commands in builds
 * with VN_HAVE_BANK, then the update commands.
 */
#include "app/CommandSetup.h"

#include "commands/CommandTable.h"
#include "updater/UpdateCommands.h"

#ifdef VN_HAVE_BANK
#include "assets/AppConfig.h"
#include "bank/BankCommands.h"
#endif

namespace vn::app {

void buildCommandTable(Dispatcher& dispatcher, const platform::Platform& platform, const updater::UpdaterSettings& updates)
{
    registerCommandTable(dispatcher, platform);
#ifdef VN_HAVE_BANK
    // The runtime is created here and handed over as a shared pointer; this function keeps no
    // reference.
    bank::registerBankCommands(dispatcher, std::make_shared<bank::BankRuntime>(),
        bank::systemBankEnvironment(platform.fileDialogs, platform.opener, std::string(config::identifier)));
#endif
    updater::registerUpdateCommands(dispatcher, updates, platform);
}

} // namespace vn::app

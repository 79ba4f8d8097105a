#include "app/CommandSetup.h"

#include "commands/CommandTable.h"

#ifdef VN_HAVE_BANK
#include "assets/AppConfig.h"
#include "bank/BankCommands.h"
#endif

namespace vn::app {

void buildCommandTable(Dispatcher& dispatcher, const platform::Platform& platform)
{
    registerCommandTable(dispatcher, platform);
#ifdef VN_HAVE_BANK
    bank::registerBankCommands(dispatcher, std::make_shared<bank::BankRuntime>(),
        bank::systemBankEnvironment(platform.fileDialogs, platform.opener, std::string(config::identifier)));
#endif
}

} // namespace vn::app

#pragma once

#include "bank/BankRuntime.h"
#include "bank/Settings.h"
#include "commands/Dispatcher.h"
#include "platform/FileDialogs.h"
#include "platform/Opener.h"
#include "platform/SecretProtector.h"

#include <memory>
#include <string>

namespace vn::bank {

// What the bank commands borrow from the host (dialogs and opener must outlive the dispatcher)
// and the settings they run with.
struct BankEnvironment {
    platform::FileDialogs& fileDialogs;
    platform::Opener& opener;
    std::shared_ptr<platform::SecretProtector> secretProtector;
    ProviderSettings provider;
    VaultPaths vaultPaths;
};

// The environment of the running program: provider settings from their defaults (and the test-only
// overrides), the vault below the user's data folder, the user's secret protector.
BankEnvironment systemBankEnvironment(platform::FileDialogs& dialogs, platform::Opener& opener, const std::string& applicationIdentifier);

// Puts the bodies of the fourteen eb_ commands into the dispatcher: names already in its table
// get their body replaced, missing ones are added with their run modes and parameters.
void registerBankCommands(vn::Dispatcher& dispatcher, std::shared_ptr<BankRuntime> runtime, BankEnvironment environment);

}

#pragma once

#include "bank/BankRuntime.h"
#include "bank/Outcome.h"
#include "bank/Records.h"
#include "bank/Settings.h"
#include "bank/Vault.h"
#include "platform/FileDialogs.h"
#include "platform/Opener.h"
#include "platform/SecretProtector.h"

#include <functional>
#include <memory>

namespace vn::bank {

// Everything a bank command body needs besides its arguments.
class BankServices {
public:
    BankServices(std::shared_ptr<BankRuntime> runtime, ProviderSettings settings, VaultPaths paths,
        std::shared_ptr<platform::SecretProtector> protector, platform::FileDialogs& dialogs, platform::Opener& opener)
        : m_runtime(std::move(runtime))
        , m_settings(std::move(settings))
        , m_protector(std::move(protector))
        , m_vault(std::move(paths), *m_protector)
        , m_dialogs(dialogs)
        , m_opener(opener)
    {
    }

    BankRuntime& runtime() { return *m_runtime; }
    std::shared_ptr<BankRuntime> sharedRuntime() { return m_runtime; }
    const ProviderSettings& settings() const { return m_settings; }
    BankVault& vault() { return m_vault; }
    platform::FileDialogs& dialogs() { return m_dialogs; }
    platform::Opener& opener() { return m_opener; }

    // A load under the vault lock, so that it never sees a save half done (or races a legacy import).
    Outcome<VaultData> loadVault()
    {
        std::lock_guard lock(m_runtime->vaultMutex);
        return m_vault.load();
    }

    // Load, change, save as one step under the vault lock. `change` clears `save` (or fails)
    // to leave the vault file untouched.
    Status changeVault(const std::function<Status(VaultData&, bool& save)>& change)
    {
        std::lock_guard lock(m_runtime->vaultMutex);
        auto loaded = m_vault.load();
        if (!loaded)
            return Status::failure(loaded.error());
        VaultData vault = loaded.release_value();
        bool save = true;
        if (auto changed = change(vault, save); !changed)
            return changed;
        if (!save)
            return {};
        return m_vault.save(vault);
    }

    // Runs `work` under the vault lock (clearing the vault).
    template <class Work>
    auto withVaultLock(Work&& work)
    {
        std::lock_guard lock(m_runtime->vaultMutex);
        return work(m_vault);
    }

private:
    std::shared_ptr<BankRuntime> m_runtime;
    ProviderSettings m_settings;
    std::shared_ptr<platform::SecretProtector> m_protector;
    BankVault m_vault;
    platform::FileDialogs& m_dialogs;
    platform::Opener& m_opener;
};

}

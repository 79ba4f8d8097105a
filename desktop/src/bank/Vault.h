#pragma once

#include "bank/Outcome.h"
#include "bank/Records.h"
#include "bank/Settings.h"
#include "platform/SecretProtector.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vn::bank {

// The encrypted bank vault: vault.key (the wrapped 32-byte key) and vault.enc
// (nonce ‖ AES-256-GCM ciphertext ‖ tag of the compact VaultData JSON). No caching: every load
// reads and decrypts the file, every save writes it whole through a temporary file and a rename.
class BankVault {
public:
    BankVault(VaultPaths paths, platform::SecretProtector& protector);

    Outcome<VaultData> load();
    Status save(const VaultData& vault);
    Outcome<std::string> loadOrCreateKey();
    Status storeKey(const std::string& key);
    // Imports the older bank folder when no vault exists yet; nothing when there is none to import.
    std::optional<VaultData> migrateLegacyBankFolder();
    // Deletes vault.enc and vault.key; missing files are fine.
    void removeFiles();

    const VaultPaths& paths() const { return m_paths; }
    std::filesystem::path keyPath() const { return m_paths.vaultFolder / "vault.key"; }
    std::filesystem::path dataPath() const { return m_paths.vaultFolder / "vault.enc"; }

private:
    struct StoredKey {
        std::string bytes;
        bool plain; // stored unprotected: protect it at the next save
    };
    // The key in vault.key, nothing when there is none; never writes.
    Outcome<std::optional<StoredKey>> readKey();
    std::optional<std::string> readLegacySecret(const std::string& name, bool& failed);

    VaultPaths m_paths;
    platform::SecretProtector& m_protector;
};

// Writes `bytes` to `path` + ".tmp" (mode 0600), flushes it and renames it over `path`.
Status writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// `error` of readFileBytes for a path that names no regular file (a pipe, a device, a socket).
inline constexpr int notARegularFile = -1;
// The system's text for an error of readFileBytes.
std::string fileErrorText(int error);
// The whole file, or the system's message.
Outcome<std::string> readWholeFile(const std::filesystem::path& path);
// The whole content of a regular file, or nothing with the system's error number (EISDIR for a
// folder, notARegularFile for any other kind) in `error`. Never waits for a writer.
std::optional<std::string> readFileBytes(const std::filesystem::path& path, int& error);

}

#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace vn::bank {

struct ProviderSettings {
    std::string apiBase = "https://api.enablebanking.com";
    std::string tokenIssuer = "enablebanking.com";
    std::string tokenAudience = "api.enablebanking.com";
    std::string portalUrl = "https://enablebanking.com/cp/applications";
    // PEM file of certificates trusted in addition to the system's; verification stays on.
    std::optional<std::filesystem::path> extraCaFile;
    std::chrono::milliseconds timeout { 30000 };
    // One window for a consent under way: the loopback listener's life, the age limit of a
    // pending authorisation and the validUntil handed to the page.
    std::chrono::milliseconds authorizationWindow { 900000 };
    // How long the loopback listener waits for a connection's request bytes.
    std::chrono::milliseconds listenerReadTimeout { 10000 };
};

// Defaults, with the test-only overrides VELLANORDA_PROVIDER_API_BASE (an https address)
// and VELLANORDA_PROVIDER_CA_FILE applied when they are set.
ProviderSettings providerSettingsFromEnvironment();

struct VaultPaths {
    std::filesystem::path dataFolder;   // per-user data folder of the application
    std::filesystem::path vaultFolder;  // dataFolder / "bank-vault"
    std::filesystem::path legacyFolder; // older bank folder beside the application's folder
};

// $XDG_DATA_HOME (default ~/.local/share) / application identifier / bank-vault.
VaultPaths vaultPathsFromEnvironment(const std::string& applicationIdentifier);
VaultPaths vaultPathsUnder(const std::filesystem::path& dataHome, const std::string& applicationIdentifier);

}

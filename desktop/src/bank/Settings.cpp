/*
 * Builds the provider settings and the vault's folder paths from environment variables, falling
 * back to defaults. Nothing is cached and no folder is created.
 */
#include "bank/Settings.h"

#include <cstdio>
#include <cstdlib>

namespace vn::bank {

namespace {

// An empty variable counts as unset, so it cannot blank out a default.
std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

}

ProviderSettings providerSettingsFromEnvironment()
{
    ProviderSettings settings;
    if (auto base = environment("VELLANORDA_PROVIDER_API_BASE")) {
        if (base->rfind("https://", 0) == 0) {
            // providerRequest joins apiBase and path directly, so trailing slashes are dropped: an
            // ending "/v1//" becomes "/v1".
            while (!base->empty() && base->back() == '/')
                base->pop_back();
            settings.apiBase = *base;
        } else {
            std::fprintf(stderr, "VELLANORDA_PROVIDER_API_BASE ignored: only https addresses are used\n");
        }
    }
    if (auto caFile = environment("VELLANORDA_PROVIDER_CA_FILE"))
        settings.extraCaFile = *caFile;
    return settings;
}

VaultPaths vaultPathsUnder(const std::filesystem::path& dataHome, const std::string& applicationIdentifier)
{
    VaultPaths paths;
    paths.dataFolder = dataHome / applicationIdentifier;
    paths.vaultFolder = paths.dataFolder / "bank-vault";
    paths.legacyFolder = dataHome / "VELLANORDA-Bank";
    return paths;
}

VaultPaths vaultPathsFromEnvironment(const std::string& applicationIdentifier)
{
    std::filesystem::path base;
    // A relative XDG_DATA_HOME is ignored and HOME is tried next. Without either, the paths are
    // relative to the working directory.
    if (auto xdg = environment("XDG_DATA_HOME"); xdg && std::filesystem::path(*xdg).is_absolute())
        base = *xdg;
    else if (auto home = environment("HOME"))
        base = std::filesystem::path(*home) / ".local" / "share";
    else
        base = ".";
    return vaultPathsUnder(base, applicationIdentifier);
}

}

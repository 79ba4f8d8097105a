#pragma once

#include "platform/Installer.h"
#include "updater/Http.h"
#include "util/Result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace vn::updater {

using Json = nlohmann::ordered_json;

struct UpdaterSettings {
    std::string endpoint;
    // Base64 of the minisign public-key file; empty refuses every update.
    std::string publicKey;
    std::string currentVersion;
    std::string target; // the manifest's platform key, e.g. "linux-x86_64"
    HttpSettings http;
    std::uint64_t maxManifestBytes = std::uint64_t(1) << 20;
    std::uint64_t maxDownloadBytes = std::uint64_t(1) << 30;
};

// The build's settings: endpoint and key of the configuration, this version and platform.
UpdaterSettings configuredUpdaterSettings();

struct InstallProgress {
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;
};
using ProgressSink = std::function<void(const InstallProgress&)>;

// null, or {version, currentVersion, notes} when the endpoint offers a newer version. Fails with
// one of the fixed messages.
Result<Json> checkForUpdate(const UpdaterSettings& settings);

// Asks the endpoint again, and only when it still offers exactly `version`: downloads it into the
// installer's staging place while checking its signature against the configured key, and installs
// it once the signature verifies. Replies null when the installer returns; fails with one of the
// fixed messages, the installed application unchanged.
Result<Json> installUpdate(const UpdaterSettings& settings, const std::string& version, platform::Installer& installer,
    const ProgressSink& progress);

} // namespace vn::updater

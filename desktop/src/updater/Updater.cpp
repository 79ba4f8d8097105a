/*
 * Asks the update endpoint for a manifest and, on request, downloads, checks and installs the
 * release it names. Checking and installing share the same first steps: a key must be configured,
 * then the manifest is fetched and its version compared with the running one. Installing does not
 * reuse an earlier check's answer but asks again. Detailed causes go to standard error, while the
 * caller gets one of the fixed messages.
 */
#include "updater/Updater.h"

#include "assets/AppConfig.h"
#include "updater/Manifest.h"
#include "updater/Messages.h"
#include "updater/Minisign.h"

#include <cstdio>
#include <optional>

namespace vn::updater {

namespace {

// What the endpoint offers now: nothing (no update), or a release newer than the running version.
struct Offer {
    std::optional<Release> release;
};

void logCause(const char* what, const std::string& cause)
{
    std::fprintf(stderr, "VELLANORDA update: %s: %s\n", what, cause.c_str());
}

// Keeps two outcomes apart: a failed Result means the question could not be answered, an Offer
// without a release means there is nothing newer.
Result<Offer> askEndpoint(const UpdaterSettings& settings)
{
    // Parsed before the request, because without a readable running version no answer could be
    // compared.
    auto running = parseVersion(settings.currentVersion);
    if (!running)
        return fail(std::string(messages::serverUnreachable));
    auto reply = httpGet(endpointAddress(settings.endpoint, settings.currentVersion), settings.http, settings.maxManifestBytes);
    if (!reply) {
        logCause("the manifest could not be fetched", reply.error());
        return fail(std::string(messages::serverUnreachable));
    }
    // Status 204 means no content, so it has to be handled before the body is parsed as a
    // manifest.
    if (reply.value().status == 204)
        return Offer{};
    auto release = parseManifest(reply.value().body, settings.target);
    if (!release) {
        logCause("the manifest could not be read", "malformed, or no entry for " + settings.target);
        return fail(std::string(messages::serverUnreachable));
    }
    // Equal and older releases are no offer, so an update never goes backwards: at 1.2.0, both
    // 1.1.9 and 1.2.0 are passed over. Build metadata does not count, so 1.2.0+b is not newer
    // either.
    if (compareVersions(release->version, *running) <= 0)
        return Offer{};
    return Offer{std::move(release)};
}

Result<void> requireKey(const UpdaterSettings& settings)
{
    if (settings.publicKey.empty())
        return fail(std::string(messages::noPublicKey));
    return {};
}

} // namespace

// The two size limits are not set here and keep their defaults from UpdaterSettings, 1 MiB for the
// manifest and 1 GiB for the download.
UpdaterSettings configuredUpdaterSettings()
{
    const auto& configured = config::updater();
    UpdaterSettings settings;
    settings.endpoint = std::string(configured.endpoint);
    settings.publicKey = std::string(configured.pubkey);
    settings.currentVersion = std::string(config::version);
    settings.target = std::string(buildTarget());
    settings.http.userAgent = std::string(config::productName) + "/" + std::string(config::version);
    return settings;
}

Result<Json> checkForUpdate(const UpdaterSettings& settings)
{
    if (auto key = requireKey(settings); !key)
        return fail(key.error());
    auto offer = askEndpoint(settings);
    if (!offer)
        return fail(offer.error());
    if (!offer.value().release)
        return Json(nullptr);
    const Release& release = *offer.value().release;
    Json info = Json::object();
    info["version"] = release.version.text();
    info["currentVersion"] = settings.currentVersion;
    // Missing notes and notes for which cleanReleaseNotes returns nothing both reach the page as
    // null.
    auto notes = release.notes ? cleanReleaseNotes(*release.notes) : std::nullopt;
    info["notes"] = notes ? Json(*notes) : Json(nullptr);
    return info;
}

Result<Json> installUpdate(const UpdaterSettings& settings, const std::string& version, platform::Installer& installer,
    const ProgressSink& progress)
{
    if (auto key = requireKey(settings); !key)
        return fail(key.error());
    auto offer = askEndpoint(settings);
    if (!offer)
        return fail(offer.error());
    if (!offer.value().release)
        return fail(std::string(messages::noLongerOffered));
    const Release& release = *offer.value().release;
    // Compares canonical texts, not precedence: build metadata counts here and a leading "v" does
    // not match. The string checkForUpdate returned as "version" fits as it is.
    if (release.version.text() != version)
        return fail(std::string(messages::otherVersion));

    // Key and signature are read before anything is downloaded; either unreadable refuses the update.
    auto key = decodePublicKey(settings.publicKey);
    auto signature = decodeSignature(release.signature);
    if (!key || !signature) {
        logCause("refused", !key ? "the configured public key cannot be read" : "the signature cannot be read");
        return fail(std::string(messages::badSignature));
    }
    auto check = SignatureCheck::begin(*key, *signature);
    if (!check) {
        logCause("refused", "the signature was made with another key");
        return fail(std::string(messages::badSignature));
    }

    // Staging comes after the key and signature checks, so a refusal up to here leaves nothing
    // staged.
    auto staged = installer.stage();
    if (!staged) {
        logCause("no place for the download", staged.error());
        return fail(std::string(messages::installFailed));
    }
    // Keeps the cause of a failed write, since keep can only tell httpDownload true or false.
    std::string writeError;
    auto keep = [&](std::string_view bytes) {
        // The bytes written are the bytes checked: both see the same piece, once.
        auto written = staged.value()->write(bytes);
        if (!written) {
            writeError = written.error();
            return false;
        }
        check->update(bytes);
        return true;
    };
    // The sink may be an empty std::function, and calling that would throw.
    auto report = [&](const DownloadProgress& step) {
        if (progress)
            progress(InstallProgress{step.received, step.total});
    };
    auto downloaded = httpDownload(release.url, settings.http, settings.maxDownloadBytes, keep, report);
    if (!downloaded) {
        // A write error is the more precise cause, so it is logged in place of the download's own
        // error.
        logCause("the download failed", writeError.empty() ? downloaded.error() : writeError);
        return fail(std::string(messages::installFailed));
    }
    // Must follow the last update and precede install: until now the staged bytes are unverified,
    // even though the download succeeded.
    if (!check->verify()) {
        logCause("refused", "the signature does not verify");
        return fail(std::string(messages::badSignature));
    }
    auto installed = installer.install(*staged.value());
    if (!installed) {
        logCause("the update could not be installed", installed.error());
        return fail(std::string(messages::installFailed));
    }
    return Json(nullptr);
}

} // namespace vn::updater

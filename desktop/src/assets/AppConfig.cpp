/*
 * Holds the updater's build-time settings and assembles the pages' Content-Security-Policy. A
 * build may define each macro itself; the values here apply otherwise.
 */
#include "assets/AppConfig.h"

namespace vn::config {

namespace {

#ifndef VN_CLOUD_SYNC_HOSTS
#define VN_CLOUD_SYNC_HOSTS "https://*.supabase.co"
#endif
#ifndef VN_QUOTE_HOST
#define VN_QUOTE_HOST "https://www.tradegate.de"
#endif
#ifndef VN_UPDATE_ENDPOINT
#define VN_UPDATE_ENDPOINT "https://vellanorda.app/updates/latest.json"
#endif
#ifndef VN_UPDATER_PUBKEY
#define VN_UPDATER_PUBKEY ""
#endif

constexpr UpdaterSettings updaterSettings{VN_UPDATE_ENDPOINT, VN_UPDATER_PUBKEY, "passive"};

} // namespace

// The reference and the views behind it stay valid for the whole run: they point at a constant and
// at string literals.
const UpdaterSettings& updater() { return updaterSettings; }

std::string contentSecurityPolicy(std::span<const std::string_view> globalScriptSources,
    std::span<const std::string_view> pageScriptSources)
{
    // Left without a closing semicolon so that the loops can extend script-src; one source
    // 'sha256-A' gives "script-src 'self' 'wasm-unsafe-eval' 'sha256-A'; style-src …".
    std::string policy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";
    for (auto source : globalScriptSources)
        policy.append(" ").append(source);
    for (auto source : pageScriptSources)
        policy.append(" ").append(source);
    // The host macros join by literal concatenation, so an override must be a string literal.
    policy += "; style-src 'self' 'unsafe-inline'"
              "; img-src 'self' data: blob:"
              "; font-src 'self'"
              "; worker-src 'self' blob:"
              "; connect-src 'self' ipc: https://ipc.localhost http://127.0.0.1:4339 http://127.0.0.1:4340 "
              "http://127.0.0.1:4341 " VN_CLOUD_SYNC_HOSTS " " VN_QUOTE_HOST
              "; object-src 'none'"
              "; frame-src 'none'"
              "; base-uri 'self'"
              "; form-action 'none'";
    return policy;
}

} // namespace vn::config

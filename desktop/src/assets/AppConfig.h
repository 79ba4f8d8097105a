#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vn::config {

inline constexpr std::string_view productName = "VELLANORDA";
inline constexpr std::string_view version = "1.0.11";
inline constexpr std::string_view identifier = "app.vellanorda.finance";
inline constexpr std::string_view devUrl = "http://127.0.0.1:3077/";
inline constexpr std::string_view description = "VELLANORDA – Wissen, was frei verfügbar ist. Lokale Finanzplanung.";

// The custom scheme and origin the embedded front end is served from.
inline constexpr std::string_view scheme = "app";
inline constexpr std::string_view origin = "app://main";
// The dashboard's route: the front end's router knows no page "/index.html".
inline constexpr std::string_view startUrl = "app://main/dashboard/";

struct UpdaterSettings {
    std::string_view endpoint;
    std::string_view pubkey;
    std::string_view installMode;
};

const UpdaterSettings& updater();

// The desktop pages' policy; `scriptSources` extend script-src after 'self' 'wasm-unsafe-eval'.
std::string contentSecurityPolicy(std::span<const std::string_view> globalScriptSources,
    std::span<const std::string_view> pageScriptSources);

} // namespace vn::config

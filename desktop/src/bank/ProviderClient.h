#pragma once

#include "bank/Outcome.h"
#include "bank/Records.h"
#include "bank/Settings.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;

namespace vn::bank {

struct PrivateKeyFree {
    void operator()(EVP_PKEY* key) const;
};
using PrivateKey = std::unique_ptr<EVP_PKEY, PrivateKeyFree>;

inline constexpr const char* invalidKeyMessage = "Die gewählte Datei ist kein gültiger RSA-Privatschlüssel (.pem).";

// A PEM PKCS#8 or PKCS#1 RSA private key (unencrypted), white space around it allowed.
Outcome<PrivateKey> checkRsaPrivateKey(std::string_view pemText);

// An RS256 JSON Web Token with kid = appId, valid for one hour from now.
Outcome<std::string> signProviderToken(const std::string& appId, const std::string& pemText, const ProviderSettings& settings);

struct ProviderError {
    std::string code;
    bool sessionGone = false;
};

struct ProviderReply {
    bool ok() const { return !error.has_value(); }
    nlohmann::json value; // null for 204 and for bodies that are not JSON
    std::optional<ProviderError> error;
};

enum class HttpMethod { Get, Post, Delete };

// One signed HTTPS request to the provider; `path` includes its query string.
ProviderReply providerRequest(const ProviderSettings& settings, HttpMethod method, const std::string& path, const std::optional<nlohmann::json>& body, const VaultData& vault);

// Status and provider error code to one of the short codes.
ProviderError mapProviderFailure(long status, const nlohmann::json& body);

}

#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vn::platform {

// Wraps small secrets (the bank vault key) so that only the same user on the same machine can
// unwrap them again. The wrapped form describes itself: it names its backend, the user and the
// machine it belongs to, so a foreign blob is refused instead of being misread.
class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    // Nothing when the secret cannot be protected.
    virtual std::optional<std::string> protect(std::string_view secret) = 0;
    // Nothing when the blob is damaged or belongs to another user or machine.
    virtual std::optional<std::string> unprotect(std::string_view blob) = 0;
};

// The user-scope protector of this system: the Secret Service where one answers on the session
// bus, otherwise a wrapping key in a file readable only by the user (mode 0600) in `dataFolder`.
// Blobs of either backend are unwrapped whichever backend protects new secrets.
std::unique_ptr<SecretProtector> createUserSecretProtector(const std::filesystem::path& dataFolder);

// The key-file backend alone (tests and machines without a Secret Service).
std::unique_ptr<SecretProtector> createKeyFileSecretProtector(const std::filesystem::path& dataFolder);

}

#pragma once

#include "platform/SecretProtector.h"

#include <atomic>

namespace vn::platform {

// Test protector: blobs carry the owner's name; another owner, or a switched-off protector,
// cannot unwrap them, as a key of another user or machine could not.
class FakeSecretProtector final : public SecretProtector {
public:
    explicit FakeSecretProtector(std::string owner = "test-user") : m_owner(std::move(owner)) {}

    std::optional<std::string> protect(std::string_view secret) override
    {
        if (m_refuseProtect)
            return std::nullopt;
        std::string blob = "FAKE1:" + m_owner + ":";
        for (char c : secret)
            blob += static_cast<char>(c ^ 0x5A);
        return blob;
    }

    std::optional<std::string> unprotect(std::string_view blob) override
    {
        std::string prefix = "FAKE1:" + m_owner + ":";
        if (blob.substr(0, prefix.size()) != prefix)
            return std::nullopt;
        std::string secret;
        for (char c : blob.substr(prefix.size()))
            secret += static_cast<char>(c ^ 0x5A);
        return secret;
    }

    void setRefuseProtect(bool refuse) { m_refuseProtect = refuse; }

private:
    std::string m_owner;
    std::atomic<bool> m_refuseProtect { false };
};

}

#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

typedef void CURL;

namespace vn::bank {

class SystemCertificates;

// What one provider connection trusts: the system's certificates as libcurl would load them
// (its default bundle file and directory) plus the certificates of an optional extra PEM file.
// Parsing the system bundle costs tens of milliseconds, so its certificates are parsed once and
// shared (parsed again when the file changes); every connection still gets a store of its own,
// and the extra file is read for each connection.
class ConnectionTrust {
public:
    explicit ConnectionTrust(const std::optional<std::filesystem::path>& extraCaFile);
    ~ConnectionTrust();
    ConnectionTrust(const ConnectionTrust&) = delete;
    ConnectionTrust& operator=(const ConnectionTrust&) = delete;

    // Points the handle at this trust instead of libcurl's own loading; verification stays as
    // the handle sets it. The object must outlive the handle's transfers.
    void applyTo(CURL* handle);

private:
    std::shared_ptr<const SystemCertificates> m_system;
    std::string m_systemDirectory;
    std::string m_extraCaFile;
    friend struct TrustCallback;
};

}

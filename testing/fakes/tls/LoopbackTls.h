#pragma once

#include <filesystem>
#include <memory>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace vn::testing {

// A certificate authority made at run time and a server certificate it issued for 127.0.0.1 and
// localhost (EC P-256, valid from an hour ago for a day). Only the CA certificate is written to
// disk, as `ca.pem` in the given folder, for clients to trust.
class LoopbackTls {
public:
    explicit LoopbackTls(const std::filesystem::path& folder);
    ~LoopbackTls();
    LoopbackTls(const LoopbackTls&) = delete;
    LoopbackTls& operator=(const LoopbackTls&) = delete;

    // Borrowed: an httplib::SSLServer takes its own references.
    X509* certificate() const { return m_certificate; }
    EVP_PKEY* key() const { return m_key; }
    const std::filesystem::path& caFile() const { return m_caFile; }

private:
    X509* m_certificate = nullptr;
    EVP_PKEY* m_key = nullptr;
    std::filesystem::path m_caFile;
};

}

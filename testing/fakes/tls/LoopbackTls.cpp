/*
 * Builds a throwaway certificate chain in memory with OpenSSL: a self-signed CA, then a server
 * certificate signed with the CA's key. The constructor makes the CA first because the server
 * certificate takes its issuer name and key identifier from it. The CA certificate goes to disk as
 * PEM, while the server certificate and key stay in memory as raw pointers that the destructor
 * frees.
 */
#include "LoopbackTls.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace vn::testing {

namespace {

struct KeyFree { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct CertFree { void operator()(X509* c) const { X509_free(c); } };
struct BioFree { void operator()(BIO* b) const { BIO_free(b); } };
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

Key ecKey()
{
    Key key(EVP_EC_gen("P-256"));
    if (!key)
        throw std::runtime_error("EC key generation failed");
    return key;
}

// The context lets OpenSSL derive values from the subject and issuer certificates, so the
// subject's public key must already be set. X509_add_ext stores a copy, hence the free afterwards.
void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        throw std::runtime_error("certificate extension failed");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Cert makeCertificate(EVP_PKEY* subjectKey, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool ca, long serial)
{
    Cert cert(X509_new());
    // Versions count from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), subjectKey);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // A null issuer means self-signed: the subject name set just above is also the issuer name.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509* issuerCert = issuer ? issuer : cert.get();
    if (ca) {
        addExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert.get(), issuerCert, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), issuerCert, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), issuerCert, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), issuerCert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        // Copied from the issuer's subject key identifier; "always" makes this fail if the issuer
        // has none.
        addExtension(cert.get(), issuerCert, NID_authority_key_identifier, "keyid:always");
    }
    // Signing comes last because the signature covers the fields and extensions set above.
    if (X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0)
        throw std::runtime_error("certificate signing failed");
    return cert;
}

}

LoopbackTls::LoopbackTls(const std::filesystem::path& folder)
{
    Key caKey = ecKey();
    Cert caCert = makeCertificate(caKey.get(), "VELLANORDA test CA", nullptr, caKey.get(), true, 1);
    Key serverKey = ecKey();
    Cert serverCert = makeCertificate(serverKey.get(), "127.0.0.1", caCert.get(), caKey.get(), false, 2);

    m_caFile = folder / "ca.pem";
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), caCert.get());
    char* data = nullptr;
    long length = BIO_get_mem_data(bio.get(), &data);
    std::ofstream out(m_caFile);
    out << std::string(data, static_cast<std::size_t>(length));
    if (!out.flush())
        throw std::runtime_error("the CA certificate could not be written");
    // Ownership passes to the raw members only after the last throw: a constructor that throws
    // never runs its destructor, so until here the smart pointers do the freeing.
    m_certificate = serverCert.release();
    m_key = serverKey.release();
}

LoopbackTls::~LoopbackTls()
{
    X509_free(m_certificate);
    EVP_PKEY_free(m_key);
}

}

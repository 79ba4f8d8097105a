#include "bank/TrustStore.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <sys/stat.h>

#include <mutex>
#include <vector>

namespace vn::bank {

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// Identity of a file's current content, as far as stat tells.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};

    bool operator==(const FileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

std::optional<FileStamp> stampOf(const std::string& path)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileStamp { info.st_dev, info.st_ino, info.st_size, info.st_mtim };
}

struct CurlDefaults {
    std::string bundleFile;
    std::string directory;
};

// The CA bundle and directory this libcurl uses when a handle names none.
const CurlDefaults& curlDefaults()
{
    static const CurlDefaults defaults = [] {
        CurlDefaults found;
        if (CURL* probe = curl_easy_init()) {
            char* file = nullptr;
            char* directory = nullptr;
            if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &file) == CURLE_OK && file)
                found.bundleFile = file;
            if (curl_easy_getinfo(probe, CURLINFO_CAPATH, &directory) == CURLE_OK && directory)
                found.directory = directory;
            curl_easy_cleanup(probe);
        }
        return found;
    }();
    return defaults;
}

// Every certificate of a PEM file; empty when it cannot be read or holds none.
std::vector<X509*> readCertificates(const std::string& path)
{
    std::vector<X509*> certificates;
    std::unique_ptr<BIO, BioFree> bio(BIO_new_file(path.c_str(), "r"));
    if (!bio)
        return certificates;
    while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
        certificates.push_back(certificate);
    return certificates;
}

}

// The parsed certificates of the system bundle; immutable once made.
class SystemCertificates {
public:
    SystemCertificates(std::vector<X509*> certificates, FileStamp stamp)
        : m_certificates(std::move(certificates))
        , m_stamp(stamp)
    {
    }
    ~SystemCertificates()
    {
        for (X509* certificate : m_certificates)
            X509_free(certificate);
    }
    SystemCertificates(const SystemCertificates&) = delete;
    SystemCertificates& operator=(const SystemCertificates&) = delete;

    const std::vector<X509*>& certificates() const { return m_certificates; }
    const FileStamp& stamp() const { return m_stamp; }

private:
    std::vector<X509*> m_certificates;
    FileStamp m_stamp;
};

namespace {

// The system bundle's certificates, parsed again only when the file has changed; null when the
// bundle is missing or holds no certificate (nothing is kept then, so the next call tries again).
std::shared_ptr<const SystemCertificates> systemCertificates()
{
    static std::mutex mutex;
    static std::shared_ptr<const SystemCertificates> cached;
    const std::string& path = curlDefaults().bundleFile;
    auto stamp = stampOf(path);
    std::lock_guard lock(mutex);
    if (!stamp) {
        cached.reset();
        return nullptr;
    }
    if (cached && cached->stamp() == *stamp)
        return cached;
    auto certificates = readCertificates(path);
    if (certificates.empty()) {
        cached.reset();
        return nullptr;
    }
    cached = std::make_shared<const SystemCertificates>(std::move(certificates), *stamp);
    return cached;
}

}

struct TrustCallback {
    // Fills the store of a connection's fresh SSL context; a missing or empty source fails the
    // connection, as libcurl's own loading does.
    static CURLcode fill(CURL*, void* sslContext, void* data)
    {
        const auto& trust = *static_cast<const ConnectionTrust*>(data);
        X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
        if (!store || !trust.m_system)
            return CURLE_SSL_CACERT_BADFILE;
        for (X509* certificate : trust.m_system->certificates()) {
            if (X509_STORE_add_cert(store, certificate) != 1)
                return CURLE_SSL_CACERT_BADFILE;
        }
        if (!trust.m_systemDirectory.empty() && X509_STORE_load_path(store, trust.m_systemDirectory.c_str()) != 1)
            return CURLE_SSL_CACERT_BADFILE;
        if (!trust.m_extraCaFile.empty()) {
            auto extra = readCertificates(trust.m_extraCaFile);
            bool added = !extra.empty();
            for (X509* certificate : extra) {
                added = added && X509_STORE_add_cert(store, certificate) == 1;
                X509_free(certificate);
            }
            if (!added)
                return CURLE_SSL_CACERT_BADFILE;
        }
        return CURLE_OK;
    }
};

ConnectionTrust::ConnectionTrust(const std::optional<std::filesystem::path>& extraCaFile)
    : m_system(systemCertificates())
    , m_systemDirectory(curlDefaults().directory)
    , m_extraCaFile(extraCaFile ? extraCaFile->string() : std::string())
{
}

ConnectionTrust::~ConnectionTrust() = default;

void ConnectionTrust::applyTo(CURL* handle)
{
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &TrustCallback::fill);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, this);
}

}

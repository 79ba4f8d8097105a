#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
}

namespace vn::testing {

// Fake of the update server: HTTPS on 127.0.0.1 (random port) with a certificate issued by a CA
// made at start (only the CA certificate is on disk). It serves one manifest at
// /updates/latest.json and files at /artifacts/<name>, each with scriptable failures.
class FakeUpdateServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        // Sends only this many bytes of the body, then drops the connection (the announced length
        // stays the whole body's).
        std::optional<std::size_t> cutAfter;
        // Sends this many bytes of the body, then waits until released (or the server stops).
        std::optional<std::size_t> holdAfter;
    };

    FakeUpdateServer();
    ~FakeUpdateServer();
    FakeUpdateServer(const FakeUpdateServer&) = delete;
    FakeUpdateServer& operator=(const FakeUpdateServer&) = delete;

    std::string baseUrl() const;
    std::string manifestUrl() const { return baseUrl() + "/updates/latest.json"; }
    std::string artifactUrl(const std::string& name) const { return baseUrl() + "/artifacts/" + name; }
    std::filesystem::path caFile() const { return m_caFile; }

    // "{{base}}" in the body stands for the base address.
    void setManifest(Reply reply);
    void setArtifact(const std::string& name, Reply reply);
    // Lets every held reply go on.
    void release();
    // How many held replies are waiting now.
    int holding() const;
    // The paths requested so far, in order.
    std::vector<std::string> requests() const;

private:
    void serve(const std::string& path, void* response);

    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::filesystem::path m_folder;
    std::filesystem::path m_caFile;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    int m_releases = 0;
    int m_holding = 0;
    std::optional<Reply> m_manifest;
    std::vector<std::pair<std::string, Reply>> m_artifacts;
    std::vector<std::string> m_requests;
};

// A minisign key pair made now with Debian's `minisign` tool (no password), in `folder`.
struct MinisignKeys {
    std::filesystem::path publicKeyFile;
    std::filesystem::path secretKeyFile;
    // Base64 of the public-key file's text: the updater's public-key setting.
    std::string publicKeySetting;
};
MinisignKeys makeMinisignKeys(const std::filesystem::path& folder);

// Signs `file` with `minisign -S` (prehashed, or the legacy format) and returns Base64 of the
// signature file's text: what a manifest carries as `signature`.
std::string signWithMinisign(const MinisignKeys& keys, const std::filesystem::path& file,
    const std::string& trustedComment, bool legacy = false);

std::string base64Text(const std::string& bytes);

}

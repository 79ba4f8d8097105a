#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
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

// An RSA key pair made at run time, as PEM texts.
struct TestKeyPair {
    std::string privatePkcs8;
    std::string privatePkcs1;
    std::string publicPem;
};
TestKeyPair makeRsaKeyPair(int bits = 2048);
// A non-RSA private key (EC P-256) in PKCS#8 PEM, for refusal tests.
std::string makeEcPrivateKeyPem();

// Fake of the open-banking provider's HTTPS JSON API on 127.0.0.1 (random port). Its TLS
// certificate is issued at start by a CA made at start; only the CA certificate is written to disk.
// Every request must carry a valid RS256 bearer token of the configured application.
class FakeProvider {
public:
    struct Expectations {
        std::string appId;
        std::string publicKeyPem;
        std::string issuer = "enablebanking.com";
        std::string audience = "api.enablebanking.com";
    };

    struct Request {
        std::string method;
        std::string target;                // raw, as sent
        std::vector<std::string> segments; // decoded path segments
        std::multimap<std::string, std::string> query;
        nlohmann::json body;
        bool tokenValid = false;
    };

    struct ScriptedFailure {
        std::string method;     // empty: any
        std::string pathPrefix; // decoded path prefix; empty: any
        int status = 500;
        std::string body;       // sent as is
        int remaining = 1;
        int after = 0;          // matching requests answered normally before the failures start
    };

    struct Account {
        nlohmann::json record;                // as sent in the session reply
        nlohmann::json balances = nlohmann::json::array();
        std::vector<nlohmann::json> transactionPages; // each a list of transactions
        bool endlessPaging = false;           // every page names a further continuation key
    };

    struct Session {
        std::string status = "AUTHORIZED";
        std::optional<std::string> validUntil;
        std::vector<std::string> accountUids;
        bool closed = false;
    };

    explicit FakeProvider(Expectations expectations);
    ~FakeProvider();
    FakeProvider(const FakeProvider&) = delete;
    FakeProvider& operator=(const FakeProvider&) = delete;

    std::string baseUrl() const;
    std::filesystem::path caFile() const { return m_caFile; }

    void setExpectations(Expectations expectations);
    void setInstitutions(nlohmann::json aspsps);
    void addAccount(const std::string& uid, Account account);
    // Accounts granted by the next sessions created from a code.
    void setGrantedAccounts(std::vector<std::string> uids, std::optional<std::string> validUntil);
    void setSessionStatus(const std::string& sessionId, const std::string& status, std::optional<std::string> validUntil = std::nullopt);
    bool sessionClosed(const std::string& sessionId) const;
    void failNext(ScriptedFailure failure);
    // Every request waits this long before it is answered.
    void setStall(std::chrono::milliseconds stall);
    // Replaces the body of the next 2xx reply of /auth or /sessions (POST) with `body`.
    void overrideNextPostReply(const std::string& path, std::string body);

    // The state and redirect address of the last consent started through POST /auth.
    std::optional<nlohmann::json> lastAuthRequest() const;
    // A code that POST /sessions accepts once.
    std::string issueCode();
    std::vector<Request> requests() const;
    void clearRequests();

private:
    void handle(const void* request, void* response);
    bool verifyToken(const std::string& header) const;
    std::pair<int, std::string> route(Request& request);

    Expectations m_expectations;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::filesystem::path m_folder;
    std::filesystem::path m_caFile;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopWake;
    bool m_stopping = false;
    nlohmann::json m_institutions = nlohmann::json::array();
    std::map<std::string, Account> m_accounts;
    std::map<std::string, Session> m_sessions;
    std::vector<std::string> m_grantedUids;
    std::optional<std::string> m_grantedValidUntil;
    std::vector<std::string> m_codes;
    std::vector<ScriptedFailure> m_failures;
    std::map<std::string, std::string> m_postOverrides;
    std::chrono::milliseconds m_stall { 0 };
    std::optional<nlohmann::json> m_lastAuth;
    std::vector<Request> m_requests;
    int m_sessionCounter = 0;
};

}

/*
 * Runs an HTTPS server on a loopback port in its own thread and answers as an open-banking
 * provider from state that the test sets. Each request passes through handle, which parses it,
 * checks its token and waits out any stall, and then through route, which records it, tries the
 * scripted failures and only then the endpoints. A session needs a code from issueCode, which POST
 * /sessions uses up. The test's calls and the server's threads share this state under m_mutex.
 */
#include "FakeProvider.h"

#include "LoopbackTls.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace vn::testing {

namespace {

struct KeyFree { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct BioFree { void operator()(BIO* b) const { BIO_free(b); } };
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

std::string bioText(BIO* bio)
{
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    // The BIO owns the buffer behind data, so the text is copied out while the BIO is still alive.
    return std::string(data, static_cast<std::size_t>(length));
}

Key ecKey()
{
    Key key(EVP_EC_gen("P-256"));
    if (!key)
        throw std::runtime_error("EC key generation failed");
    return key;
}

// Decodes base64url without padding; "=" or any other character outside the alphabet gives
// nullopt. Each character adds six bits and a byte is taken once eight are there. "QUI" brings 18
// bits, which give "AB", and the last two bits are dropped.
std::optional<std::string> base64UrlDecode(std::string_view text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        auto index = alphabet.find(c);
        if (index == std::string::npos)
            return std::nullopt;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(index);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// Splits at the slashes first and decodes afterwards, so an encoded slash stays inside its
// segment: "/accounts/a%2Fb/balances" gives "accounts", "a/b", "balances". A trailing slash adds
// an empty last segment, which changes the segment count that route matches on. The false argument
// keeps "+" as it is.
std::vector<std::string> splitSegments(const std::string& path)
{
    std::vector<std::string> segments;
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        segments.push_back(httplib::detail::decode_url(path.substr(start, end - start), false));
        start = end + 1;
    }
    return segments;
}

std::string json(const nlohmann::json& value) { return value.dump(); }

}

// Writes one new RSA key in three PEM forms: private as PKCS#8, private in the traditional form,
// and public. The public text can serve as publicKeyPem for tokens signed with either private
// form.
TestKeyPair makeRsaKeyPair(int bits)
{
    Key key(EVP_RSA_gen(static_cast<unsigned>(bits)));
    if (!key)
        throw std::runtime_error("RSA key generation failed");
    TestKeyPair pair;
    Bio pkcs8(BIO_new(BIO_s_mem()));
    // With no cipher and no passphrase the key is written unencrypted.
    PEM_write_bio_PrivateKey(pkcs8.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    pair.privatePkcs8 = bioText(pkcs8.get());
    Bio pkcs1(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey_traditional(pkcs1.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    pair.privatePkcs1 = bioText(pkcs1.get());
    Bio pub(BIO_new(BIO_s_mem()));
    PEM_write_bio_PUBKEY(pub.get(), key.get());
    pair.publicPem = bioText(pub.get());
    return pair;
}

// The key is on the P-256 curve and comes as unencrypted PKCS#8. verifyToken takes only RSA keys,
// so no token can pass with this key's public half as publicKeyPem.
std::string makeEcPrivateKeyPem()
{
    Key key = ecKey();
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return bioText(bio.get());
}

FakeProvider::FakeProvider(Expectations expectations)
    : m_expectations(std::move(expectations))
{
    // mkdtemp writes the final name into this array, so it must be writable and not a string
    // literal.
    char pattern[] = "/tmp/vn-fake-provider-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    m_folder = pattern;

    LoopbackTls tls(m_folder);
    m_caFile = tls.caFile();

    m_server = std::make_unique<httplib::SSLServer>(tls.certificate(), tls.key());
    if (!m_server->is_valid())
        throw std::runtime_error("fake provider TLS set-up failed");
    // handle takes untyped pointers and casts them back, so its casts must match the two types
    // passed here.
    auto handler = [this](const httplib::Request& request, httplib::Response& response) { handle(&request, &response); };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    m_server->Delete(".*", handler);
    // Replies go out at once instead of waiting for the client's delayed acknowledgement.
    m_server->set_tcp_nodelay(true);
    // Binding happens before the thread starts, so the port is known and baseUrl is usable once
    // the constructor returns.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("fake provider could not bind");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Gives the listening thread up to 200 waits of 5 ms, about one second, to come up.
    for (int i = 0; i < 200 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The order matters: wake the stalled handlers, stop the server, join its thread, and only then
// remove the folder. Without the wake-up a long stall would hold up the join.
FakeProvider::~FakeProvider()
{
    {
        // Set under the mutex so that a handler about to wait in handle cannot miss the
        // notification.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopWake.notify_all();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    std::error_code ignored;
    // The error-code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_folder, ignored);
}

std::string FakeProvider::baseUrl() const { return "https://127.0.0.1:" + std::to_string(m_port); }

// Takes effect for tokens checked from now on; requests already recorded keep their tokenValid.
void FakeProvider::setExpectations(Expectations expectations)
{
    std::lock_guard lock(m_mutex);
    m_expectations = std::move(expectations);
}

void FakeProvider::setInstitutions(nlohmann::json aspsps)
{
    std::lock_guard lock(m_mutex);
    m_institutions = std::move(aspsps);
}

// A second call with the same uid replaces the account. Adding one does not grant it to sessions;
// setGrantedAccounts does that.
void FakeProvider::addAccount(const std::string& uid, Account account)
{
    std::lock_guard lock(m_mutex);
    m_accounts[uid] = std::move(account);
}

// Applies to sessions created afterwards, since each session copies these values when its code is
// exchanged.
void FakeProvider::setGrantedAccounts(std::vector<std::string> uids, std::optional<std::string> validUntil)
{
    std::lock_guard lock(m_mutex);
    m_grantedUids = std::move(uids);
    m_grantedValidUntil = std::move(validUntil);
}

// An unknown id creates the session, so a test can have one without exchanging a code. Without
// validUntil the earlier value stays, and a closed session stays closed.
void FakeProvider::setSessionStatus(const std::string& sessionId, const std::string& status, std::optional<std::string> validUntil)
{
    std::lock_guard lock(m_mutex);
    m_sessions[sessionId].status = status;
    if (validUntil)
        m_sessions[sessionId].validUntil = validUntil;
}

// False for an unknown id as well as for an open session.
bool FakeProvider::sessionClosed(const std::string& sessionId) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.find(sessionId);
    return it != m_sessions.end() && it->second.closed;
}

// Failures are tried in the order they were added; see route for how after and remaining count
// down.
void FakeProvider::failNext(ScriptedFailure failure)
{
    std::lock_guard lock(m_mutex);
    m_failures.push_back(std::move(failure));
}

// Holds for every later request until it is changed; zero turns it off.
void FakeProvider::setStall(std::chrono::milliseconds stall)
{
    std::lock_guard lock(m_mutex);
    m_stall = stall;
}

// Keeps one body per path, so a second call before the POST replaces the first. route looks up
// only "/auth" and "/sessions", and uses the body once a request has passed that endpoint's own
// checks.
void FakeProvider::overrideNextPostReply(const std::string& path, std::string body)
{
    std::lock_guard lock(m_mutex);
    m_postOverrides[path] = std::move(body);
}

// Holds the last body that had all the required fields; a POST /auth refused with 400 leaves it
// unchanged.
std::optional<nlohmann::json> FakeProvider::lastAuthRequest() const
{
    std::lock_guard lock(m_mutex);
    return m_lastAuth;
}

std::string FakeProvider::issueCode()
{
    std::lock_guard lock(m_mutex);
    // The number comes from the codes still unused, so it can repeat: after the first code is
    // exchanged, the next one starts with "code-1-" again. The random suffix tells them apart.
    std::string code = "code-" + std::to_string(m_codes.size() + 1) + "-" + std::to_string(std::rand());
    m_codes.push_back(code);
    return code;
}

// Returns a copy, so the caller can walk through it while the server records more requests.
std::vector<FakeProvider::Request> FakeProvider::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void FakeProvider::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

// Checks a bearer JWT in the order format, header, claims, times, signature, and returns false at
// the first mismatch. It reads m_expectations without locking, so the caller must hold m_mutex.
bool FakeProvider::verifyToken(const std::string& header) const
{
    const std::string prefix = "Bearer ";
    if (header.rfind(prefix, 0) != 0)
        return false;
    std::string token = header.substr(prefix.size());
    // Two dots are required. A third would land in the signature part, where base64UrlDecode
    // rejects it.
    auto firstDot = token.find('.');
    auto secondDot = firstDot == std::string::npos ? std::string::npos : token.find('.', firstDot + 1);
    if (secondDot == std::string::npos)
        return false;
    auto headerJson = base64UrlDecode(token.substr(0, firstDot));
    auto claimsJson = base64UrlDecode(token.substr(firstDot + 1, secondDot - firstDot - 1));
    auto signature = base64UrlDecode(token.substr(secondDot + 1));
    if (!headerJson || !claimsJson || !signature)
        return false;
    // With exceptions off, malformed JSON gives a discarded value, which fails the is_object check
    // below.
    auto head = nlohmann::json::parse(*headerJson, nullptr, false);
    auto claims = nlohmann::json::parse(*claimsJson, nullptr, false);
    if (!head.is_object() || !claims.is_object())
        return false;
    if (head.value("alg", "") != "RS256" || head.value("typ", "") != "JWT" || head.value("kid", "") != m_expectations.appId)
        return false;
    if (claims.value("iss", "") != m_expectations.issuer || claims.value("aud", "") != m_expectations.audience)
        return false;
    if (!claims.contains("iat") || !claims.contains("exp") || !claims["iat"].is_number_integer() || !claims["exp"].is_number_integer())
        return false;
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto iat = claims["iat"].get<long long>();
    auto exp = claims["exp"].get<long long>();
    // The lifetime must be exactly 3600 seconds, and iat may lie up to 60 seconds ahead. With now
    // = 10000, an iat of 10060 with exp 13660 passes, while an iat of 10061 fails; so does an iat
    // of 6400, because exp is then 10000 and already over.
    if (exp - iat != 3600 || iat > now + 60 || exp <= now)
        return false;

    Bio bio(BIO_new_mem_buf(m_expectations.publicKeyPem.data(), static_cast<int>(m_expectations.publicKeyPem.size())));
    Key key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_PKEY_CTX* keyContext = nullptr;
    // The signature covers the encoded header and claims with the dot between them, exactly as
    // sent, not the decoded JSON.
    std::string signingInput = token.substr(0, secondDot);
    // keyContext belongs to ctx and must not be freed here. Verification can return 0 or a
    // negative value on failure, hence the comparison with 1.
    return EVP_DigestVerifyInit(ctx.get(), &keyContext, EVP_sha256(), nullptr, key.get()) == 1
        && EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) == 1
        && EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
               reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size())
        == 1;
}

void FakeProvider::handle(const void* rawRequest, void* rawResponse)
{
    const auto& http = *static_cast<const httplib::Request*>(rawRequest);
    auto& response = *static_cast<httplib::Response*>(rawResponse);

    Request request;
    request.method = http.method;
    request.target = http.target;
    // Works on the raw target because httplib has already decoded its own path, which would hide
    // encoded slashes from splitSegments. Without a "?" the whole target is taken.
    std::string rawPath = http.target.substr(0, http.target.find('?'));
    request.segments = splitSegments(rawPath);
    for (const auto& [name, value] : http.params)
        request.query.emplace(name, value);
    // An empty body becomes null and a malformed one a discarded value; neither is an object, so
    // route can refuse both without an exception.
    request.body = http.body.empty() ? nlohmann::json() : nlohmann::json::parse(http.body, nullptr, false);

    std::chrono::milliseconds stall;
    {
        std::lock_guard lock(m_mutex);
        // The token is judged on arrival, before the stall, so a long stall cannot make it expire.
        request.tokenValid = verifyToken(http.get_header_value("Authorization"));
        stall = m_stall;
    }
    if (stall.count() > 0) {
        std::unique_lock lock(m_mutex);
        // The wait releases the mutex, so other requests and the test's calls go on meanwhile. It
        // ends early when the destructor sets m_stopping.
        m_stopWake.wait_for(lock, stall, [this] { return m_stopping; });
    }

    auto [status, body] = route(request);
    response.status = status;
    if (status != 204)
        response.set_content(body, "application/json");
}

// Holds m_mutex from start to end, so each request sees and changes the state as one step. The
// request is recorded before any check, so refused and scripted replies show up in requests() too,
// though a stalled one appears only after its stall.
std::pair<int, std::string> FakeProvider::route(Request& request)
{
    std::lock_guard lock(m_mutex);
    m_requests.push_back(request);
    if (!request.tokenValid)
        return { 401, json({ { "error", "UNAUTHORIZED" } }) };

    // Rebuilt from the decoded segments, so a failure's pathPrefix is matched against unescaped
    // text without the query.
    std::string decodedPath;
    for (const auto& segment : request.segments)
        decodedPath += "/" + segment;
    for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
        if ((it->method.empty() || it->method == request.method) && decodedPath.rfind(it->pathPrefix, 0) == 0) {
            // A match that still has to wait counts down and ends the search, so later entries are
            // not tried for this request. With after = 2 and remaining = 1, two matching requests
            // are answered normally, the third gets the failure and the entry is gone.
            if (it->after > 0) {
                --it->after;
                break;
            }
            // Copied first because the erase below destroys the entry. A remaining of 0 still
            // serves the failure once.
            auto reply = std::make_pair(it->status, it->body);
            if (--it->remaining <= 0)
                m_failures.erase(it);
            return reply;
        }
    }

    const auto& s = request.segments;
    auto param = [&](const std::string& name) -> std::optional<std::string> {
        auto it = request.query.find(name);
        if (it == request.query.end())
            return std::nullopt;
        return it->second;
    };
    auto notFound = [] { return std::make_pair(404, json({ { "error", "NOT_FOUND" } })); };

    if (request.method == "GET" && s.size() == 1 && s[0] == "aspsps") {
        // A missing parameter compares unequal too, so it gets the same 400 as a wrong one.
        if (param("country") != "DE" || param("psu_type") != "personal")
            return { 400, json({ { "error", "WRONG_QUERY" } }) };
        return { 200, json({ { "aspsps", m_institutions } }) };
    }
    if (request.method == "POST" && s.size() == 1 && s[0] == "auth") {
        const auto& body = request.body;
        if (!body.is_object() || !body.contains("state") || !body.contains("redirect_url") || !body.contains("aspsp") || !body.contains("access"))
            return { 400, json({ { "error", "BAD_REQUEST" } }) };
        // Stored before the override is looked up, so lastAuthRequest sees the request whichever
        // reply goes out.
        m_lastAuth = body;
        if (auto it = m_postOverrides.find("/auth"); it != m_postOverrides.end()) {
            std::string override = it->second;
            m_postOverrides.erase(it);
            return { 200, override };
        }
        return { 200, json({ { "url", "https://bank.invalid/authorize?state=" + body["state"].get<std::string>() } }) };
    }
    if (request.method == "POST" && s.size() == 1 && s[0] == "sessions") {
        std::string code = request.body.is_object() ? request.body.value("code", "") : "";
        auto it = std::find(m_codes.begin(), m_codes.end(), code);
        if (it == m_codes.end())
            return { 400, json({ { "error", "WRONG_AUTHORIZATION_CODE" } }) };
        // The code is used up even when an override answers. In that case no session is created.
        m_codes.erase(it);
        if (auto over = m_postOverrides.find("/sessions"); over != m_postOverrides.end()) {
            std::string override = over->second;
            m_postOverrides.erase(over);
            return { 200, override };
        }
        std::string sessionId = "session-" + std::to_string(++m_sessionCounter);
        Session session;
        session.validUntil = m_grantedValidUntil;
        session.accountUids = m_grantedUids;
        m_sessions[sessionId] = session;
        nlohmann::json accounts = nlohmann::json::array();
        // A granted uid without a matching addAccount is left out of the reply but stays in the
        // session's accountUids.
        for (const auto& uid : m_grantedUids) {
            if (auto account = m_accounts.find(uid); account != m_accounts.end())
                accounts.push_back(account->second.record);
        }
        nlohmann::json reply = { { "session_id", sessionId }, { "accounts", accounts } };
        if (m_grantedValidUntil)
            reply["access"] = { { "valid_until", *m_grantedValidUntil } };
        return { 200, json(reply) };
    }
    if (s.size() == 2 && s[0] == "sessions") {
        auto it = m_sessions.find(s[1]);
        // A closed session answers just like one that never existed, so a second DELETE gets 404.
        if (it == m_sessions.end() || it->second.closed)
            return { 404, json({ { "error", "SESSION_DOES_NOT_EXIST" } }) };
        if (request.method == "GET") {
            nlohmann::json reply = { { "status", it->second.status } };
            if (it->second.validUntil)
                reply["access"] = { { "valid_until", *it->second.validUntil } };
            return { 200, json(reply) };
        }
        if (request.method == "DELETE") {
            // The session is marked and not erased, so that sessionClosed can still report it.
            it->second.closed = true;
            return { 204, "" };
        }
    }
    if (request.method == "GET" && s.size() == 3 && s[0] == "accounts") {
        // The lookup goes by uid alone; neither the grant nor the state of a session plays a part.
        auto account = m_accounts.find(s[1]);
        if (account == m_accounts.end())
            return { 404, json({ { "error", "ACCOUNT_DOES_NOT_EXIST" } }) };
        if (s[2] == "balances")
            return { 200, json({ { "balances", account->second.balances } }) };
        if (s[2] == "transactions") {
            // Both dates must be present, but their values do not filter the transactions.
            if (!param("date_from") || !param("date_to"))
                return { 400, json({ { "error", "WRONG_QUERY" } }) };
            std::size_t page = 0;
            if (auto key = param("continuation_key")) {
                // Keys carry characters that only survive proper query encoding.
                const std::string prefix = "page/";
                if (key->rfind(prefix, 0) != 0 || key->find(" &=+ü") == std::string::npos)
                    return { 400, json({ { "error", "WRONG_CONTINUATION_KEY" } }) };
                // stoul stops at the first character that is not a digit, so "page/1 &=+ü" gives
                // page 1.
                page = static_cast<std::size_t>(std::stoul(key->substr(prefix.size())));
            }
            const auto& pages = account->second.transactionPages;
            // A page past the end gives an empty list, which is what endlessPaging serves once the
            // real pages run out.
            nlohmann::json transactions = page < pages.size() ? pages[page] : nlohmann::json::array();
            nlohmann::json reply = { { "transactions", transactions } };
            // With three pages, page 0 points to "page/1" and page 2 carries no key, which ends
            // the paging unless endlessPaging is set.
            if (account->second.endlessPaging || page + 1 < pages.size())
                reply["continuation_key"] = "page/" + std::to_string(page + 1) + " &=+ü";
            return { 200, json(reply) };
        }
    }
    // Also reached by a known path with a method it does not handle, such as POST on an open
    // session.
    return notFound();
}

}

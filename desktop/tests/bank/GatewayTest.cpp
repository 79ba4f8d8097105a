// The local bank gateway over real HTTP on 127.0.0.1, against the fake provider.
#include "gateway/Gateway.h"
#include "platform/SecretProtectorFake.h"
#include "platform/fake/FakePlatform.h"

#include "FakeProvider.h"
#include "TempFolder.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <thread>

using vn::Json;
using vn::bank::test::TempFolder;
using vn::gateway::BankGateway;
using vn::testing::FakeProvider;
namespace fs = std::filesystem;

namespace {

constexpr const char* appId = "gateway-app-0001";
// This is 43 characters long. The tests derive near misses from it, so its last character must not
// be the "Z" that one of them puts there.
const std::string code = "c0de-c0de-c0de-c0de-c0de-c0de-c0de-c0de-xyz";

const vn::testing::TestKeyPair& keys()
{
    // Generated once and then shared, because making an RSA key is slow and the provider and the
    // gateway need the two halves of the same pair.
    static const vn::testing::TestKeyPair pair = vn::testing::makeRsaKeyPair();
    return pair;
}

struct Answer {
    // Stays 0 when no response arrived, so a failed transfer shows up as a wrong status in the
    // test.
    long status = 0;
    // Looking up a missing name with [] gives an empty string and adds it, so tests for an absent
    // header use count instead.
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    // Parsing without exceptions turns a body that is not JSON into a discarded value, which does
    // not compare equal to any expected object.
    Json json() const { return Json::parse(body, nullptr, false); }
};

// libcurl may deliver a body in several pieces, so each one is appended. Returning any other
// number than the size received would make libcurl abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

std::size_t header(char* data, std::size_t size, std::size_t count, void* target)
{
    // libcurl calls this for each header line, and the data has no terminating zero, hence the
    // explicit length. The status line "HTTP/1.1 200 OK" and the closing blank line contain no
    // colon and are skipped.
    std::string line(data, size * count);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (auto& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        // "Vary: Origin\r\n" is stored as "vary" with the value "Origin". For a header without a
        // value the last search finds nothing, and adding 1 to that result wraps to 0, so
        // everything is erased.
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of("\r\n") + 1);
        (*static_cast<std::map<std::string, std::string>*>(target))[name] = value;
    }
    return size * count;
}

// Each call uses a fresh handle, so no connection or header carries over from one request to the
// next. It blocks until the answer is complete.
Answer http(const std::string& method, const std::string& url, std::vector<std::string> headers = {}, const std::string& body = "")
{
    Answer answer;
    CURL* curl = curl_easy_init();
    curl_slist* list = nullptr;
    for (const auto& h : headers)
        list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Replaces only the method word, so the same path serves GET, POST, DELETE and OPTIONS.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    // libcurl keeps the pointer without copying the text, so the body must live until the transfer
    // is done. It also adds a form content type by default, which authed overrides with JSON.
    if (!body.empty())
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // The result is not looked at here; a failure reaches the caller as status 0 with whatever
    // body had arrived.
    curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    // The handle refers to this list during the transfer, so it can be freed only now.
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return answer;
}

using std::chrono::steady_clock;

// A plain TCP client on 127.0.0.1 that sends what it is told to.
class RawClient {
public:
    explicit RawClient(int port)
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }
    ~RawClient() { ::close(m_fd); }
    // A copy would close the same descriptor a second time, possibly after it had been given to
    // another connection.
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // The gateway may have closed the connection already, and without MSG_NOSIGNAL writing to it
    // would end the whole test process with SIGPIPE. Errors are ignored because untilClosed
    // notices the close.
    void send(const std::string& text) { ::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL); }

    // Everything received until the gateway closed the connection; nothing when it is still open
    // at `deadline`.
    std::optional<std::string> untilClosed(steady_clock::time_point deadline)
    {
        std::string received;
        for (;;) {
            // Worked out again in each round, so the deadline limits the whole wait. A peer that
            // sends one byte at a time cannot extend it.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now()).count();
            pollfd entry { m_fd, POLLIN, 0 };
            if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0)
                return std::nullopt;
            char chunk[4096];
            ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            // Zero is an orderly close and a negative result a reset; both count as closed. An
            // empty string thus means closed without an answer, which differs from the empty
            // optional for a connection that is still open.
            if (n <= 0)
                return received;
            received.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    int m_fd;
};

class GatewayTest : public ::testing::Test {
protected:
    // Sets up provider and gateway but stores no bank configuration, so that a test can look at
    // the unconfigured state first. The provider gets the public key, the gateway a file with the
    // private one.
    GatewayTest()
        : provider(FakeProvider::Expectations { appId, keys().publicPem })
    {
        settings.apiBase = provider.baseUrl();
        settings.extraCaFile = provider.caFile();
        settings.timeout = std::chrono::milliseconds(3000);
        fs::path pem = data.path() / "app.pem";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anything reads it.
        std::ofstream(pem) << keys().privatePkcs8;
        dialogs = std::make_unique<vn::gateway::PresetFileDialogs>(pem);
        vn::bank::VaultPaths paths { data.path(), data.path() / "bank-vault", {} };
        vn::gateway::GatewayOptions options { code, vn::gateway::defaultOriginRules(), 0, {} };
        options.allowedOrigins.push_back({ "https://plan.example.org" });
        // Short, so that the slow clients below need not be waited for long.
        options.http.requestDeadline = std::chrono::seconds(2);
        gateway = std::make_unique<BankGateway>(options,
            vn::bank::BankEnvironment { *dialogs, opener, std::make_shared<vn::platform::FakeSecretProtector>(), settings, paths });
        EXPECT_TRUE(gateway->start());

        provider.setInstitutions(Json::parse(R"([{"name":"Sparkasse Köln&Bonn","country":"DE"},{"name":"Musterbank","country":"DE"}])"));
        // This account has values that are easy to trace: a balance of "12.34" must come out as
        // 1234 cents, and a debit of "5.00" as -500.
        FakeProvider::Account giro;
        // The hash contains a slash, a space, an umlaut, a question mark and a number sign, all of
        // which have to be percent-encoded to fit into one path segment.
        giro.record = Json::parse(R"({"uid":"uid-1","identification_hash":"giro/1 ü?#","name":"Girokonto","currency":"EUR","cash_account_type":"CACC"})");
        giro.balances = Json::parse(R"([{"balance_type":"CLBD","balance_amount":{"amount":"12.34","currency":"EUR"},"reference_date":"2026-01-01"}])");
        giro.transactionPages = { Json::parse(R"([{"status":"BOOK","transaction_amount":{"amount":"5.00"},"credit_debit_indicator":"DBIT","booking_date":"2026-01-02","entry_reference":"e1"}])") };
        provider.addAccount("uid-1", giro);
        // The far-off end date keeps the consent valid whenever the tests run.
        provider.setGrantedAccounts({ "uid-1" }, "2999-01-01T00:00:00Z");
    }

    std::string url(const std::string& path) const { return gateway->baseUrl() + path; }
    Answer get(const std::string& path, std::vector<std::string> headers = {}) { return authed("GET", path, std::move(headers)); }
    Answer authed(const std::string& method, const std::string& path, std::vector<std::string> headers = {}, const std::string& body = "")
    {
        // Both headers are added behind those of the caller, so a test can pass an Origin or Host
        // header and still be authorised.
        headers.push_back("Authorization: Bearer " + code);
        headers.push_back("Content-Type: application/json");
        return http(method, url(path), headers, body);
    }

    // Registers the gateway's own callback address, so connect can send the bank's return there.
    // Needed before any test that reaches the provider.
    void configure() { ASSERT_EQ(vn::gateway::configureGateway(gateway->commands(), appId, url("/callback")), std::nullopt); }

    // A whole consent: started, the bank's return through the gateway, polled to the end.
    std::string connect()
    {
        Answer begun = authed("POST", "/authorizations", {}, R"({"institutionId":"DE:Musterbank","consentDays":90,"openBrowser":true})");
        EXPECT_EQ(begun.status, 200) << begun.body;
        std::string authorizationId = begun.json().value("authorizationId", "");
        // The state is taken from what the provider received, not from the answer to the client.
        // The callback has to carry this value to be matched with the consent that was started.
        std::string state = provider.lastAuthRequest().value()["state"];
        // Sent without the pairing code on purpose: the bank redirects a browser here, and that
        // browser knows no code. The state in the address identifies the consent instead.
        Answer back = http("GET", url("/callback?state=" + state + "&code=" + provider.issueCode()));
        EXPECT_EQ(back.status, 200);
        EXPECT_NE(back.body.find("Bankfreigabe abgeschlossen"), std::string::npos);
        EXPECT_EQ(back.headers["content-security-policy"], "default-src 'none'; style-src 'unsafe-inline'");
        // The callback has already finished the consent, so a single poll is enough to see it
        // complete.
        Json poll = get("/authorizations/" + authorizationId).json();
        EXPECT_EQ(poll.value("status", ""), "complete") << poll.dump();
        return poll.value("connectionId", "");
    }

    // Members are destroyed in reverse order. The gateway is declared last and so goes first,
    // while the dialogs, the opener, the provider and the data folder it was built with still
    // exist.
    TempFolder data { "vn-gateway-" };
    FakeProvider provider;
    vn::bank::ProviderSettings settings;
    std::unique_ptr<vn::gateway::PresetFileDialogs> dialogs;
    vn::platform::fake::RecordingOpener opener;
    std::unique_ptr<BankGateway> gateway;
};

}

TEST_F(GatewayTest, RefusesEveryRequestWithoutThePairingCode)
{
    // The second entry has the right length and differs only in the case of its last letter, and
    // the third has the right code as a prefix, so neither a loose nor a partial comparison would
    // pass.
    const std::vector<std::pair<std::string, std::vector<std::string>>> refused = {
        { "no header", {} },
        { "another code", { "Authorization: Bearer " + code.substr(0, code.size() - 1) + "Z" } },
        { "a longer code", { "Authorization: Bearer " + code + "x" } },
        { "the code without the scheme", { "Authorization: " + code } },
        { "basic scheme", { "Authorization: Basic " + code } },
    };
    for (const auto& [label, headers] : refused) {
        // The last path names a connection that does not exist. It must give 401 like the others,
        // since a 404 would tell a caller without the code what the gateway holds.
        for (const std::string path : { "/health", "/institutions?q=x", "/connections/x" }) {
            Answer answer = http("GET", url(path), headers);
            EXPECT_EQ(answer.status, 401) << label << " " << path;
            EXPECT_EQ(answer.json()["error"], "unauthorized") << label;
        }
    }
    // None of the refused requests may cause traffic to the provider.
    EXPECT_TRUE(provider.requests().empty());
    // The right code: not set up yet, so the gateway is not ready.
    EXPECT_EQ(get("/health").json(), Json::parse(R"({"ok":false,"provider":"enablebanking","configured":false})"));
    configure();
    Answer health = get("/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.json(), Json::parse(R"({"ok":true,"provider":"enablebanking","configured":true})"));
    EXPECT_EQ(health.headers["cache-control"], "no-store");
}

TEST_F(GatewayTest, AnswersBrowsersOnlyForTheWebEditionsOrigins)
{
    // Sends no Authorization header, because browsers leave it out of a preflight. The gateway
    // therefore has to answer these requests before it asks for the code.
    auto preflight = [&](const std::string& origin, std::vector<std::string> extra = {}) {
        extra.push_back("Origin: " + origin);
        extra.push_back("Access-Control-Request-Method: GET");
        extra.push_back("Access-Control-Request-Headers: authorization, content-type");
        return http("OPTIONS", url("/health"), extra);
    };
    // Loopback origins are accepted with any port or none, and the extra origin exactly as it was
    // added in the fixture.
    for (const std::string origin : { "http://127.0.0.1:3077", "http://localhost:9999", "http://127.0.0.1", "https://plan.example.org" }) {
        Answer answer = preflight(origin);
        EXPECT_EQ(answer.status, 204) << origin;
        EXPECT_EQ(answer.headers["access-control-allow-origin"], origin);
        EXPECT_EQ(answer.headers["access-control-allow-headers"], "Authorization, Content-Type");
        EXPECT_EQ(answer.headers["vary"], "Origin");
    }
    EXPECT_EQ(preflight("https://plan.example.org", { "Access-Control-Request-Private-Network: true" }).headers["access-control-allow-private-network"], "true");
    // These catch loose matching: host names that merely begin with an allowed one, the opaque
    // origin "null", and the added origin with another port or scheme.
    for (const std::string origin : { "https://evil.example", "http://127.0.0.1.evil.example", "http://localhost.evil.example:3077", "null", "https://plan.example.org:8443", "http://plan.example.org" }) {
        Answer answer = preflight(origin);
        EXPECT_EQ(answer.status, 403) << origin;
        EXPECT_EQ(answer.headers.count("access-control-allow-origin"), 0u) << origin;
        // Not even with the right code.
        Answer call = get("/health", { "Origin: " + origin });
        EXPECT_EQ(call.status, 403) << origin;
        EXPECT_EQ(call.headers.count("access-control-allow-origin"), 0u);
    }
    EXPECT_EQ(get("/health", { "Origin: http://127.0.0.1:3077" }).headers["access-control-allow-origin"], "http://127.0.0.1:3077");
    // A foreign host name in front of the loopback address.
    EXPECT_EQ(get("/health", { "Host: rebind.example:" + std::to_string(gateway->port()) }).status, 421);
}

TEST_F(GatewayTest, RoutesReachTheBankCommands)
{
    configure();
    // The query decodes to "Köln&Bonn". The %26 must be decoded only after the query has been
    // split at "&", or the search text would end at "Köln".
    Answer institutions = get("/institutions?q=" + std::string("K%C3%B6ln%26Bonn"));
    ASSERT_EQ(institutions.status, 200) << institutions.body;
    ASSERT_EQ(institutions.json().size(), 1u);
    // The id is the country, a colon and the name, the form in which /authorizations expects it.
    EXPECT_EQ(institutions.json()[0]["id"], "DE:Sparkasse Köln&Bonn");

    std::string connection = connect();
    ASSERT_EQ(connection.size(), 32u);
    EXPECT_EQ(opener.opened().size(), 1u); // openBrowser was asked for
    // An unknown authorization is answered as failed, so a client that polls for it stops.
    EXPECT_EQ(get("/authorizations/" + std::string("gone")).json(), Json::parse(R"({"status":"failed"})"));

    Json accounts = get("/connections/" + connection + "/accounts").json();
    ASSERT_EQ(accounts.size(), 1u);
    // The account is known to clients by its identification hash and not by the provider's
    // "uid-1".
    EXPECT_EQ(accounts[0]["providerAccountId"], "giro/1 ü?#");
    // Ids are percent-encoded path segments; a "/" inside one stays part of the id.
    const std::string account = "giro%2F1%20%C3%BC%3F%23";
    Json balances = get("/connections/" + connection + "/accounts/" + account + "/balances").json();
    ASSERT_TRUE(balances.is_array()) << balances.dump();
    // "12.34" is reported as whole cents, 1234, which avoids rounding.
    EXPECT_EQ(balances[0]["amountCents"], 1234);
    Json page = get("/connections/" + connection + "/accounts/" + account + "/transactions?from=2025-12-01&to=2026-01-31").json();
    EXPECT_EQ(page["complete"], true);
    // The provider sends the amount without a sign; "DBIT" makes 5.00 a negative 500.
    EXPECT_EQ(page["transactions"][0]["amountCents"], -500);
    EXPECT_EQ(get("/connections/" + connection).json()["status"], "connected");
    EXPECT_EQ(authed("DELETE", "/connections/" + connection).status, 200);
    // Deleting also removes the stored connection, so asking again gives the same answer as for an
    // id that never existed.
    EXPECT_EQ(get("/connections/" + connection).json(), Json::parse(R"({"error":"not-found"})"));

    // Without openBrowser nothing is opened.
    EXPECT_EQ(authed("POST", "/authorizations", {}, R"({"institutionId":"DE:Musterbank","consentDays":30})").status, 200);
    // The count stays at 1 from the consent above, which had asked for the browser.
    EXPECT_EQ(opener.opened().size(), 1u);
}

TEST_F(GatewayTest, BadInputAndProviderErrorsAreMapped)
{
    configure();
    struct Case {
        std::string label, method, path, body;
        long status;
        std::string error;
    };
    // The reversed range is refused with 400 although connection "x" does not exist, so the range
    // has to be checked before the lookup, which would give 404. An institution id without a colon
    // is valid JSON of the right type; it passes the request check and fails later, hence 500.
    const std::vector<Case> cases = {
        { "JSON that is not JSON", "POST", "/authorizations", "{institutionId:", 400, "Ungültige Anfrage." },
        { "a list instead of an object", "POST", "/authorizations", "[1]", 400, "Ungültige Anfrage." },
        { "consent days as text", "POST", "/authorizations", R"({"institutionId":"DE:Musterbank","consentDays":"90"})", 400, "Ungültige Anfrage." },
        { "an institution id without colon", "POST", "/authorizations", R"({"institutionId":"Musterbank","consentDays":90})", 500, "Ungültige Instituts-ID." },
        { "a broken callback address", "POST", "/authorizations/callback-url", R"({"callbackUrl":"nonsense"})", 400, "Ungültige URL." },
        { "a reversed range", "GET", "/connections/x/accounts/y/transactions?from=2026-02-01&to=2026-01-01", "", 400, "range" },
        { "an unknown connection", "GET", "/connections/x/accounts", "", 404, "not-found" },
        { "broken percent-encoding", "GET", "/connections/%zz", "", 400, "Ungültige Anfrage." },
        { "an unknown route", "GET", "/vault", "", 404, "not-found" },
        { "a method the route does not take", "DELETE", "/health", "", 404, "not-found" },
    };
    for (const auto& c : cases) {
        Answer answer = authed(c.method, c.path, {}, c.body);
        EXPECT_EQ(answer.status, c.status) << c.label << ": " << answer.body;
        EXPECT_EQ(answer.json()["error"], c.error) << c.label;
    }

    // Each row gives the provider's status and body, then the gateway's. An expired session
    // becomes 409, because a 401 from the gateway already means a wrong pairing code.
    const std::vector<std::tuple<int, std::string, long, std::string>> failures = {
        { 429, R"({"error":"TOO_MANY"})", 429, "rate-limited" },
        { 500, R"({"error":"BOOM"})", 502, "unavailable" },
        { 401, R"({"error":"EXPIRED_SESSION"})", 409, "expired" },
    };
    for (const auto& [providerStatus, providerBody, status, error] : failures) {
        // Scripts a failure for the next matching request only, so each round starts with a
        // provider that works.
        provider.failNext({ "GET", "/aspsps", providerStatus, providerBody });
        Answer answer = get("/institutions?q=");
        EXPECT_EQ(answer.status, status) << providerBody;
        EXPECT_EQ(answer.json()["error"], error) << providerBody;
    }
    // The bank's return with a state nobody started: the failure page.
    Answer stray = http("GET", url("/callback?state=unknown&code=x"));
    // The status is 200 even for a failure, since this page is shown to a person in a browser;
    // only its text tells the outcome.
    EXPECT_EQ(stray.status, 200);
    EXPECT_NE(stray.body.find("Freigabe nicht abgeschlossen"), std::string::npos);
}

TEST_F(GatewayTest, ProviderFailingHalfWayThroughThePagesGivesNoBookings)
{
    FakeProvider::Account giro;
    giro.record = Json::parse(R"({"uid":"uid-1","identification_hash":"giro/1 ü?#","name":"Girokonto","currency":"EUR","cash_account_type":"CACC"})");
    // Builds a page with one booking whose reference is the given text, so the number of bookings
    // equals the number of pages read.
    auto page = [](const std::string& ref) {
        return Json::parse(R"([{"status":"BOOK","transaction_amount":{"amount":"1.00"},"credit_debit_indicator":"DBIT","booking_date":"2026-01-02","entry_reference":")" + ref + R"("}])");
    };
    giro.transactionPages = { page("p1"), page("p2"), page("p3") };
    // Uses the uid of the fixture's account, so the consent granted there now leads to these three
    // pages.
    provider.addAccount("uid-1", giro);
    configure();
    std::string connection = connect();
    const std::string path = "/connections/" + connection + "/accounts/giro%2F1%20%C3%BC%3F%23/transactions?from=2026-01-01&to=2026-01-31";

    FakeProvider::ScriptedFailure failure { "GET", "/accounts/uid-1/transactions", 500, R"({"error":"BOOM"})" };
    failure.after = 1; // the first page arrives, the second fails
    provider.failNext(failure);
    Answer failed = get(path);
    // The booking from the first page must not be passed on, since a client could take the short
    // list for the complete one.
    EXPECT_EQ(failed.status, 502);
    EXPECT_EQ(failed.json(), Json::parse(R"({"error":"unavailable"})"));

    // The scripted failure is used up, so the same request now reads all three pages and returns
    // one booking from each.
    Json whole = get(path).json();
    EXPECT_EQ(whole["complete"], true);
    EXPECT_EQ(whole["transactions"].size(), 3u);
}

TEST_F(GatewayTest, SlowClientsAreDroppedWithoutHoldingUpOthers)
{
    configure();
    const std::string port = std::to_string(gateway->port());
    const std::string requestLine = "GET /health HTTP/1.1\r\n";
    const std::string host = "Host: 127.0.0.1:" + port + "\r\n";
    // 100 clients that never finish: silent, after the request line, after a partial header.
    std::vector<std::unique_ptr<RawClient>> slow;
    // The remainder picks the kind of client: 0 sends nothing (34 clients), 1 only the request
    // line (33), and 2 stops in the middle of a header (33).
    for (int i = 0; i < 100; ++i) {
        slow.push_back(std::make_unique<RawClient>(gateway->port()));
        if (i % 3 == 1)
            slow.back()->send(requestLine);
        if (i % 3 == 2)
            slow.back()->send(requestLine + host + "Authorization: Bea");
    }
    // Taken once the last client is connected, so the limit checked at the end leaves every one of
    // them at least the full time.
    auto held = steady_clock::now();

    // Meanwhile others are answered, also one whose head and body arrive in pieces.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(get("/health").status, 200);
    const std::string body = R"({"institutionId":"DE:Musterbank","consentDays":90})";
    // Content-Length has to match the body exactly; a larger number would leave the gateway
    // waiting for bytes that never come.
    const std::string request = "POST /authorizations HTTP/1.1\r\n" + host + "Authorization: Bearer " + code
        + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    RawClient pieces(gateway->port());
    // A piece of 40 bytes every 20 ms ends inside header lines and inside the body, yet the whole
    // request is through well before the 2-second deadline.
    for (std::size_t at = 0; at < request.size(); at += 40) {
        pieces.send(request.substr(at, 40));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Waiting for the close works as the end of the answer because the gateway closes the
    // connection after it.
    auto answer = pieces.untilClosed(steady_clock::now() + std::chrono::seconds(10));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << *answer;
    EXPECT_NE(answer->find("\"authorizationId\""), std::string::npos) << *answer;
    // No idle connection is kept after an answer.
    EXPECT_NE(answer->find("Connection: close\r\n"), std::string::npos);

    // A client that keeps sending a header line is dropped all the same.
    RawClient trickle(gateway->port());
    trickle.send(requestLine + host);
    std::optional<std::string> trickled;
    // Each round sends one complete header line and then waits up to 500 ms, so the client is
    // never quiet for 2 seconds. Twelve rounds last about 6 seconds; being dropped within them
    // shows that the deadline covers the whole request and not the pause between pieces.
    for (int i = 0; i < 12 && !trickled; ++i) {
        trickle.send("X-Slow-" + std::to_string(i) + ": 1\r\n");
        trickled = trickle.untilClosed(steady_clock::now() + std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(trickled);
    EXPECT_EQ(*trickled, "");

    // The held clients are closed unanswered soon after the request deadline.
    for (auto& client : slow) {
        // All clients share one limit, 6 seconds after they were connected, against a request
        // deadline of 2 seconds. An empty string is required: closed, and without any answer.
        auto left = client->untilClosed(held + std::chrono::seconds(6));
        ASSERT_TRUE(left);
        EXPECT_EQ(*left, "");
    }
    // The gateway must still serve normal requests after dropping all of these.
    EXPECT_EQ(get("/health").status, 200);
}

TEST(GatewayPairing, CodeIsMadeOnceAndKeptPrivate)
{
    TempFolder data("vn-gateway-code-");
    fs::path file = data.path() / "gateway" / "pairing-code";
    std::string error;
    auto made = vn::gateway::loadOrCreatePairingCode(file, false, error);
    ASSERT_TRUE(made) << error;
    EXPECT_TRUE(made->created);
    EXPECT_GE(made->code.size(), 32u);
    struct stat info {};
    ::stat(file.c_str(), &info);
    // Both the file and its folder must be closed to other users, since whoever reads the code can
    // use the gateway.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ::stat(file.parent_path().c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    auto again = vn::gateway::loadOrCreatePairingCode(file, false, error);
    EXPECT_EQ(again->code, made->code);
    EXPECT_FALSE(again->created);
    // The flag forces a new code even though a valid one is stored, which makes the old one
    // useless.
    auto renewed = vn::gateway::loadOrCreatePairingCode(file, true, error);
    EXPECT_NE(renewed->code, made->code);
    // A stored code this program cannot have made is replaced.
    std::ofstream(file) << "short\n";
    EXPECT_TRUE(vn::gateway::loadOrCreatePairingCode(file, false, error)->created);

    EXPECT_TRUE(vn::gateway::codeMatches(made->code, made->code));
    EXPECT_FALSE(vn::gateway::codeMatches(made->code.substr(1), made->code));
    // Two empty codes are equal but must not match; otherwise a gateway without a code would
    // accept a request without one.
    EXPECT_FALSE(vn::gateway::codeMatches("", ""));
}

TEST(GatewayDates, TodayInBerlin)
{
    using namespace std::chrono;
    // Builds the moment in UTC, so the cases do not depend on the time zone of the machine.
    auto at = [](int y, unsigned m, unsigned d, int h, int min) {
        return sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(min);
    };
    // Berlin is one hour ahead of UTC in winter and two in summer, so the date changes at 23:00 or
    // 22:00 UTC. On 24 October summer time still applies, and 22:00 is already the 25th. The
    // clocks go back that night, so on the 25th 22:59 UTC is 23:59 in Berlin and the date stays.
    const std::vector<std::pair<system_clock::time_point, std::string>> cases = {
        { at(2026, 1, 10, 22, 59), "2026-01-10" },
        { at(2026, 1, 10, 23, 0), "2026-01-11" },
        { at(2026, 3, 29, 0, 59), "2026-03-29" },
        { at(2026, 6, 30, 21, 59), "2026-06-30" },
        { at(2026, 6, 30, 22, 0), "2026-07-01" },
        { at(2026, 10, 24, 22, 0), "2026-10-25" },
        { at(2026, 10, 25, 22, 59), "2026-10-25" },
        { at(2026, 12, 31, 23, 30), "2027-01-01" },
    };
    for (const auto& [moment, date] : cases)
        EXPECT_EQ(vn::gateway::berlinDate(moment), date);
}

TEST(GatewayOrigins, Rules)
{
    // Scheme and host are compared without regard to case, and both http and https are allowed for
    // the loopback names.
    auto rules = vn::gateway::defaultOriginRules();
    EXPECT_TRUE(vn::gateway::isAllowedOrigin(rules, "HTTP://LOCALHOST:3000"));
    EXPECT_TRUE(vn::gateway::isAllowedOrigin(rules, "https://127.0.0.1:8443"));
    // Only the listed loopback names count, not the rest of the 127 network or the IPv6 form. A
    // path or a user name makes the text something other than an origin, so it is refused although
    // the host is right.
    for (const std::string origin : { "http://127.0.0.2", "http://[::1]:3000", "http://localhost:3000/path", "file://", "http://user@localhost", "ftp://localhost" })
        EXPECT_FALSE(vn::gateway::isAllowedOrigin(rules, origin)) << origin;
}

/*
 * Drives the bank commands from outside: it invokes them by name through a dispatcher and checks
 * their replies, the requests that reach a fake provider on this machine, and the vault file on
 * disk. The fixture wires fake dialogs, a fake opener, a fake secret protector and a temporary
 * folder into the command registration. A usual test first stages and saves a key, then begins a
 * consent, returns the provider's state and code through the loopback listener or a pasted
 * address, and polls for the connection. Steps depend on that order, because staged key, pending
 * consents and vault are shared by the calls of one test. Later tests check certificate trust and
 * environment variables without the fixture.
 */
#include "bank/BankCommands.h"
#include "bank/Crypto.h"
#include "bank/ProviderClient.h"
#include "bank/Text.h"
#include "bank/Vault.h"
#include "commands/Dispatcher.h"
#include "platform/SecretProtectorFake.h"
#include "platform/fake/FakePlatform.h"

#include "FakeProvider.h"
#include "TempFolder.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <future>
#include <thread>

using namespace vn::bank;
using vn::Json;
using vn::testing::FakeProvider;
namespace fs = std::filesystem;
using vn::bank::test::TempFolder;

namespace {

// Used on both sides: the fake provider expects this id, and configure() saves it for the
// commands. The two must match for requests to be accepted.
constexpr const char* appId = "test-app-id-0001";

// RSA key generation is slow, so one pair is made on first use and shared by the whole process.
// The provider gets the public half, the commands the private half.
const vn::testing::TestKeyPair& testKeys()
{
    static const vn::testing::TestKeyPair keys = vn::testing::makeRsaKeyPair();
    return keys;
}

// Binds to port 0, which lets the kernel pick an unused port, then asks which one it was. The
// socket is closed before returning so that the listener under test can bind the same port.
std::uint16_t freePort()
{
    // The port stays 0 in the zero-initialised address below; that is what requests an automatic
    // choice.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // getsockname reads this as the buffer size and overwrites it with the real length, so it must
    // be set beforehand.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The kernel reports the port in network byte order.
    return ntohs(address.sin_port);
}

// One HTTP reply as a client sees it. A status of 0 means that no reply arrived.
struct HttpAnswer {
    long status = 0;
    std::string headers;
    std::string body;
};

// Write callback for libcurl, used for body and headers alike; target is the std::string to
// extend. Returning anything but the full byte count would make libcurl abort the transfer.
std::size_t append(char* data, std::size_t size, std::size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// A browser's GET on the loopback listener; retried while the listener is still starting.
HttpAnswer browserGet(const std::string& url)
{
    // A refused connection fails at once, so 100 attempts with 20 ms pauses give the listener
    // about two seconds to come up.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A fresh answer for each attempt keeps bytes of a broken transfer out of the next one.
        HttpAnswer answer;
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, append);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.headers);
        // Limits one attempt, not the whole loop.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
        CURLcode result = curl_easy_perform(curl);
        // The status belongs to the handle and has to be read before the cleanup destroys it.
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
        curl_easy_cleanup(curl);
        // CURLE_OK says that the transfer worked, whatever the HTTP status. A 404 therefore comes
        // back as an answer and is not retried.
        if (result == CURLE_OK)
            return answer;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // No attempt got through: status 0 and empty texts, which fail the caller's expectations.
    return {};
}

// A connection to the loopback listener, retried while it is still starting; -1 when none.
int connectTo(std::uint16_t port, int attempts = 100)
{
    // With attempts = 1 this becomes a plain check whether anybody listens at this moment. On
    // success the caller owns the descriptor and has to close it.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // A socket whose connect failed is in an unspecified state under POSIX, so each attempt
        // opens a new one.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        ::close(fd);
        // Also runs after the last attempt, so a single failed check costs 20 ms as well.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// Everything the peer sends until it closes (or 20 s pass).
std::string readUntilClosed(int fd)
{
    // The limit applies to each recv on its own; a peer that keeps sending can take longer in
    // total.
    timeval wait { 20, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string received;
    char buffer[4096];
    while (true) {
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        // 0 is an orderly close, a negative value an error or the time-out. Both end the loop with
        // what has arrived so far, so an empty result alone does not tell a close from a time-out.
        if (got <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(got));
    }
    return received;
}

// Sends raw request bytes to the listener and returns its raw answer.
std::string rawExchange(std::uint16_t port, std::string_view request)
{
    int fd = connectTo(port);
    // This text cannot equal an HTTP answer, so a failed comparison shows that nobody was
    // listening.
    if (fd < 0)
        return "<no listener>";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    // Reading up to the close gets the complete answer without parsing Content-Length. The send
    // before it uses MSG_NOSIGNAL, because writing to a peer that has already closed would
    // otherwise end the test process with SIGPIPE.
    std::string answer = readUntilClosed(fd);
    ::close(fd);
    return answer;
}

// Local address of the TCP socket listening on `port`, as /proc/net/tcp writes it.
std::string listeningAddress(std::uint16_t port)
{
    // This table holds IPv4 sockets; IPv6 ones are listed elsewhere, so a listener bound to IPv6
    // alone would give the empty result.
    std::ifstream in("/proc/net/tcp");
    std::string line;
    // A colon, four hex digits and the terminator need 6 bytes. Port 4341 becomes ":10F5", in
    // upper case as the kernel prints it.
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    // The heading row passes through the same parsing and drops out because its state column is
    // not "0A".
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // "0A" is the listening state. Without this test, a connection accepted on the same local
        // port could be found instead of the listener.
        if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == wanted)
            return local.substr(0, local.size() - 5);
    }
    // Nobody listens on the port over IPv4.
    return "";
}

// A missing file reads as an empty string, not as an error. Binary mode matters for the sealed
// vault, whose bytes are compared exactly.
std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole content. The stream closes on return, so the next command already sees the
// new bytes.
void writeBytes(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Common ground of the command tests. GoogleTest builds a new object for each test, so vault,
// provider, consents and dialogs start empty every time.
class BankCommandsTest : public ::testing::Test {
protected:
    BankCommandsTest()
        : provider(FakeProvider::Expectations { appId, testKeys().publicPem })
    {
        // Settings and paths must be complete before the registration below, because the
        // environment passed to it is built from them.
        settings.apiBase = provider.baseUrl();
        // The provider's certificate is not signed by an authority the system knows; without this
        // file requests to it are refused, as UntrustedCertificateIsRefused shows.
        settings.extraCaFile = provider.caFile();
        // Short enough that a test with a stalled provider ends soon.
        settings.timeout = std::chrono::milliseconds(3000);
        paths = vaultPathsUnder(data.path(), "app.vellanorda.finance");
        registerBankCommands(dispatcher, runtime, BankEnvironment { platform.fileDialogs, platform.opener, protector, settings, paths });
        // Two full entries, one without country and validity, and two without a usable name. The
        // listing test expects the last two to vanish and the third to be filled with defaults.
        // The validity is in seconds: 15552000 / 86400 = 180 days.
        provider.setInstitutions(Json::parse(R"([
            {"name":"Sparkasse Köln","country":"DE","bic":"COLSDE33","sandbox":false,"maximum_consent_validity":15552000},
            {"name":"Testbank: Mock","country":"DE","sandbox":true,"maximum_consent_validity":86400},
            {"name":"Ohne Angaben"},
            {"name":"","country":"DE"},
            {"country":"DE"}
        ])"));
        FakeProvider::Account giro;
        // The slash, the space and the umlaut in the uid have to be percent-encoded in request
        // paths. The identification hash differs from the uid, so tests can tell which of the two
        // a reply carries.
        giro.record = Json::parse(R"({"uid":"acc/1 ü","identification_hash":"hash-giro","name":"Girokonto","account_id":{"iban":"DE89370400440532013000"},"currency":"EUR","cash_account_type":"CACC"})");
        provider.addAccount("acc/1 ü", giro);
        FakeProvider::Account savings;
        // The sparse counterpart: no hash, name, IBAN or currency, and a product text of 130
        // characters that has to be shortened.
        savings.record = Json::parse(R"({"uid":"acc-2","product":")" + std::string(130, 'x') + R"(","cash_account_type":"SVGS"})");
        provider.addAccount("acc-2", savings);
        // The far-off end date keeps the consent valid whenever the tests run.
        provider.setGrantedAccounts({ "acc/1 ü", "acc-2" }, "2999-01-01T00:00:00Z");
    }

    // Registers the commands again with changed settings (same runtime and vault).
    void useSettings(const ProviderSettings& changed)
    {
        // Tests call this before begin(), so that the consent they start already runs with the
        // changed settings.
        settings = changed;
        registerBankCommands(dispatcher, runtime, BankEnvironment { platform.fileDialogs, platform.opener, protector, settings, paths });
    }

    // Blocks until the command has replied. Without arguments an empty object is sent, since a
    // command refuses any other kind of JSON, as the array cases below show.
    vn::Reply call(const std::string& name, Json args = Json::object()) { return dispatcher.invokeAndWaitParsed(name, args); }

    // Uses EXPECT because GoogleTest's ASSERT macros work only in functions returning void. After
    // an unexpected failure the test goes on with the error value.
    Json ok(const std::string& name, Json args = Json::object())
    {
        auto reply = call(name, std::move(args));
        EXPECT_TRUE(reply.ok) << name << ": " << reply.value.dump();
        return reply.value;
    }

    // The reverse of ok(): success is the failure here. An error that is not a string is returned
    // as JSON text, so a comparison still shows what came.
    std::string error(const std::string& name, Json args = Json::object())
    {
        auto reply = call(name, std::move(args));
        EXPECT_FALSE(reply.ok) << name << " succeeded: " << reply.value.dump();
        return reply.value.is_string() ? reply.value.get<std::string>() : reply.value.dump();
    }

    // Writes any text, not just keys; a second call with the same name replaces the file. The
    // folder disappears with the fixture.
    fs::path writePem(const std::string& name, const std::string& text)
    {
        fs::path path = data.path() / name;
        writeBytes(path, text);
        return path;
    }

    // Brings the commands to the configured state: the key file is picked, which stages it, and
    // then saved together with the id. It leaves one entry in the dialog's list of openings, which
    // later counts have to include.
    void configure(const std::string& redirectUrl = "https://localhost:4341/callback")
    {
        // The answer must be queued before the command runs; with an empty queue the fake dialog
        // counts as cancelled.
        platform.fileDialogs.pushAnswer(vn::platform::DialogResult::chosen(writePem("app.pem", testKeys().privatePkcs8)));
        ASSERT_EQ(ok("eb_pick_pem"), Json("app.pem"));
        ok("eb_save_config", { { "appId", appId }, { "redirectUrl", redirectUrl } });
    }

    // Starts a consent and hands back its id and the state sent to the provider.
    std::pair<std::string, std::string> begin(std::uint32_t days = 90)
    {
        // The id is the country, a colon and the name. This name has a colon of its own, so the id
        // has to be split at the first one.
        Json result = ok("eb_begin_auth", { { "institutionId", "DE:Testbank: Mock" }, { "consentDays", days } });
        // The state travels only in the request to the provider, so it is taken from there. It
        // stays empty if no such request was recorded.
        auto auth = provider.lastAuthRequest();
        return { result.value("authorizationId", ""), auth ? (*auth)["state"].get<std::string>() : "" };
    }

    // Joins the parts without encoding, so code and state have to be URL-safe. Nothing needs to
    // listen on port 4341, because the address is handed to a command as text.
    std::string callbackUrl(const std::string& state, const std::string& code)
    {
        return "https://localhost:4341/callback?code=" + code + "&state=" + state;
    }

    // A whole consent through the pasted address; the connection id.
    std::string connect()
    {
        // Polling hands out the finished result once, and this helper uses that up; callers go on
        // with the connection id.
        auto [authorizationId, state] = begin();
        ok("eb_complete_callback_url", { { "callbackUrl", callbackUrl(state, provider.issueCode()) } });
        Json poll = ok("eb_poll_auth", { { "authorizationId", authorizationId } });
        EXPECT_EQ(poll.value("status", ""), "complete");
        return poll.value("connectionId", "");
    }

    // Opens the vault a second time from the same files, so tests see what was really written and
    // not what the commands hold in memory. The protector must be the one that sealed it.
    VaultData storedVault()
    {
        BankVault vault(paths, *protector);
        auto loaded = vault.load();
        EXPECT_TRUE(loaded.ok());
        return loaded.ok() ? loaded.value() : VaultData {};
    }

    // Members are destroyed in reverse order, so the folder goes last, after everything that may
    // still use files in it.
    TempFolder data { "vn-bank-commands-" };
    FakeProvider provider;
    ProviderSettings settings;
    VaultPaths paths;
    vn::platform::fake::FakePlatform platform;
    // Shared between the commands and the vaults that tests open themselves, so each side can
    // unseal what the other wrote.
    std::shared_ptr<vn::platform::FakeSecretProtector> protector = std::make_shared<vn::platform::FakeSecretProtector>();
    // Holds the staged key file and the pending consents. It is kept apart from the dispatcher so
    // that useSettings() can register again without losing them.
    std::shared_ptr<BankRuntime> runtime = std::make_shared<BankRuntime>();
    vn::Dispatcher dispatcher; // last: its workers stop before the rest goes
};

}

// Arguments have to be checked before a command does any work. Each row has a single fault, so the
// expected message does not depend on the order in which arguments are checked.
TEST_F(BankCommandsTest, ArgumentErrorsNameTheArgumentAndTheCommand)
{
    struct Case {
        const char* command;
        Json args;
        std::string message;
    };
    auto missing = [](const char* key, const char* command) {
        return std::string("Ungültiges Argument '") + key + "' für Befehl '" + command + "': fehlt.";
    };
    // Shared by three rows: a negative number, a quoted number and 4294967296, which is one more
    // than the largest unsigned 32-bit value. A fraction such as 1.5 has a message of its own.
    const std::string notANumber = "Ungültiges Argument 'consentDays' für Befehl 'eb_begin_auth': erwartet eine Zahl.";
    const std::vector<Case> cases = {
        // Every one of the fourteen commands answers, also those without arguments.
        { "eb_status", Json::array(), "Ungültige Argumente für Befehl 'eb_status': erwartet ein JSON-Objekt." },
        { "eb_pick_pem", Json::array(), "Ungültige Argumente für Befehl 'eb_pick_pem': erwartet ein JSON-Objekt." },
        { "eb_clear_config", Json::array(), "Ungültige Argumente für Befehl 'eb_clear_config': erwartet ein JSON-Objekt." },
        { "eb_open_portal", Json::array(), "Ungültige Argumente für Befehl 'eb_open_portal': erwartet ein JSON-Objekt." },
        { "eb_save_config", { { "appId", appId } }, missing("redirectUrl", "eb_save_config") },
        { "eb_save_config", { { "appId", 5 }, { "redirectUrl", "https://x.example" } },
            "Ungültiges Argument 'appId' für Befehl 'eb_save_config': erwartet eine Zeichenkette." },
        { "eb_list_institutions", Json::object(), missing("query", "eb_list_institutions") },
        { "eb_begin_auth", { { "consentDays", 90 } }, missing("institutionId", "eb_begin_auth") },
        { "eb_begin_auth", { { "institutionId", "DE:x" }, { "consentDays", -1 } }, notANumber },
        { "eb_begin_auth", { { "institutionId", "DE:x" }, { "consentDays", 4294967296 } }, notANumber },
        { "eb_begin_auth", { { "institutionId", "DE:x" }, { "consentDays", "90" } }, notANumber },
        { "eb_begin_auth", { { "institutionId", "DE:x" }, { "consentDays", 1.5 } },
            "Ungültiges Argument 'consentDays' für Befehl 'eb_begin_auth': erwartet eine ganze Zahl." },
        { "eb_complete_callback_url", Json::object(), missing("callbackUrl", "eb_complete_callback_url") },
        { "eb_poll_auth", { { "authorizationId", nullptr } },
            "Ungültiges Argument 'authorizationId' für Befehl 'eb_poll_auth': erwartet eine Zeichenkette." },
        { "eb_list_accounts", Json::object(), missing("connectionId", "eb_list_accounts") },
        { "eb_session_status", Json::object(), missing("connectionId", "eb_session_status") },
        { "eb_revoke_session", Json::object(), missing("connectionId", "eb_revoke_session") },
        { "eb_get_balances", { { "connectionId", "c" }, { "providerAccountId", "p" } }, missing("today", "eb_get_balances") },
        { "eb_get_transactions", { { "connectionId", "c" }, { "providerAccountId", "p" }, { "from", "2026-01-01" } },
            missing("to", "eb_get_transactions") },
    };
    // Configured on purpose: a command body that ran by mistake would get past the
    // "not-configured" refusal and show up as a request. The count is taken afterwards, so only
    // the table's own requests matter.
    configure();
    std::size_t requests = provider.requests().size();
    for (const auto& c : cases)
        EXPECT_EQ(error(c.command, c.args), c.message) << c.command << " " << c.args.dump();
    // No body ran: nothing was asked of the provider, no dialog opened, nothing was opened.
    EXPECT_EQ(provider.requests().size(), requests);
    EXPECT_EQ(platform.fileDialogs.opens().size(), 1u) << "only the pick of configure()";
    EXPECT_TRUE(platform.opener.opened().empty());
}

// Follows one configuration from empty through refused files, refused input and two saves to
// clearing. The blocks build on each other: the staged file of one is the starting point of the
// next.
TEST_F(BankCommandsTest, ConfigurationRoundTrip)
{
    // Kept for the end, where clearing must lead back to exactly this reply.
    Json fresh = ok("eb_status");
    EXPECT_EQ(fresh, Json::parse(R"({"configured":false,"appIdMasked":null,"redirectUrl":"https://localhost:4341/callback","stagedPemName":null})"));
    // The page receives the reply's keys in the record's order.
    EXPECT_EQ(fresh.dump(), R"({"configured":false,"appIdMasked":null,"redirectUrl":"https://localhost:4341/callback","stagedPemName":null})");

    // No answer is queued, so the dialog counts as cancelled. That is a null reply, not an error.
    EXPECT_EQ(ok("eb_pick_pem"), Json(nullptr)); // cancelled
    ASSERT_EQ(platform.fileDialogs.opens().size(), 1u);
    EXPECT_EQ(platform.fileDialogs.opens()[0].title, "Enable Banking Private Key (.pem) auswählen");
    EXPECT_EQ(platform.fileDialogs.opens()[0].filters[0].label, "PEM Private Key");
    EXPECT_EQ(platform.fileDialogs.opens()[0].filters[0].extensions, (std::vector<std::string> { "pem", "key" }));

    const std::string refused = "Die gewählte Datei ist kein gültiger RSA-Privatschlüssel (.pem).";
    // An EC private key and an RSA public key are proper PEM files and must still be refused, so
    // looking for a PEM heading is not enough.
    for (const std::string& text : { vn::testing::makeEcPrivateKeyPem(), testKeys().publicPem, std::string("hello"), std::string() }) {
        platform.fileDialogs.pushAnswer(vn::platform::DialogResult::chosen(writePem("bad.pem", text)));
        EXPECT_EQ(error("eb_pick_pem"), refused);
    }
    // Unreadable files: the fixed text followed by the system's message, once.
    fs::create_directories(data.path() / "folder.pem");
    // Opening a pipe for reading normally blocks until somebody writes to it. The command has to
    // notice the file type instead of hanging.
    ASSERT_EQ(::mkfifo((data.path() / "pipe.pem").c_str(), 0600), 0);
    // The last row holds a valid key followed by the byte FC, which is not valid UTF-8. It is
    // refused all the same, so the whole text has to be checked, not just the key block.
    const std::vector<std::pair<fs::path, std::string>> unreadable = {
        { data.path() / "missing.pem", "Datei konnte nicht gelesen werden: No such file or directory" },
        { data.path() / "folder.pem", "Datei konnte nicht gelesen werden: Is a directory" },
        { data.path() / "pipe.pem", "Datei konnte nicht gelesen werden: Not a regular file" },
        { writePem("latin1.pem", testKeys().privatePkcs8 + "Schl\xFCssel\n"), "Datei konnte nicht gelesen werden: Der Inhalt ist kein gültiger UTF-8-Text." },
    };
    for (const auto& [path, message] : unreadable) {
        platform.fileDialogs.pushAnswer(vn::platform::DialogResult::chosen(path));
        EXPECT_EQ(error("eb_pick_pem"), message) << path;
    }
    // None of the refused files may remain staged.
    EXPECT_EQ(ok("eb_status")["stagedPemName"], Json(nullptr));
    platform.fileDialogs.pushAnswer(vn::platform::DialogResult::notAPath());
    EXPECT_EQ(error("eb_pick_pem"), "Ungültiger Dateipfad.");
    // No staged file and no stored key.
    EXPECT_EQ(error("eb_save_config", { { "appId", appId }, { "redirectUrl", "https://localhost:4341/callback" } }),
        "Bitte wähle deine heruntergeladene .pem-Schlüsseldatei aus.");

    // Blank lines and spaces around the key are accepted, and so is the PKCS#1 form; configure()
    // covers PKCS#8.
    platform.fileDialogs.pushAnswer(vn::platform::DialogResult::chosen(writePem("mine.pem", "\n\n  " + testKeys().privatePkcs1 + "  \n")));
    EXPECT_EQ(ok("eb_pick_pem"), Json("mine.pem"));
    EXPECT_EQ(ok("eb_status")["stagedPemName"], Json("mine.pem"));

    // Refused input: the German message, the staged file kept, nothing written.
    const std::string badId = "Bitte eine gültige Enable Banking Application ID eingeben.";
    const std::string badRedirect = "Die Redirect-URL muss mit https:// beginnen (http:// nur für localhost oder 127.0.0.1).";
    // Each row has one fault. Ids: 7 characters, 121 characters, a space, a dot; an id of 8
    // characters is accepted further down. Redirects: plain http to a private address and to the
    // IPv6 loopback, another scheme, and no scheme at all.
    const std::vector<std::tuple<std::string, std::string, std::string>> refusals = {
        { "abcdefg", "https://localhost:4341/callback", badId }, { std::string(121, 'a'), "https://x.example/cb", badId },
        { "abc defgh", "https://x.example/cb", badId }, { "abcd.efgh", "https://x.example/cb", badId },
        { appId, "http://192.168.0.2/callback", badRedirect }, { appId, "http://[::1]:4341/callback", badRedirect },
        { appId, "ftp://localhost/callback", badRedirect }, { appId, "callback", badRedirect },
    };
    for (const auto& [id, redirect, message] : refusals)
        EXPECT_EQ(error("eb_save_config", { { "appId", id }, { "redirectUrl", redirect } }), message) << id << " " << redirect;
    // Nothing has been saved so far in this test, so a refused save must not even create the file.
    EXPECT_FALSE(fs::exists(paths.vaultFolder / "vault.enc"));
    EXPECT_EQ(ok("eb_status")["stagedPemName"], Json("mine.pem"));

    // Both values are trimmed before they are stored. The mask keeps the first eight and the last
    // four characters: "abcdefghijklmnop" becomes "abcdefgh…mnop". A successful save also empties
    // the staged slot.
    Json saved = ok("eb_save_config", { { "appId", "  abcdefghijklmnop  " }, { "redirectUrl", " http://127.0.0.1:4341/callback " } });
    EXPECT_EQ(saved, Json::parse(R"({"configured":true,"appIdMasked":"abcdefgh…mnop","redirectUrl":"http://127.0.0.1:4341/callback","stagedPemName":null})"));
    EXPECT_EQ(ok("eb_status"), saved);
    VaultData stored = storedVault();
    EXPECT_EQ(stored.appId, "abcdefghijklmnop");
    // Unlike the id, the key text is stored exactly as read, including the white space around it.
    EXPECT_EQ(stored.privateKeyPem, "\n\n  " + testKeys().privatePkcs1 + "  \n");

    // A second save keeps the stored key; the status never carries the key or the whole id.
    ok("eb_save_config", { { "appId", "abcdefgh" }, { "redirectUrl", "https://localhost:4341/callback" } });
    // No file is staged for the second save, so the key has to come from the vault.
    EXPECT_EQ(storedVault().privateKeyPem, stored.privateKeyPem);
    std::string status = ok("eb_status").dump();
    EXPECT_EQ(status.find("PRIVATE KEY"), std::string::npos);

    EXPECT_EQ(ok("eb_clear_config"), Json(nullptr));
    EXPECT_EQ(ok("eb_status"), fresh);
    // Clearing empties the configuration but leaves the vault file in place.
    EXPECT_TRUE(fs::exists(paths.vaultFolder / "vault.enc"));
}

TEST_F(BankCommandsTest, PortalAndBrowserOpenOnlyHttps)
{
    // Runs before configure(): the portal must open without a stored configuration.
    EXPECT_EQ(ok("eb_open_portal"), Json(nullptr));
    ASSERT_EQ(platform.opener.opened().size(), 1u);
    EXPECT_EQ(platform.opener.opened()[0], "https://enablebanking.com/cp/applications");

    configure();
    // The check is strict: an upper-case scheme and a missing second slash are refused too. The
    // command itself still succeeds; only the opening is left out. An override serves a single
    // reply, so it is set again for each address.
    for (std::string url : { "http://bank.invalid/login", "HTTPS://bank.invalid/login", "https:/", "javascript:alert(1)" }) {
        provider.overrideNextPostReply("/auth", Json { { "url", url } }.dump());
        ok("eb_begin_auth", { { "institutionId", "DE:Testbank: Mock" }, { "consentDays", 1 } });
    }
    // Still just the portal opened at the start.
    EXPECT_EQ(platform.opener.opened().size(), 1u);
    begin();
    ASSERT_EQ(platform.opener.opened().size(), 2u);
    // rfind with position 0 looks at the beginning only, which makes it a prefix test.
    EXPECT_EQ(platform.opener.opened()[1].rfind("https://bank.invalid/authorize?state=", 0), 0u);
}

TEST_F(BankCommandsTest, ListsAndFiltersInstitutions)
{
    // Refused before any request goes out, as the empty request list confirms.
    EXPECT_EQ(error("eb_list_institutions", { { "query", "" } }), "not-configured");
    EXPECT_TRUE(provider.requests().empty());
    configure();
    Json all = ok("eb_list_institutions", { { "query", "" } });
    // Five entries were set; the one with an empty name and the one without a name are left out.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], Json::parse(R"({"id":"DE:Sparkasse Köln","name":"Sparkasse Köln","group":"Sparkasse","country":"DE","bic":"COLSDE33","sandbox":false,"maxConsentDays":180,"limitations":[]})"));
    // 86400 seconds are exactly one day.
    EXPECT_EQ(all[1]["maxConsentDays"], 1);
    EXPECT_EQ(all[1]["sandbox"], true);
    EXPECT_EQ(all[1]["bic"], Json(nullptr));
    // Defaults for missing data: country DE, 90 days, no BIC, not a sandbox.
    EXPECT_EQ(all[2], Json::parse(R"({"id":"DE:Ohne Angaben","name":"Ohne Angaben","group":"Bank","country":"DE","bic":null,"sandbox":false,"maxConsentDays":90,"limitations":[]})"));
    // The search ignores surrounding spaces and letter case, also for the umlaut. Lowering ASCII
    // letters alone would not match "KÖ" with "Kö".
    Json some = ok("eb_list_institutions", { { "query", "  SPARKASSE KÖ " } });
    ASSERT_EQ(some.size(), 1u);
    EXPECT_EQ(some[0]["name"], "Sparkasse Köln");
}

// The full path of a consent: begin, the browser's return to the listener, the exchange of the
// code, the poll, and the session in the vault.
TEST_F(BankCommandsTest, WholeAuthorisationThroughTheLoopbackListener)
{
    std::uint16_t port = freePort();
    std::string redirect = "http://127.0.0.1:" + std::to_string(port) + "/callback";
    configure(redirect);
    // Asks for 365 days, more than the 180 the request may carry.
    auto [authorizationId, state] = begin(365);
    auto auth = *provider.lastAuthRequest();
    EXPECT_EQ(auth["redirect_url"], redirect);
    EXPECT_EQ(auth["psu_type"], "personal");
    EXPECT_EQ(auth["aspsp"], Json::parse(R"({"name":"Testbank: Mock","country":"DE"})"));
    EXPECT_EQ(state.size(), 43u);
    std::string consentEnd = auth["access"]["valid_until"];
    // Compares the date alone: the first ten characters come from today plus 180 days, the rest is
    // copied from the value itself. The time of day therefore cannot make the test fail.
    EXPECT_EQ(consentEnd, formatUtcTimestamp(nowSeconds() + 180 * 86400).substr(0, 10) + consentEnd.substr(10));
    EXPECT_EQ(ok("eb_poll_auth", { { "authorizationId", authorizationId } }), Json::parse(R"({"status":"waiting"})"));

    std::string base = "http://127.0.0.1:" + std::to_string(port);
    // Browsers ask for this icon by themselves. Such a request must not use up the listener, which
    // is still needed for the callback.
    HttpAnswer favicon = browserGet(base + "/favicon.ico");
    EXPECT_EQ(favicon.status, 404);
    EXPECT_EQ(favicon.body, "");

    HttpAnswer page = browserGet(base + "/callback?state=" + state + "&code=" + provider.issueCode());
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("Bankfreigabe abgeschlossen"), std::string::npos);
    // The size is in bytes and equals the Content-Length that the raw test below expects. Changing
    // the page's text means changing both numbers.
    EXPECT_EQ(page.body.size(), 308u);
    EXPECT_NE(page.headers.find("Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'"), std::string::npos);
    EXPECT_NE(page.headers.find("Cache-Control: no-store"), std::string::npos);

    Json poll = ok("eb_poll_auth", { { "authorizationId", authorizationId } });
    EXPECT_EQ(poll["status"], "complete");
    EXPECT_EQ(poll["consentValidUntil"], "2999-01-01T00:00:00Z");
    ASSERT_EQ(poll["accounts"].size(), 2u);
    // Only the last four characters of the IBAN leave the vault: "DE89370400440532013000" gives
    // "3000". The account is named by its hash, not by its uid.
    EXPECT_EQ(poll["accounts"][0], Json::parse(R"({"providerAccountId":"hash-giro","name":"Girokonto","ibanLast4":"3000","currency":"EUR","kind":"checking"})"));
    // Without a hash the uid serves as the id, the product of 130 characters is cut to 120, and
    // the missing currency becomes EUR. The outer parentheses keep the macro from splitting the
    // braces at their commas.
    EXPECT_EQ(poll["accounts"][1], (Json { { "providerAccountId", "acc-2" }, { "name", std::string(120, 'x') }, { "ibanLast4", "" }, { "currency", "EUR" }, { "kind", "savings" } }));
    // The result is handed out once; afterwards the id counts as unknown, which reads as failed.
    EXPECT_EQ(ok("eb_poll_auth", { { "authorizationId", authorizationId } }), Json::parse(R"({"status":"failed"})"));

    VaultData stored = storedVault();
    ASSERT_EQ(stored.sessions.count(poll["connectionId"].get<std::string>()), 1u);
    // The uid stays in the vault, because later requests to the provider need it.
    EXPECT_EQ(stored.sessions.at(poll["connectionId"]).accounts[0].uid, "acc/1 ü");
    // The listener ended with its success page.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A single plain attempt, because browserGet() would retry for about two seconds before giving
    // up.
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, (base + "/callback?state=x").c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 2L);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    // This particular code means that no connection was made; a listener that accepted and kept
    // silent would give a time-out instead.
    EXPECT_EQ(curl_easy_perform(curl), CURLE_COULDNT_CONNECT);
    curl_easy_cleanup(curl);
}

// Sends raw bytes, since libcurl would not produce such broken requests.
TEST_F(BankCommandsTest, ListenerAnswersMalformedRequestsWithTheBare404AndKeepsWaiting)
{
    std::uint16_t port = freePort();
    configure("http://localhost:" + std::to_string(port) + "/callback");
    auto [authorizationId, state] = begin();
    // Waits until the listener is up, so that the address lookup can find it. It also shows that a
    // connection closed without a request does not end the listener.
    int probe = connectTo(port);
    ASSERT_GE(probe, 0);
    ::close(probe);
    // Bound to the IPv4 loopback address only, also for a localhost redirect.
    EXPECT_EQ(listeningAddress(port), "0100007F");

    const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    // Several rows carry the valid state, so a listener that looked for it too generously would
    // complete the consent here. The method has to be an upper-case GET and the target has to
    // begin with a slash.
    const std::vector<std::string> requests = {
        "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
        "POST /callback?state=" + state + " HTTP/1.1\r\n\r\n",
        "get /callback?state=" + state + " HTTP/1.1\r\n\r\n",
        "GET callback?state=" + state + " HTTP/1.1\r\n\r\n",
        "GET\r\n\r\n",
        "GET \r\n",
        "\xFF\xFE\x00\x01 binary\r\n\r\n",
        // Only the first 4096 bytes are read: the state behind them is never seen.
        "GET /" + std::string(5000, 'a') + "?state=" + state + " HTTP/1.1\r\n\r\n",
        // The state must be in the first line.
        "GET /callback HTTP/1.1\r\nX-State: state=" + state + "\r\n\r\n",
    };
    for (const auto& request : requests)
        EXPECT_EQ(rawExchange(port, request), notFound) << request.substr(0, 60);
    // None of the requests above may have touched the pending consent.
    EXPECT_EQ(ok("eb_poll_auth", { { "authorizationId", authorizationId } }), Json::parse(R"({"status":"waiting"})"));

    // A callback of another consent gets the failure page; the listener goes on waiting.
    std::string failed = rawExchange(port, "GET /callback?state=unknown&code=x HTTP/1.1\r\n\r\n");
    // The complete header block is compared, so order and spelling count as well. 276 is the size
    // of the failure page, which the cancellation test checks too.
    EXPECT_EQ(failed.rfind("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\nCache-Control: no-store\r\nContent-Length: 276\r\nConnection: close\r\n\r\n<!doctype html>", 0), 0u) << failed;
    std::string done = rawExchange(port, "GET /callback?state=" + state + "&code=" + provider.issueCode() + " HTTP/1.1\r\n\r\n");
    EXPECT_EQ(done.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(done.find("Content-Length: 308\r\n"), std::string::npos);
    EXPECT_EQ(ok("eb_poll_auth", { { "authorizationId", authorizationId } })["status"], "complete");
}

// A client that connects and says nothing must be dropped after the read time-out without ending
// the listener.
TEST_F(BankCommandsTest, ListenerDropsSilentConnectionsAfterItsReadTimeOut)
{
    ProviderSettings quick = settings;
    // Short, so the drop can be awaited; the upper limit below leaves ample room for a busy
    // machine.
    quick.listenerReadTimeout = std::chrono::milliseconds(300);
    useSettings(quick);
    std::uint16_t port = freePort();
    configure("http://127.0.0.1:" + std::to_string(port) + "/callback");
    auto [authorizationId, state] = begin();

    int silent = connectTo(port);
    ASSERT_GE(silent, 0);
    // The clock starts after the connection is made, when the listener's own wait may already have
    // begun. The lower limit is therefore 250 ms and not the full 300.
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(readUntilClosed(silent), ""); // closed without an answer
    auto waited = std::chrono::steady_clock::now() - started;
    ::close(silent);
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    // Well below the 20 s limit of readUntilClosed(), which also returns an empty string. This
    // shows that the listener closed the connection.
    EXPECT_LT(waited, std::chrono::seconds(5));

    // The listener is still there for the real callback.
    std::string done = rawExchange(port, "GET /callback?state=" + state + "&code=" + provider.issueCode() + " HTTP/1.1\r\n\r\n");
    EXPECT_NE(done.find("Bankfreigabe abgeschlossen"), std::string::npos);
    EXPECT_EQ(ok("eb_poll_auth", { { "authorizationId", authorizationId } })["status"], "complete");
}

TEST_F(BankCommandsTest, SilentOrPartialConnectionsDoNotHoldUpTheReturn)
{
    // A read time-out far longer than this test takes: a listener that served one connection at a
    // time would answer nothing else until it dropped the silent one.
    ProviderSettings patient = settings;
    patient.listenerReadTimeout = std::chrono::seconds(40);
    useSettings(patient);
    std::uint16_t port = freePort();
    configure("http://127.0.0.1:" + std::to_string(port) + "/callback");
    auto [authorizationId, state] = begin();

    int silent = connectTo(port);
    ASSERT_GE(silent, 0);
    // Looks at the socket without waiting. "Would block" means open with nothing to read; a closed
    // connection would return 0 and count as not open.
    auto stillOpen = [silent] {
        char byte;
        return ::recv(silent, &byte, 1, MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    };

    // A partial request is answered on its own, with the bare 404.
    int partial = connectTo(port);
    ASSERT_GE(partial, 0);
    // Has no line end, and the client keeps its side open. The answer must still come long before
    // the 40 s read time-out, or readUntilClosed() would give up after 20 s with an empty string.
    const std::string_view start = "GET /callback?sta";
    ::send(partial, start.data(), start.size(), MSG_NOSIGNAL);
    EXPECT_EQ(readUntilClosed(partial), "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    ::close(partial);
    // A return of another consent gets the failure page; the silent connection is still waiting.
    std::string other = rawExchange(port, "GET /callback?state=unknown&code=x HTTP/1.1\r\n\r\n");
    EXPECT_NE(other.find("Freigabe nicht abgeschlossen"), std::string::npos) << other;
    EXPECT_TRUE(stillOpen()) << "the other requests were served only after the silent connection was dropped";

    std::string done = rawExchange(port, "GET /callback?state=" + state + "&code=" + provider.issueCode() + " HTTP/1.1\r\n\r\n");
    EXPECT_NE(done.find("Bankfreigabe abgeschlossen"), std::string::npos) << done;
    EXPECT_EQ(ok("eb_poll_auth", { { "authorizationId", authorizationId } })["status"], "complete");
    // The listener, done, closes the silent connection without an answer.
    EXPECT_EQ(readUntilClosed(silent), "");
    ::close(silent);
}

// When the window closes, both ways back have to end: the listener stops and a pasted address is
// refused.
TEST_F(BankCommandsTest, ConsentWindowEndsTheListenerAndTheState)
{
    ProviderSettings quick = settings;
    // Long enough to connect once while the window is open, short enough to wait for its end.
    quick.authorizationWindow = std::chrono::milliseconds(1000);
    useSettings(quick);
    std::uint16_t port = freePort();
    configure("http://127.0.0.1:" + std::to_string(port) + "/callback");
    std::int64_t before = nowSeconds();
    Json result = ok("eb_begin_auth", { { "institutionId", "DE:Testbank: Mock" }, { "consentDays", 90 } });
    std::string validUntil = result["validUntil"];
    // The start is known in whole seconds, and the clock may pass into the next second during the
    // call. With a start of 100, both 101 and 102 are right for a window of one second.
    EXPECT_TRUE(validUntil == formatUtcTimestamp(before + 1) || validUntil == formatUtcTimestamp(before + 2)) << validUntil;
    std::string state = (*provider.lastAuthRequest())["state"];
    // Proves that the listener was up; otherwise its absence further down would say nothing.
    int early = connectTo(port);
    ASSERT_GE(early, 0);
    ::close(early);

    // 600 ms more than the window, as a margin for the listener to stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    EXPECT_EQ(connectTo(port, 1), -1); // the listener is gone
    // The code is freshly issued, so the refusal comes from the expired state and not from the
    // code.
    EXPECT_EQ(error("eb_complete_callback_url", { { "callbackUrl", callbackUrl(state, provider.issueCode()) } }),
        "Diese Freigabe ist abgelaufen oder gehört zu einem anderen Vorgang.");
    // An expired consent is not turned into a failure: the poll still answers "waiting".
    EXPECT_EQ(ok("eb_poll_auth", { { "authorizationId", result["authorizationId"] } }), Json::parse(R"({"status":"waiting"})"));
}

// The bank reports a cancellation with an error parameter and no code. The state is valid, so the
// consent ends as "cancelled", which is distinct from "failed".
TEST_F(BankCommandsTest, CancelledAtTheBankShowsTheFailurePage)
{
    std::uint16_t port = freePort();
    configure("http://localhost:" + std::to_string(port) + "/callback");
    auto [authorizationId, state] = begin();
    HttpAnswer page = browserGet("http://127.0.0.1:" + std::to_string(port) + "/callback?error=access_denied&state=" + state);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("Freigabe nicht abgeschlossen"), std::string::npos);
    // The same page as for a return with an unknown state.
    EXPECT_EQ(page.body.size(), 276u);
    EXPECT_EQ(ok("eb_poll_auth", { { "authorizationId", authorizationId } }), Json::parse(R"({"status":"cancelled"})"));
    EXPECT_TRUE(storedVault().sessions.empty());
}

// The way without the listener: the user pastes the address the browser ended on. The checks go
// from unreadable text over a missing state to an unknown one.
TEST_F(BankCommandsTest, PastedCallbackAddresses)
{
    configure();
    auto [authorizationId, state] = begin();
    EXPECT_EQ(error("eb_complete_callback_url", { { "callbackUrl", "no url at all" } }), "Ungültige URL.");
    EXPECT_EQ(error("eb_complete_callback_url", { { "callbackUrl", "https://localhost:4341/callback?code=1" } }), "Parameter 'state' fehlt in der URL.");
    const std::string stale = "Diese Freigabe ist abgelaufen oder gehört zu einem anderen Vorgang.";
    EXPECT_EQ(error("eb_complete_callback_url", { { "callbackUrl", callbackUrl("other-state", "1") } }), stale);

    // A refused code fails the consent with the provider's code.
    EXPECT_EQ(error("eb_complete_callback_url", { { "callbackUrl", callbackUrl(state, "wrong") } }), "unavailable");
    EXPECT_EQ(ok("eb_poll_auth", { { "authorizationId", authorizationId } }), Json::parse(R"({"status":"failed"})"));

    auto second = begin();
    // With two state parameters the last one counts: "first" belongs to no consent, yet the
    // address is accepted.
    std::string address = "https://localhost:4341/callback?state=first&code=" + provider.issueCode() + "&state=" + second.second;
    EXPECT_EQ(ok("eb_complete_callback_url", { { "callbackUrl", address } }), Json(nullptr));
    // A state can be used once, so pasting the same address again is refused like a foreign one.
    EXPECT_EQ(error("eb_complete_callback_url", { { "callbackUrl", address } }), stale);
    EXPECT_EQ(ok("eb_poll_auth", { { "authorizationId", second.first } })["status"], "complete");
    // An unknown id is a normal reply with status "failed", not an error.
    EXPECT_EQ(ok("eb_poll_auth", { { "authorizationId", "unknown" } }), Json::parse(R"({"status":"failed"})"));

    // A session reply without session_id, a consent reply without url.
    auto third = begin();
    // The code is valid but the reply names no session, so there is nothing to store and the
    // command reports "unavailable".
    provider.overrideNextPostReply("/sessions", R"({"accounts":[]})");
    EXPECT_EQ(error("eb_complete_callback_url", { { "callbackUrl", callbackUrl(third.second, provider.issueCode()) } }), "unavailable");
    provider.overrideNextPostReply("/auth", "not json");
    EXPECT_EQ(error("eb_begin_auth", { { "institutionId", "DE:x" }, { "consentDays", 3 } }), "unavailable");
}

// The poll hands out its result once. If the vault cannot be read at that moment, the result must
// not count as delivered.
TEST_F(BankCommandsTest, PollKeepsTheResultWhileTheVaultCannotBeRead)
{
    configure();
    auto [authorizationId, state] = begin();
    ok("eb_complete_callback_url", { { "callbackUrl", callbackUrl(state, provider.issueCode()) } });
    fs::path sealed = paths.vaultFolder / "vault.enc";
    std::string good = readBytes(sealed);
    // Cut to 20 bytes, the file is reported as damaged; the longer garbage in
    // BadInputChangesNothing gives the decryption message instead.
    writeBytes(sealed, good.substr(0, 20));
    EXPECT_EQ(error("eb_poll_auth", { { "authorizationId", authorizationId } }), "Lokaler Bank-Tresor ist beschädigt.");
    EXPECT_EQ(readBytes(sealed), good.substr(0, 20)); // reported, not overwritten
    writeBytes(sealed, good);
    // Completes after the file is restored, so the failed poll did not use up the result.
    EXPECT_EQ(ok("eb_poll_auth", { { "authorizationId", authorizationId } })["status"], "complete");
}

// Every command that changes the vault loads it, changes it and saves it whole. If two of them
// overlapped, the later save would wipe out the other's change.
TEST_F(BankCommandsTest, ConcurrentChangesKeepEverySession)
{
    configure();
    std::string doomed = connect();
    std::vector<std::pair<std::string, std::string>> consents;
    for (int i = 0; i < 8; ++i)
        consents.push_back(begin());
    // One promise for each consent and one more, the last, for the revocation. The vector gets its
    // full size here because the callbacks write into its elements from other threads.
    std::vector<std::promise<vn::Reply>> replies(consents.size() + 1);
    for (std::size_t i = 0; i < consents.size(); ++i) {
        // Returns without waiting for the reply, so the eight completions and the revocation can
        // run at the same time.
        dispatcher.invokeParsed("eb_complete_callback_url", Json { { "callbackUrl", callbackUrl(consents[i].second, provider.issueCode()) } },
            [&replies, i](vn::Reply reply) { replies[i].set_value(std::move(reply)); });
    }
    dispatcher.invokeParsed("eb_revoke_session", Json { { "connectionId", doomed } }, [&replies](vn::Reply reply) { replies.back().set_value(std::move(reply)); });
    // Waiting for all replies comes before reading the vault, and it keeps the promises alive
    // until the last callback has used them.
    for (auto& reply : replies)
        EXPECT_TRUE(reply.get_future().get().ok);
    VaultData stored = storedVault();
    // One session existed, eight were added and one was removed: eight remain. A lost change would
    // show as a smaller number or as the revoked session still being there.
    EXPECT_EQ(stored.sessions.size(), consents.size());
    EXPECT_EQ(stored.sessions.count(doomed), 0u);
    for (const auto& [authorizationId, state] : consents)
        EXPECT_EQ(ok("eb_poll_auth", { { "authorizationId", authorizationId } })["status"], "complete");
}

TEST_F(BankCommandsTest, AccountDataWithPaging)
{
    // Adding an account under the same uid replaces the fixture's plain one. This has to happen
    // before the calls that read it.
    FakeProvider::Account giro;
    giro.record = Json::parse(R"({"uid":"acc/1 ü","identification_hash":"hash-giro","name":"Girokonto","currency":"EUR","cash_account_type":"CACC"})");
    // Three of the five should come through: the amount with a decimal comma and the type INFO are
    // left out.
    giro.balances = Json::parse(R"([
        {"balance_type":"CLBD","balance_amount":{"amount":"1234.5","currency":"EUR"},"reference_date":"2024-03-31"},
        {"balance_type":"OPBD","balance_amount":{"amount":"-0.07","currency":"EUR"},"reference_date":"2024-03-01"},
        {"balance_type":"ITAV","balance_amount":{"amount":"10"}},
        {"balance_type":"XPCD","balance_amount":{"amount":"1,50"}},
        {"balance_type":"INFO","balance_amount":{"amount":"1"}}
    ])");
    // Three pages, so the result has to be gathered over several requests. Entries vary in date
    // field, sign, reference and bank code to reach the fallbacks.
    giro.transactionPages = {
        Json::parse(R"([
            {"status":"BOOK","transaction_amount":{"amount":"-12.00","currency":"EUR"},"credit_debit_indicator":"DBIT","creditor":{"name":"Bäckerei"},"booking_date":"2024-03-02","value_date":"2024-03-03","remittance_information":["Brot",7,"und Kaffee"],"bank_transaction_code":{"code":"PMNT","sub_code":"ICDT"},"entry_reference":"e1"},
            {"status":"PDNG","transaction_amount":{"amount":"5"},"credit_debit_indicator":"CRDT","debtor":{"name":"Anna"},"transaction_date":"2024-03-04","remittance_information":"Rückzahlung","entry_reference":"e2"}
        ])"),
        Json::parse(R"([
            {"status":"INFO","transaction_amount":{"amount":"1"},"credit_debit_indicator":"CRDT","booking_date":"2024-03-05"},
            {"status":"BOOK","transaction_amount":{"amount":"12.00"},"credit_debit_indicator":"DBIT","booking_date":"2024-03-06","bank_transaction_code":{"sub_code":"X"}}
        ])"),
        Json::parse(R"([{"status":"BOOK","transaction_amount":{"amount":"3.5"},"credit_debit_indicator":"CRDT","value_date":"2024-03-07","entry_reference":""}])"),
    };
    provider.addAccount("acc/1 ü", giro);
    configure();
    std::string connection = connect();

    Json accounts = ok("eb_list_accounts", { { "connectionId", connection } });
    ASSERT_EQ(accounts.size(), 2u);
    // The provider's own id must not leave the backend.
    EXPECT_FALSE(accounts[0].contains("uid"));

    Json balances = ok("eb_get_balances", { { "connectionId", connection }, { "providerAccountId", "hash-giro" }, { "today", "2024-03-31" } });
    ASSERT_EQ(balances.size(), 3u);
    EXPECT_EQ(balances[0]["type"], "booked");
    // Amounts become whole cents, with missing decimals filled up: "1234.5" gives 123450 and
    // "-0.07" gives -7.
    EXPECT_EQ(balances[0]["amountCents"], 123450);
    EXPECT_EQ(balances[0]["asOfDate"], "2024-03-31"); // the next day, capped to today
    EXPECT_EQ(balances[0]["bookedThrough"], "2024-03-31");
    EXPECT_EQ(balances[1]["amountCents"], -7);
    // An opening balance holds at the start of its day, so the date stays 1 March and the bookings
    // reach up to the day before, 29 February in the leap year 2024.
    EXPECT_EQ(balances[1]["asOfDate"], "2024-03-01");
    EXPECT_EQ(balances[1]["bookedThrough"], "2024-02-29");
    EXPECT_EQ(balances[2]["type"], "available");
    // Without a reference date the balance counts for today; without a currency it counts as EUR.
    EXPECT_EQ(balances[2]["asOfDate"], "2024-03-31");
    EXPECT_EQ(balances[2]["currency"], "EUR");
    // All balances of one call share a single time of observation.
    EXPECT_EQ(balances[0]["observedAt"], balances[2]["observedAt"]);
    Json later = ok("eb_get_balances", { { "connectionId", connection }, { "providerAccountId", "hash-giro" }, { "today", "2024-06-01" } });
    // The same closing balance with a later today: now the day after 31 March is used uncapped.
    EXPECT_EQ(later[0]["asOfDate"], "2024-04-01");

    // Empties the log so that the count below covers the transaction pages alone.
    provider.clearRequests();
    Json result = ok("eb_get_transactions", { { "connectionId", connection }, { "providerAccountId", "hash-giro" }, { "from", "2024-03-01" }, { "to", "2024-03-31" } });
    EXPECT_EQ(result["complete"], true);
    // The pages hold 2 + 2 + 1 entries; the one with status INFO is left out.
    ASSERT_EQ(result["transactions"].size(), 4u);
    // The sign comes from the debit indicator: "-12.00" gives -1200 here, and the unsigned "12.00"
    // of the third result gives -1200 too. In the purpose, the number 7 between the two texts is
    // skipped.
    EXPECT_EQ(result["transactions"][0], Json::parse(R"({"providerAccountId":"hash-giro","providerTransactionId":"e1","status":"booked","date":"2024-03-02","valueDate":"2024-03-03","amountCents":-1200,"currency":"EUR","counterparty":"Bäckerei","purpose":"Brot und Kaffee","bankCode":"PMNT-ICDT"})"));
    // A pending entry gets no id, although the provider sent the reference "e2".
    EXPECT_EQ(result["transactions"][1]["providerTransactionId"], Json(nullptr));
    EXPECT_EQ(result["transactions"][1]["amountCents"], 500);
    EXPECT_EQ(result["transactions"][1]["counterparty"], "Anna");
    EXPECT_EQ(result["transactions"][2]["amountCents"], -1200);
    EXPECT_EQ(result["transactions"][2]["bankCode"], "X");
    // Has no booking date, so the value date takes its place. Its empty reference is passed on as
    // an empty string, not as null.
    EXPECT_EQ(result["transactions"][3]["date"], "2024-03-07");
    EXPECT_EQ(result["transactions"][3]["providerTransactionId"], "");
    auto requests = provider.requests();
    ASSERT_EQ(requests.size(), 3u);
    // The slash in the uid becomes %2F, as it would otherwise start a new path segment. The umlaut
    // becomes its two UTF-8 bytes C3 BC.
    EXPECT_EQ(requests[0].target, "/accounts/acc%2F1%20%C3%BC/transactions?date_from=2024-03-01&date_to=2024-03-31");
    // The continuation key contains &, = and +, which would change the query if they were sent
    // unencoded.
    EXPECT_NE(requests[1].target.find("&continuation_key=page%2F1%20%26%3D%2B%C3%BC"), std::string::npos);

    // A booking without any date leaves a gap.
    giro.transactionPages = { Json::parse(R"([{"status":"BOOK","transaction_amount":{"amount":"1"},"credit_debit_indicator":"CRDT"}])") };
    provider.addAccount("acc/1 ü", giro);
    Json gap = ok("eb_get_transactions", { { "connectionId", connection }, { "providerAccountId", "hash-giro" }, { "from", "2024-03-01" }, { "to", "2024-03-01" } });
    // The entry is left out, and the flag tells the caller that the list has a hole.
    EXPECT_EQ(gap["complete"], false);
    EXPECT_TRUE(gap["transactions"].empty());

    // A provider that always names a further page: exactly 20 requests.
    giro.endlessPaging = true;
    provider.addAccount("acc/1 ü", giro);
    provider.clearRequests();
    Json endless = ok("eb_get_transactions", { { "connectionId", connection }, { "providerAccountId", "hash-giro" }, { "from", "2024-03-01" }, { "to", "2024-03-31" } });
    // Stopping at the page limit also counts as incomplete.
    EXPECT_EQ(endless["complete"], false);
    EXPECT_EQ(provider.requests().size(), 20u);
}

TEST_F(BankCommandsTest, AccountDataRefusals)
{
    configure();
    std::string connection = connect();
    // Returns the error text and expects every call through it to fail.
    auto transactions = [&](std::string id, std::string account, std::string from, std::string to) {
        return error("eb_get_transactions", { { "connectionId", id }, { "providerAccountId", account }, { "from", from }, { "to", to } });
    };
    // In turn: the start after the end, a month without its leading zero, and slashes in place of
    // dashes.
    EXPECT_EQ(transactions(connection, "hash-giro", "2024-02-01", "2024-01-31"), "range");
    EXPECT_EQ(transactions(connection, "hash-giro", "2024-2-01", "2024-03-01"), "range");
    EXPECT_EQ(transactions(connection, "hash-giro", "2024-02-01", "2024/03/01"), "range");
    EXPECT_EQ(transactions("nope", "hash-giro", "2024-01-01", "2024-01-31"), "not-found");
    EXPECT_EQ(transactions(connection, "nope", "2024-01-01", "2024-01-31"), "not-found");
    EXPECT_EQ(error("eb_list_accounts", { { "connectionId", "nope" } }), "not-found");
    EXPECT_EQ(error("eb_session_status", { { "connectionId", "nope" } }), "not-found");
    EXPECT_EQ(error("eb_get_balances", { { "connectionId", connection }, { "providerAccountId", "nope" }, { "today", "2024-01-01" } }), "not-found");
    // Revoking an unknown connection succeeds, so repeating a revocation does no harm.
    EXPECT_EQ(ok("eb_revoke_session", { { "connectionId", "nope" } }), Json(nullptr));

    // Expired consent: refused locally, no request.
    fs::path sealed = paths.vaultFolder / "vault.enc";
    VaultData vault = storedVault();
    // A plain date without a time is accepted as the end of a consent.
    vault.sessions.at(connection).validUntil = "2020-01-01";
    BankVault(paths, *protector).save(vault).ok();
    provider.clearRequests();
    EXPECT_EQ(error("eb_list_accounts", { { "connectionId", connection } }), "expired");
    EXPECT_EQ(ok("eb_session_status", { { "connectionId", connection } }), Json::parse(R"({"status":"expired","consentValidUntil":"2020-01-01"})"));
    EXPECT_TRUE(provider.requests().empty());
}

TEST_F(BankCommandsTest, SessionStatusAndRevocation)
{
    configure();
    std::string connection = connect();
    // The provider knows the session by this id, while the commands use the connection id.
    std::string sessionId = storedVault().sessions.at(connection).sessionId;
    // The last row stands for any status the commands do not know; it must not be read as
    // connected.
    const std::vector<std::pair<std::string, std::string>> statuses = {
        { "AUTHORIZED", "connected" }, { "PENDING_AUTHORIZATION", "authorization-required" }, { "RETURNED_FROM_BANK", "authorization-required" },
        { "EXPIRED", "expired" }, { "CLOSED", "disconnected" }, { "REVOKED", "disconnected" }, { "CANCELLED", "disconnected" }, { "ODD", "unavailable" },
    };
    for (const auto& [providerStatus, status] : statuses) {
        provider.setSessionStatus(sessionId, providerStatus, "2998-05-05");
        EXPECT_EQ(ok("eb_session_status", { { "connectionId", connection } }), (Json { { "status", status }, { "consentValidUntil", "2998-05-05" } })) << providerStatus;
    }
    EXPECT_EQ(storedVault().sessions.at(connection).validUntil, "2999-01-01T00:00:00Z"); // never written back

    // The provider does not confirm: the session stays, marked.
    provider.failNext({ "DELETE", "/sessions", 500, "oops" });
    EXPECT_EQ(error("eb_revoke_session", { { "connectionId", connection } }), "revoke-pending");
    EXPECT_TRUE(storedVault().sessions.at(connection).revokePending);
    // The mark in the vault takes precedence over the status the provider would report.
    EXPECT_EQ(ok("eb_session_status", { { "connectionId", connection } })["status"], "revoke-pending");
    EXPECT_EQ(error("eb_list_accounts", { { "connectionId", connection } }), "revoked");
    EXPECT_EQ(error("eb_get_balances", { { "connectionId", connection }, { "providerAccountId", "hash-giro" }, { "today", "2024-01-01" } }), "revoked");

    // The injected failure is used up, so the same command now gets through and removes the marked
    // session.
    EXPECT_EQ(ok("eb_revoke_session", { { "connectionId", connection } }), Json(nullptr));
    EXPECT_TRUE(provider.sessionClosed(sessionId));
    EXPECT_TRUE(storedVault().sessions.empty());

    // A session the provider already closed is removed too.
    std::string second = connect();
    // Also a failed reply, but its code says that the session is already closed, so there is
    // nothing left to revoke.
    provider.failNext({ "DELETE", "/sessions", 400, R"({"code":"CLOSED_SESSION"})" });
    EXPECT_EQ(ok("eb_revoke_session", { { "connectionId", second } }), Json(nullptr));
    EXPECT_TRUE(storedVault().sessions.empty());

    // Without a usable configuration the revocation stays pending.
    std::string third = connect();
    VaultData vault = storedVault();
    // Without a key no request can be signed, so the provider cannot be told about the revocation.
    vault.privateKeyPem.clear();
    ASSERT_TRUE(BankVault(paths, *protector).save(vault).ok());
    EXPECT_EQ(error("eb_revoke_session", { { "connectionId", third } }), "revoke-pending");
    EXPECT_TRUE(storedVault().sessions.at(third).revokePending);
}

TEST_F(BankCommandsTest, ProviderFailuresMapToCodes)
{
    configure();
    struct Case {
        int status;
        std::string body;
        std::string code;
    };
    // The rows fix how a reply is read: the text may stand in "error" or "code", an empty "error"
    // falls back to "code", and a match inside a longer word counts ("XEXPIREDY") while lower case
    // does not. A 404 means "not-found" even with an empty body.
    const std::vector<Case> cases = {
        { 401, R"({"error":"EXPIRED_SESSION"})", "expired" }, { 400, R"({"code":"CLOSED_SESSION"})", "revoked" },
        { 404, R"({"error":"SESSION_DOES_NOT_EXIST"})", "not-found" }, { 429, "slow down", "rate-limited" }, { 500, "<html>", "unavailable" },
        { 403, R"({"error":"","code":"ACCESS_REVOKED_BY_PSU"})", "revoked" }, { 403, R"({"error":"XEXPIREDY"})", "expired" },
        { 403, R"({"error":"expired"})", "unavailable" }, { 403, R"({"error":"closed"})", "unavailable" }, { 404, "", "not-found" },
    };
    for (const auto& c : cases) {
        // A failure serves a single reply, so it is set anew for every row.
        provider.failNext({ "GET", "/aspsps", c.status, c.body });
        EXPECT_EQ(error("eb_list_institutions", { { "query", "" } }), c.code) << c.status << " " << c.body;
    }

    // A 2xx reply that is not JSON reads as null: an empty list.
    provider.failNext({ "GET", "/aspsps", 200, "not json" });
    EXPECT_EQ(ok("eb_list_institutions", { { "query", "" } }), Json::array());

    // Tokens signed with another key are refused by the provider.
    provider.setExpectations({ appId, vn::testing::makeRsaKeyPair().publicPem });
    EXPECT_EQ(error("eb_list_institutions", { { "query", "" } }), "unavailable");
    auto requests = provider.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_FALSE(requests.back().tokenValid);
    // The last request carries the token of the wrong key. All earlier ones must have been signed
    // properly, including those answered with an injected error.
    requests.pop_back();
    for (const auto& request : requests)
        EXPECT_TRUE(request.tokenValid) << request.target;
}

TEST_F(BankCommandsTest, SlowProviderTimesOut)
{
    configure();
    // The provider would answer only after 60 s (or when the test ends); the 3 s time-out ends the call long before.
    provider.setStall(std::chrono::seconds(60));
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(error("eb_list_institutions", { { "query", "" } }), "unavailable");
    // Less than the 60 s stall, so a call that waited for the provider would fail here; the wide
    // margin allows for slow machines.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(45));
    provider.setStall(std::chrono::milliseconds(0));
}

// The settings name no extra certificate file, so only the system's authorities count and the
// provider's certificate is refused.
TEST(BankTls, UntrustedCertificateIsRefused)
{
    FakeProvider provider(FakeProvider::Expectations { appId, testKeys().publicPem });
    TempFolder data("vn-bank-commands-");
    vn::platform::fake::FakePlatform platform;
    auto protector = std::make_shared<vn::platform::FakeSecretProtector>();
    ProviderSettings settings;
    settings.apiBase = provider.baseUrl();
    VaultPaths paths = vaultPathsUnder(data.path(), "app.vellanorda.finance");
    // Written straight into the vault, so that the command is configured without going through the
    // dialog.
    VaultData vault;
    vault.appId = appId;
    vault.privateKeyPem = testKeys().privatePkcs8;
    ASSERT_TRUE(BankVault(paths, *protector).save(vault).ok());
    vn::Dispatcher dispatcher;
    registerBankCommands(dispatcher, std::make_shared<BankRuntime>(), BankEnvironment { platform.fileDialogs, platform.opener, protector, settings, paths });
    auto reply = dispatcher.invokeAndWaitParsed("eb_list_institutions", Json { { "query", "" } });
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "unavailable");
    // The connection must break off before any HTTP request, and with it the signed token, is
    // sent.
    EXPECT_TRUE(provider.requests().empty());
}

// The system's certificates are parsed once per process; each connection must still trust
// exactly what its settings name at the moment it is made.
TEST(BankTls, TrustFollowsTheSettingsOfEachRequest)
{
    // Two servers with different certificate authorities, so trust in one says nothing about the
    // other.
    FakeProvider first(FakeProvider::Expectations { appId, testKeys().publicPem });
    FakeProvider second(FakeProvider::Expectations { appId, testKeys().publicPem });
    TempFolder data("vn-bank-tls-");
    VaultData vault;
    vault.appId = appId;
    vault.privateKeyPem = testKeys().privatePkcs8;
    fs::path shared = data.path() / "ca.pem";
    writeBytes(shared, readBytes(first.caFile()));

    struct Case {
        std::string label;
        const FakeProvider* server;
        std::optional<fs::path> caFile;
        std::string replacedCa; // written to `shared` before the request when not empty
        bool trusted;
    };
    // The order of the rows matters, because they share the process and the shared file. That file
    // starts with the first server's authority, is then rewritten with the second's, and finally
    // holds no certificate. A result remembered from an earlier row would show up as a wrong
    // answer in a later one.
    const std::vector<Case> cases = {
        { "first with its CA", &first, first.caFile(), "", true },
        { "second with the first's CA", &second, first.caFile(), "", false },
        { "second without an extra CA", &second, std::nullopt, "", false },
        { "second with its own CA", &second, second.caFile(), "", true },
        { "first with the second's CA", &first, second.caFile(), "", false },
        { "first with the shared file", &first, shared, "", true },
        { "first after the shared file names the second's CA", &first, shared, readBytes(second.caFile()), false },
        { "second with the rewritten shared file", &second, shared, "", true },
        { "first with a CA file that is gone", &first, data.path() / "missing.pem", "", false },
        { "first after the shared file lost its certificates", &first, shared, "no certificate here\n", false },
        { "first with its CA again", &first, first.caFile(), "", true },
    };
    for (const auto& c : cases) {
        // An empty text leaves the file as the previous row left it.
        if (!c.replacedCa.empty())
            writeBytes(shared, c.replacedCa);
        ProviderSettings settings;
        settings.apiBase = c.server->baseUrl();
        settings.extraCaFile = c.caFile;
        settings.timeout = std::chrono::milliseconds(5000);
        // The servers serve many rows, so the count is compared with the one before this request.
        std::size_t before = c.server->requests().size();
        // Calls the request function directly with a vault in memory; no command, file or dialog
        // takes part.
        auto reply = providerRequest(settings, HttpMethod::Get, "/aspsps?country=DE&psu_type=personal", std::nullopt, vault);
        EXPECT_EQ(reply.ok(), c.trusted) << c.label;
        if (!c.trusted) {
            EXPECT_EQ(reply.error ? reply.error->code : "", "unavailable") << c.label;
            EXPECT_EQ(c.server->requests().size(), before) << c.label << ": the request reached an untrusted server";
        }
    }
}

// Concurrent first requests share the parse of the system's certificates safely.
TEST(BankTls, ConcurrentRequestsEachVerifyTheirServer)
{
    FakeProvider trusted(FakeProvider::Expectations { appId, testKeys().publicPem });
    FakeProvider stranger(FakeProvider::Expectations { appId, testKeys().publicPem });
    VaultData vault;
    vault.appId = appId;
    vault.privateKeyPem = testKeys().privatePkcs8;
    std::vector<std::future<bool>> results;
    // Even numbers go to the trusted server, odd ones to the stranger, and all of them name the
    // trusted server's authority. Four requests must succeed and four must fail.
    for (int i = 0; i < 8; ++i) {
        // The launch policy forces a thread for each request. The index is captured by value,
        // since the loop changes it while the threads run.
        results.push_back(std::async(std::launch::async, [&, i] {
            ProviderSettings settings;
            settings.apiBase = (i % 2 ? stranger : trusted).baseUrl();
            settings.extraCaFile = trusted.caFile();
            return providerRequest(settings, HttpMethod::Get, "/aspsps?country=DE&psu_type=personal", std::nullopt, vault).ok();
        }));
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(results[i].get(), i % 2 == 0) << i;
    EXPECT_TRUE(stranger.requests().empty());
}

TEST_F(BankCommandsTest, BadInputChangesNothing)
{
    configure();
    std::string connection = connect();
    fs::path sealed = paths.vaultFolder / "vault.enc";
    // Comparing the sealed bytes is stricter than comparing the content, as it can also reveal a
    // needless rewrite.
    std::string before = readBytes(sealed);
    EXPECT_EQ(error("eb_begin_auth", { { "institutionId", "no colon" }, { "consentDays", 90 } }), "Ungültige Instituts-ID.");
    EXPECT_EQ(error("eb_save_config", { { "appId", "bad id!" }, { "redirectUrl", "https://x.example" } }), "Bitte eine gültige Enable Banking Application ID eingeben.");
    // The message does not matter here; error() already checks that the command fails.
    error("eb_complete_callback_url", { { "callbackUrl", std::string(70000, 'a') } });
    error("eb_get_transactions", { { "connectionId", connection }, { "providerAccountId", "hash-giro" }, { "from", "x" }, { "to", "y" } });
    EXPECT_EQ(readBytes(sealed), before);

    // A damaged vault is reported by every command that reads it, and saving does not replace it.
    writeBytes(sealed, "garbage-garbage-garbage-garbage");
    // The file is long enough to be tried but cannot be unsealed, which has a message of its own.
    const std::string damaged = "Lokaler Bank-Tresor konnte nicht entschlüsselt werden.";
    EXPECT_EQ(error("eb_status"), damaged);
    EXPECT_EQ(error("eb_save_config", { { "appId", appId }, { "redirectUrl", "https://x.example" } }), damaged);
    EXPECT_EQ(error("eb_list_accounts", { { "connectionId", connection } }), damaged);
    EXPECT_EQ(error("eb_revoke_session", { { "connectionId", connection } }), damaged);
    // Overwriting would destroy data that might still be recoverable.
    EXPECT_EQ(readBytes(sealed), "garbage-garbage-garbage-garbage");
}

// An exception thrown while a lock is held makes that lock unusable. The two locks react
// differently: the one for pending consents reports an error, the one for the staged file starts
// over as empty.
TEST_F(BankCommandsTest, UnusableLockAnswersLockError)
{
    configure();
    auto [authorizationId, state] = begin();
    EXPECT_THROW(runtime->pendingAuthorizations.with([](auto&) { throw std::runtime_error("thread failed"); }), std::runtime_error);
    EXPECT_EQ(error("eb_poll_auth", { { "authorizationId", authorizationId } }), "Lock-Fehler");
    EXPECT_EQ(error("eb_complete_callback_url", { { "callbackUrl", callbackUrl(state, "c") } }), "Lock-Fehler");
    // Lock 2 unusable counts as an empty slot.
    EXPECT_THROW(runtime->stagedKeyFile.with([](auto&) { throw std::runtime_error("thread failed"); }), std::runtime_error);
    // Reads as "nothing staged" instead of failing the whole status.
    EXPECT_EQ(ok("eb_status")["stagedPemName"], Json(nullptr));
    platform.fileDialogs.pushAnswer(vn::platform::DialogResult::chosen(writePem("x.pem", testKeys().privatePkcs8)));
    // The slot can be filled again, so the user can carry on by picking the file once more.
    EXPECT_EQ(ok("eb_pick_pem"), Json("x.pem"));
}

// Environment variables belong to the whole process, so they are set before the environment is
// built and removed at the end; otherwise later tests would see them.
TEST(BankEnvironmentTest, VaultFolderAndProviderComeFromTheEnvironment)
{
    TempFolder data("vn-bank-commands-");
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    ::setenv("VELLANORDA_PROVIDER_API_BASE", "https://127.0.0.1:9/", 1);
    ::setenv("VELLANORDA_PROVIDER_CA_FILE", "/tmp/ca.pem", 1);
    vn::platform::fake::FakePlatform platform;
    BankEnvironment environment = systemBankEnvironment(platform.fileDialogs, platform.opener, "app.vellanorda.finance");
    EXPECT_EQ(environment.vaultPaths.vaultFolder, data.path() / "app.vellanorda.finance" / "bank-vault");
    // The trailing slash is removed, since request paths begin with one.
    EXPECT_EQ(environment.provider.apiBase, "https://127.0.0.1:9");
    EXPECT_EQ(environment.provider.extraCaFile, fs::path("/tmp/ca.pem"));
    ::setenv("VELLANORDA_PROVIDER_API_BASE", "http://127.0.0.1:9", 1);
    // An address without https is not accepted as an override; the built-in one is used instead.
    EXPECT_EQ(providerSettingsFromEnvironment().apiBase, "https://api.enablebanking.com");
    ::unsetenv("VELLANORDA_PROVIDER_API_BASE");
    ::unsetenv("VELLANORDA_PROVIDER_CA_FILE");
    ::unsetenv("XDG_DATA_HOME");
}

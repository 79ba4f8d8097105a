/*
 * Serves the bank commands over HTTP on the loopback address. A request passes the gates in handle
 * in a fixed order (host name, origin, preflight, path, bearer code) and then reaches route, which
 * turns method and path segments into a named command with JSON arguments; reply maps the outcome
 * to a status and a JSON body. Two command tables share one runtime and differ in their opener, so
 * the choice of table decides whether a browser may open. The pairing code has to be loaded or
 * made before the gateway is built, because it comes in with the options.
 */
#include "gateway/Gateway.h"

#include "bank/CommandBodies.h"
#include "bank/Crypto.h"
#include "bank/Text.h"
#include "bank/Vault.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

namespace vn::gateway {

namespace {

using bank::OrderedJson;

// ---- origins -------------------------------------------------------------------------------

struct Origin {
    std::string scheme;
    std::string host;
    // Empty when the text names no port. No default is filled in, so an https origin with ":443"
    // and the same one without it count as different.
    std::string port;
};

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// scheme://host[:port] with nothing after it.
std::optional<Origin> parseOrigin(const std::string& text)
{
    auto sep = text.find("://");
    if (sep == std::string::npos || sep == 0)
        return std::nullopt;
    Origin origin { lower(text.substr(0, sep)), "", "" };
    std::string rest = lower(text.substr(sep + 3));
    // Even a lone trailing slash is refused, since an Origin header has no path. This also keeps
    // user names and queries out of the host.
    if (rest.empty() || rest.find_first_of("/?#@\\ ") != std::string::npos)
        return std::nullopt;
    auto colon = rest.rfind(':');
    // Text with a closing bracket is not split, because the colons of an IPv6 address would be
    // taken for the port separator. Host and port then stay together in `host`.
    if (colon != std::string::npos && rest.find(']') == std::string::npos) {
        origin.port = rest.substr(colon + 1);
        rest = rest.substr(0, colon);
        if (origin.port.empty() || origin.port.size() > 5 || !std::all_of(origin.port.begin(), origin.port.end(), ::isdigit))
            return std::nullopt;
    }
    origin.host = rest;
    if (origin.scheme != "http" && origin.scheme != "https")
        return std::nullopt;
    return origin;
}

// Rules with these values match by host alone, see isAllowedOrigin.
const std::set<std::string> loopbackNames { "127.0.0.1", "localhost" };

// ---- replies -------------------------------------------------------------------------------

void sendJson(httplib::Response& response, int status, const OrderedJson& body)
{
    response.status = status;
    response.set_content(body.dump(), "application/json; charset=utf-8");
}

void sendError(httplib::Response& response, int status, const std::string& error)
{
    sendJson(response, status, OrderedJson { { "error", error } });
}

// HTTP status of a failed bank command; the text itself goes into the body.
int statusOf(const std::string& error)
{
    // The strings are the error codes of the bank commands and must match them exactly. Any other
    // text, such as a readable message, becomes 500.
    if (error == "not-configured")
        return 503;
    if (error == "unavailable")
        return 502;
    if (error == "expired" || error == "revoked" || error == "revoke-pending")
        return 409;
    if (error == "rate-limited")
        return 429;
    if (error == "not-found")
        return 404;
    if (error == "range")
        return 400;
    return 500;
}

// Decodes %XX only; a plus sign stays a plus sign. A broken escape makes the whole text invalid
// instead of being passed through.
std::optional<std::string> percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2, so i + 2 = 2 is refused, while
        // "%41" has size 3 and gives "A". The digit check also keeps std::stoi from throwing.
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) || !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
        i += 2;
    }
    return out;
}

// The decoded segments of the raw request path; nothing when one is not valid percent-encoding.
std::optional<std::vector<std::string>> pathSegments(const std::string& target)
{
    // The query is cut off first, and the path is split before it is decoded, so "%2F" inside an
    // id becomes a slash within that segment and does not start a new one.
    std::string path = target.substr(0, target.find('?'));
    std::vector<std::string> segments;
    std::size_t start = 1;
    if (path.empty() || path[0] != '/')
        return std::nullopt;
    // The bound includes path.size(), so a trailing slash yields one last empty segment, which is
    // dropped below: "/health/" gives the same list as "/health", and "/" gives an empty list.
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        auto decoded = percentDecode(std::string_view(path).substr(start, end - start));
        if (!decoded)
            return std::nullopt;
        segments.push_back(std::move(*decoded));
        start = end + 1;
    }
    if (!segments.empty() && segments.back().empty())
        segments.pop_back();
    return segments;
}

// An absent parameter and an empty one look the same to the commands.
std::string queryValue(const httplib::Request& request, const char* name)
{
    return request.has_param(name) ? request.get_param_value(name) : std::string();
}

std::optional<OrderedJson> jsonBody(const httplib::Request& request)
{
    // With exceptions turned off, malformed JSON comes back as a discarded value and ends as a
    // plain 400 in the routes.
    auto body = OrderedJson::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return std::nullopt;
    return body;
}

const std::string badRequest = "Ungültige Anfrage.";

// Reports success without opening anything, so commands run through m_quietCommands carry on as if
// the browser had been opened.
class QuietOpener : public platform::Opener {
public:
    Result<void> open(const std::string&) override { return {}; }
};

}

// ---- free functions --------------------------------------------------------------------------

std::vector<OriginRule> defaultOriginRules()
{
    return { { "127.0.0.1" }, { "localhost" } };
}

bool isAllowedOrigin(const std::vector<OriginRule>& rules, const std::string& origin)
{
    // The value "null", which browsers send for opaque origins, has no "://" and is refused here
    // whatever the rules say.
    auto parsed = parseOrigin(origin);
    if (!parsed)
        return false;
    for (const auto& rule : rules) {
        std::string value = lower(rule.value);
        // Scheme and port are ignored for a loopback rule, so a development server on any local
        // port matches.
        if (loopbackNames.count(value) && parsed->host == value)
            return true;
        // The rule goes through the same parser as the header, so both sides are compared in the
        // same lower-cased form. A rule that does not parse matches nothing.
        auto exact = parseOrigin(value);
        if (exact && exact->scheme == parsed->scheme && exact->host == parsed->host && exact->port == parsed->port)
            return true;
    }
    return false;
}

std::string berlinDate(std::chrono::system_clock::time_point moment)
{
    std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(moment.time_since_epoch()).count();
    // The UTC year is good enough: around New Year, where it can differ from the Berlin year, both
    // candidates give winter time.
    std::int64_t year = std::stoll(bank::formatUtcTimestamp(seconds).substr(0, 4));
    // EU summer time: from 01:00 UTC on the last Sunday of March to 01:00 UTC on the last Sunday of October.
    auto lastSunday = [](std::int64_t y, std::int64_t month, std::int64_t lastDay) {
        // Steps back from the last day of the month to its Sunday. 31 March 2025 is day 20178;
        // (20178 + 4) % 7 = 1, a Monday, so the result is 30 March at 01:00 UTC.
        std::int64_t day = bank::daysFromCivil(y, month, lastDay);
        std::int64_t weekday = ((day + 4) % 7 + 7) % 7; // 0 = Sunday; 1970-01-01 was a Thursday
        return (day - weekday) * 86400 + 3600;
    };
    bool summer = seconds >= lastSunday(year, 3, 31) && seconds < lastSunday(year, 10, 31);
    // Shifting the seconds and formatting them as UTC gives the local date: 22:30 UTC on 30 June
    // plus 7200 seconds falls on 1 July.
    return bank::formatUtcTimestamp(seconds + (summer ? 7200 : 3600)).substr(0, 10);
}

// Returns the stored code if it is usable, otherwise makes and stores a new one. On failure the
// result is empty and `error` holds the text; `error` is left untouched on success.
std::optional<PairingCode> loadOrCreatePairingCode(const std::filesystem::path& file, bool renew, std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
        error = "Ordner konnte nicht angelegt werden: " + ec.message();
        return std::nullopt;
    }
    ::chmod(file.parent_path().c_str(), 0700);
    if (!renew && std::filesystem::exists(file, ec)) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // The file ends with a line feed that is not part of the code, so it has to go before the
        // character check.
        std::string code(bank::trimAscii(text.str()));
        // Only a code this program made is taken; anything shorter is made anew.
        if (in && code.size() >= 32 && std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; })) {
            ::chmod(file.c_str(), 0600);
            return PairingCode { code, false };
        }
    }
    // 32 bytes give 43 Base64url characters, which satisfies the length and alphabet asked of a
    // stored code above. Changing either side alone would cause a new code at every start.
    std::string bytes = bank::randomBytes(32);
    PairingCode made { bank::base64UrlEncode(bytes), true };
    bank::wipe(bytes);
    // The new code is handed out only once it is on file; otherwise the next start would make
    // another and paired pages would lose access.
    if (auto written = bank::writeFileAtomically(file, made.code + "\n"); !written) {
        error = written.error();
        return std::nullopt;
    }
    return made;
}

bool codeMatches(const std::string& presented, const std::string& code)
{
    // Hashing brings both texts to the same length, so the comparison below covers equally many
    // bytes whatever was presented.
    unsigned char a[EVP_MAX_MD_SIZE];
    unsigned char b[EVP_MAX_MD_SIZE];
    unsigned int lengthA = 0;
    unsigned int lengthB = 0;
    if (EVP_Digest(presented.data(), presented.size(), a, &lengthA, EVP_sha256(), nullptr) != 1
        || EVP_Digest(code.data(), code.size(), b, &lengthB, EVP_sha256(), nullptr) != 1 || lengthA != lengthB)
        return false;
    // An empty pairing code matches nothing, not even an empty bearer value.
    return CRYPTO_memcmp(a, b, lengthA) == 0 && !code.empty();
}

std::optional<std::string> configureGateway(Dispatcher& commands, const std::string& appId, const std::string& redirectUrl)
{
    // The key file comes first; if that step fails or yields nothing, the configuration is not
    // saved.
    auto picked = commands.invokeAndWaitParsed("eb_pick_pem", Json::object());
    if (!picked.ok)
        return picked.value.is_string() ? picked.value.get<std::string>() : picked.value.dump();
    if (picked.value.is_null())
        return std::string("Keine Schlüsseldatei angegeben.");
    auto saved = commands.invokeAndWaitParsed("eb_save_config", Json { { "appId", appId }, { "redirectUrl", redirectUrl } });
    if (!saved.ok)
        return saved.value.is_string() ? saved.value.get<std::string>() : saved.value.dump();
    return std::nullopt;
}

// ---- the gateway ---------------------------------------------------------------------------

BankGateway::BankGateway(GatewayOptions options, bank::BankEnvironment environment, std::shared_ptr<bank::BankRuntime> runtime)
    : m_options(std::move(options))
    , m_runtime(std::move(runtime))
    , m_quietOpener(std::make_unique<QuietOpener>())
    , m_commands(std::make_unique<Dispatcher>())
    , m_quietCommands(std::make_unique<Dispatcher>())
{
    // Must be built before `environment` is moved into the first table. It takes over everything
    // but the opener.
    bank::BankEnvironment quiet { environment.fileDialogs, *m_quietOpener, environment.secretProtector, environment.provider, environment.vaultPaths };
    bank::registerBankCommands(*m_commands, m_runtime, std::move(environment));
    // Both tables get the same runtime, so state kept there is common to them. m_quietOpener is
    // declared ahead of the tables and therefore outlives them.
    bank::registerBankCommands(*m_quietCommands, m_runtime, std::move(quiet));
}

BankGateway::~BankGateway()
{
    // The request handler captures `this`, so serving has to end before the members are destroyed.
    stop();
}

std::string BankGateway::baseUrl() const
{
    // Meaningful only after a successful start, as m_port is 0 until then. With port 0 in the
    // options this is the only way to learn the address.
    return "http://127.0.0.1:" + std::to_string(m_port);
}

bool BankGateway::start()
{
    m_server = std::make_unique<HttpServer>(m_options.http);
    auto handler = [this](const httplib::Request& request, httplib::Response& response) { handle(request, response); };
    // One handler takes every path for these four methods, so the checks in handle cannot be
    // bypassed by a route registered with the server.
    m_server->routes().Get(".*", handler).Post(".*", handler).Delete(".*", handler).Options(".*", handler);
    // Holds the port actually bound, which matters when the options ask for a free one; 0 stands
    // for failure.
    m_port = m_server->start(m_options.port);
    return m_port != 0;
}

void BankGateway::stop()
{
    // Calling this without a start does nothing.
    if (m_server)
        m_server->stop();
}

// The order of the checks matters: nothing reaches a command before host and origin have been
// accepted, and only the callback goes ahead of the bearer check.
void BankGateway::handle(const httplib::Request& request, httplib::Response& response)
{
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");

    // Another host name in front of the loopback address (DNS rebinding) is refused.
    std::string host = lower(request.get_header_value("Host"));
    std::string portText = std::to_string(m_port);
    if (host != "127.0.0.1:" + portText && host != "localhost:" + portText) {
        sendError(response, 421, badRequest);
        return;
    }

    std::string origin = request.get_header_value("Origin");
    // Presence is checked apart from the value. Requests without the header, such as those of
    // command-line tools or a plain page visit, go on and still need the code.
    bool fromPage = request.has_header("Origin");
    bool allowed = fromPage && isAllowedOrigin(m_options.allowedOrigins, origin);
    if (allowed) {
        // Echoes the one origin that asked instead of a wildcard; Vary keeps a cache from serving
        // that answer to another origin. Setting it this early lets allowed pages read later error
        // replies too.
        response.set_header("Access-Control-Allow-Origin", origin);
        response.set_header("Vary", "Origin");
    }

    // Browsers send the preflight without the Authorization header, so it has to be answered
    // before the code is checked.
    if (request.method == "OPTIONS") {
        if (!allowed) {
            response.status = 403;
            return;
        }
        response.set_header("Access-Control-Allow-Methods", "GET, POST, DELETE");
        response.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
        response.set_header("Access-Control-Max-Age", "600");
        // Chromium-based browsers may ask this before letting a public page reach a loopback
        // address.
        if (lower(request.get_header_value("Access-Control-Request-Private-Network")) == "true")
            response.set_header("Access-Control-Allow-Private-Network", "true");
        response.status = 204;
        return;
    }
    // A page of a foreign origin gets nothing, not even an error it could read.
    if (fromPage && !allowed) {
        response.status = 403;
        return;
    }

    // Works on the raw target, because splitting has to happen before decoding.
    auto segments = pathSegments(request.target);
    if (!segments) {
        sendError(response, 400, badRequest);
        return;
    }
    // The bank sends the browser back here; the single-use state in it is the credential.
    if (request.method == "GET" && segments->size() == 1 && (*segments)[0] == "callback") {
        callback(request, response);
        return;
    }

    std::string authorization = request.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    // The prefix is matched with its exact case and space. A header shorter than the prefix fails
    // the first test, so substr never starts past its end.
    if (authorization.compare(0, prefix.size(), prefix) != 0 || !codeMatches(authorization.substr(prefix.size()), m_options.pairingCode)) {
        response.set_header("WWW-Authenticate", "Bearer");
        sendError(response, 401, "unauthorized");
        return;
    }
    route(request, response, *segments);
}

void BankGateway::reply(httplib::Response& response, const Reply& result)
{
    if (result.ok) {
        // Commands without a result answer {"ok": true}, so clients get a JSON object and not a
        // bare null.
        sendJson(response, 200, result.value.is_null() ? OrderedJson { { "ok", true } } : result.value);
        return;
    }
    // An error that is not a string goes out as its JSON text and matches no known code, so its
    // status is 500.
    std::string error = result.value.is_string() ? result.value.get<std::string>() : result.value.dump();
    sendError(response, statusOf(error), error);
}

// Branches that do not fit fall through to the end, so a known path with the wrong method is
// answered with 404 as well.
void BankGateway::route(const httplib::Request& request, httplib::Response& response, const std::vector<std::string>& s)
{
    const std::string& method = request.method;
    // Uses the table that may open the browser unless another is passed in.
    auto call = [&](const char* name, Json args, Dispatcher* commands = nullptr) {
        reply(response, (commands ? *commands : *m_commands).invokeAndWaitParsed(name, args));
    };
    bool get = method == "GET";

    if (get && s.size() == 1 && s[0] == "health") {
        auto status = m_quietCommands->invokeAndWaitParsed("eb_status", Json::object());
        // A failed status command counts as not configured; the route itself still answers 200.
        bool configured = status.ok && status.value.value("configured", false);
        sendJson(response, 200, OrderedJson { { "ok", configured }, { "provider", "enablebanking" }, { "configured", configured } });
        return;
    }
    if (get && s.size() == 1 && s[0] == "institutions")
        return call("eb_list_institutions", Json { { "query", queryValue(request, "q") } });
    if (s.size() >= 1 && s[0] == "authorizations") {
        if (method == "POST" && s.size() == 1) {
            auto body = jsonBody(request);
            // Indexing a missing key inserts null, which fails the type test, so absent and
            // wrongly typed fields are refused alike.
            if (!body || !(*body)["institutionId"].is_string() || !(*body)["consentDays"].is_number_integer())
                return sendError(response, 400, badRequest);
            bool openBrowser = body->value("openBrowser", false) == true;
            // Only the two checked fields are passed on; openBrowser merely picks the table.
            return call("eb_begin_auth", Json { { "institutionId", (*body)["institutionId"] }, { "consentDays", (*body)["consentDays"] } },
                openBrowser ? m_commands.get() : m_quietCommands.get());
        }
        if (method == "POST" && s.size() == 2 && s[1] == "callback-url") {
            auto body = jsonBody(request);
            if (!body || !(*body)["callbackUrl"].is_string())
                return sendError(response, 400, badRequest);
            auto result = m_quietCommands->invokeAndWaitParsed("eb_complete_callback_url", Json { { "callbackUrl", (*body)["callbackUrl"] } });
            // Failures here are answered with 400 in place of the statusOf mapping, since the
            // pasted address is the client's input.
            if (!result.ok)
                return sendError(response, 400, result.value.is_string() ? result.value.get<std::string>() : badRequest);
            return reply(response, result);
        }
        if (get && s.size() == 2)
            return call("eb_poll_auth", Json { { "authorizationId", s[1] } });
    }
    if (s.size() >= 2 && s[0] == "connections") {
        const std::string& connectionId = s[1];
        if (s.size() == 2 && get)
            return call("eb_session_status", Json { { "connectionId", connectionId } });
        if (s.size() == 2 && method == "DELETE")
            return call("eb_revoke_session", Json { { "connectionId", connectionId } });
        if (get && s.size() == 3 && s[2] == "accounts")
            return call("eb_list_accounts", Json { { "connectionId", connectionId } });
        // The date is fixed here in Berlin time, so the client's clock and time zone play no part.
        if (get && s.size() == 5 && s[2] == "accounts" && s[4] == "balances")
            return call("eb_get_balances",
                Json { { "connectionId", connectionId }, { "providerAccountId", s[3] }, { "today", berlinDate(std::chrono::system_clock::now()) } });
        if (get && s.size() == 5 && s[2] == "accounts" && s[4] == "transactions")
            return call("eb_get_transactions",
                Json { { "connectionId", connectionId }, { "providerAccountId", s[3] }, { "from", queryValue(request, "from") }, { "to", queryValue(request, "to") } });
    }
    sendError(response, 404, "not-found");
}

void BankGateway::callback(const httplib::Request& request, httplib::Response& response)
{
    // The command expects a full address, so the raw target with its query is put behind the base
    // address. This is the same command the callback-url route uses for a pasted address.
    auto result = m_quietCommands->invokeAndWaitParsed("eb_complete_callback_url", Json { { "callbackUrl", baseUrl() + request.target } });
    // The status is 200 even after a failure; the page shown tells the user which it was.
    response.status = 200;
    // Permits inline styles and nothing else, so the page can neither run scripts nor load
    // resources.
    response.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    response.set_content(std::string(result.ok ? bank::callbackSuccessPage : bank::callbackFailurePage), "text/html; charset=utf-8");
}

}

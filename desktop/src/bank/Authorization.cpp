/*
 * Runs a bank consent from start to stored session. ebBeginAuth asks the provider for a login
 * address, records a pending entry and opens the browser; the browser's return reaches
 * createSessionFromCallback either through the loopback listener or through ebCompleteCallbackUrl.
 * That function trades the code for a session, saves it in the vault and updates the entry, which
 * ebPollAuth reports and finally removes. The pending table is shared between the listener thread
 * and the commands, so it is reached only through `with`. An entry starts as "waiting" and ends as
 * "cancelled", "failed" or, by way of "processing", "complete".
 */
#include "bank/CommandBodies.h"

#include "bank/Crypto.h"
#include "bank/JsonMembers.h"
#include "bank/ProviderClient.h"
#include "bank/Text.h"
#include "bank/Url.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace vn::bank {

namespace {

constexpr const char* lockError = "Lock-Fehler";
// One message for a state that is unknown, too old or already used, so the caller can't tell these
// cases apart.
constexpr const char* staleState = "Diese Freigabe ist abgelaufen oder gehört zu einem anderen Vorgang.";

constexpr std::string_view notFoundReply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
StoredAccount readProviderAccount(const nlohmann::json& element)
{
    StoredAccount account;
    account.uid = textMember(element, "uid").value_or("");
    auto hash = textMember(element, "identification_hash");
    // The two ids have different jobs: `uid` goes into provider request paths, while
    // `providerAccountId` is what commands look an account up by. The hash is preferred for the
    // latter, with the uid as fallback when it is missing or empty.
    account.providerAccountId = hash && !hash->empty() ? *hash : account.uid;
    std::string name = "Konto";
    // "name" is preferred to "product"; with neither, the default text above remains.
    for (const char* key : { "name", "product" }) {
        if (auto value = textMember(element, key); value && !value->empty()) {
            name = *value;
            break;
        }
    }
    account.name = utf8Prefix(name, 120);
    auto iban = nestedText(element, "account_id", "iban");
    // Only the end of the IBAN is kept in the stored account.
    account.ibanLast4 = iban ? utf8Suffix(*iban, 4) : "";
    account.currency = textMember(element, "currency").value_or("EUR");
    auto type = textMember(element, "cash_account_type").value_or("");
    account.kind = type == "CACC" ? "checking" : type == "SVGS" ? "savings" : type == "CARD" ? "card" : "other";
    return account;
}

// An id that is not in the table is ignored, and a stored connection id is replaced only when a
// new one is passed.
void markEntry(BankRuntime& runtime, const std::string& authorizationId, const char* status, std::optional<std::string> connectionId = std::nullopt)
{
    runtime.pendingAuthorizations.with([&](auto& pending) {
        auto it = pending.find(authorizationId);
        if (it == pending.end())
            return;
        it->second.status = status;
        if (connectionId)
            it->second.connectionId = connectionId;
    });
}

// ---- loopback listener -------------------------------------------------------------------

class Socket {
public:
    // Owns the descriptor and closes it on destruction; a negative value means there is nothing to
    // close, as after a failed socket call.
    explicit Socket(int fd = -1) : m_fd(fd) {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same number twice, and by the second time it might belong to another
    // connection.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Loops because send may accept only part of the bytes. It gives up silently on an error or when
// the socket's send time-out runs out, so a browser that stops reading can't hold the listener for
// good. MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE, which would by
// default end the process.
void sendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

std::string pageReply(std::string_view page)
{
    // The policy allows inline styles and nothing else, and no-store keeps the page out of the
    // browser's cache. Content-Length counts bytes, which page.size() delivers.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\n"
           "Cache-Control: no-store\r\nContent-Length: "
        + std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + std::string(page);
}

// The request target of a GET line that carries a state, or nothing.
std::optional<std::string> callbackTarget(std::string_view bytes)
{
    std::string text = sanitizeUtf8(bytes);
    std::string_view line = text;
    if (auto newline = line.find('\n'); newline != std::string_view::npos)
        line = line.substr(0, newline);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.size() <= 3 || line.substr(0, 4) != "GET ")
        return std::nullopt;
    // Second token separated by spaces (runs of spaces count as one separator).
    std::size_t start = line.find_first_not_of(' ', 3);
    if (start == std::string_view::npos)
        return std::nullopt;
    std::size_t end = line.find(' ', start);
    // Without a second space the rest of the line is the target. "GET /cb?state=x HTTP/1.1" yields
    // "/cb?state=x".
    std::string_view target = line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Side requests such as /favicon.ico carry no state and are turned away here, so they get the
    // 404 and never reach the session code.
    if (target.empty() || target.front() != '/' || target.find("state=") == std::string_view::npos)
        return std::nullopt;
    return std::string(target);
}

// Connections open at once; when a new one comes beyond this, the oldest silent one goes.
constexpr std::size_t maxOpenConnections = 16;

// The socket sits behind a pointer because Socket can be neither copied nor moved, while the
// vector has to shift its elements.
struct OpenConnection {
    std::unique_ptr<Socket> socket;
    std::chrono::steady_clock::time_point readBy;
};

// Answers one connection whose request bytes are there (read once, at most 4096 bytes).
// True when the consent is done and the listener ends.
bool serveConnection(BankServices& services, std::uint16_t port, int fd)
{
    char buffer[4096];
    // MSG_DONTWAIT keeps the single listener thread from blocking here, even if poll woke it for a
    // hang-up or error without data.
    ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    // A hang-up or read error gets no reply; the caller then closes the connection and goes on
    // listening.
    if (got <= 0)
        return false;
    auto target = callbackTarget(std::string_view(buffer, static_cast<std::size_t>(got)));
    if (!target) {
        sendAll(fd, notFoundReply);
        return false;
    }
    // The request line holds just path and query, so the origin is put in front to form a full
    // address for parseUrl.
    auto outcome = createSessionFromCallback(services, "http://127.0.0.1:" + std::to_string(port) + *target);
    bool completed = outcome.ok() && outcome.value() == CallbackOutcome::Completed;
    // A consent the user cancelled at the bank is not a success.
    sendAll(fd, pageReply(completed ? callbackSuccessPage : callbackFailurePage));
    // A cancelled consent also ends the listener, as its entry is settled. After a failure, for
    // example an unknown state, it goes on listening until the deadline.
    return outcome.ok();
}

// Serves every connection on its own: one that sends nothing (a browser's spare connection, or
// anyone's) is dropped after the read time-out but never holds up the others meanwhile.
void runCallbackListener(std::shared_ptr<BankServices> services, std::uint16_t port)
{
    using Clock = std::chrono::steady_clock;
    const auto window = services->settings().authorizationWindow;
    const auto readTimeout = services->settings().listenerReadTimeout;
    Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.fd() < 0)
        return;
    // Lets a new listener bind the port while connections of an earlier one still linger in
    // TIME_WAIT.
    int yes = 1;
    ::setsockopt(listener.fd(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Bound to loopback, so other machines can't connect.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // If the port is taken the thread just ends. The consent can still be finished by handing the
    // address to ebCompleteCallbackUrl.
    if (::bind(listener.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener.fd(), 8) != 0)
        return;

    // Measured on the steady clock, so changing the system time neither shortens nor extends the
    // window.
    const auto deadline = Clock::now() + window;
    std::vector<OpenConnection> open;
    while (true) {
        auto now = Clock::now();
        if (now >= deadline)
            return;
        // Silent past their time: dropped without an answer.
        std::erase_if(open, [now](const OpenConnection& c) { return c.readBy <= now; });

        // Sleep until the earliest of the deadline, a connection's read limit and one minute. The
        // minute also keeps the wait small enough for poll's int argument.
        auto wake = std::min(deadline, now + std::chrono::seconds(60));
        for (const auto& c : open)
            wake = std::min(wake, c.readBy);
        // Slot 0 is the listener and slot i + 1 belongs to open[i]. The loop below relies on this,
        // so `open` must not change between here and there.
        std::vector<pollfd> waiting { { listener.fd(), POLLIN, 0 } };
        for (const auto& c : open)
            waiting.push_back({ c.socket->fd(), POLLIN, 0 });
        // The cast cuts fractions off, so 0.4 ms left would become 0 and the loop would spin;
        // adding 1 makes poll wait past the moment.
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1;
        // Time-out and error both go back to the top, where the deadline and the silent
        // connections are checked.
        if (::poll(waiting.data(), waiting.size(), static_cast<int>(wait)) <= 0)
            continue;

        // Connections with bytes (or a hang-up) are answered and closed, in the order they came.
        std::vector<OpenConnection> still;
        for (std::size_t i = 0; i < open.size(); ++i) {
            if (waiting[i + 1].revents == 0) {
                still.push_back(std::move(open[i]));
                continue;
            }
            if (serveConnection(*services, port, open[i].socket->fd()))
                return;
        }
        // Answered connections were not moved to `still`; replacing the vector destroys them and
        // so closes their sockets.
        open = std::move(still);

        // Accepts one connection per round. More of them wait in the backlog, and poll reports the
        // listener again at once.
        if (waiting[0].revents & POLLIN) {
            int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            auto connection = std::make_unique<Socket>(fd);
            // At least 1, because a zero SO_SNDTIMEO means no time-out at all. 1'500'000
            // microseconds split into 1 second and 500'000 microseconds.
            auto micros = std::max<long long>(1, std::chrono::duration_cast<std::chrono::microseconds>(readTimeout).count());
            timeval sendWait { static_cast<time_t>(micros / 1'000'000), static_cast<suseconds_t>(micros % 1'000'000) };
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendWait, sizeof sendWait);
            // New connections are appended and `still` keeps their order, so the front is the
            // oldest.
            if (open.size() >= maxOpenConnections)
                open.erase(open.begin());
            open.push_back({ std::move(connection), Clock::now() + readTimeout });
        }
    }
}

}

std::uint16_t callbackPort(const std::string& redirectUrl)
{
    std::size_t first = redirectUrl.find(':');
    std::size_t second = first == std::string::npos ? std::string::npos : redirectUrl.find(':', first + 1);
    if (second == std::string::npos)
        return 4341;
    std::string_view piece = std::string_view(redirectUrl).substr(second + 1);
    if (std::size_t next = piece.find(':'); next != std::string_view::npos)
        piece = piece.substr(0, next);
    piece = piece.substr(0, piece.find('/'));
    if (!piece.empty() && piece.front() == '+')
        piece.remove_prefix(1);
    if (piece.empty())
        return 4341;
    unsigned value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9')
            return 4341;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checked after each digit, so a long run of digits stops early and can't overflow
        // `value`.
        if (value > 65535)
            return 4341;
    }
    return static_cast<std::uint16_t>(value);
}

void startCallbackListener(const std::shared_ptr<BankServices>& services, const std::string& redirectUrl)
{
    std::uint16_t port = callbackPort(redirectUrl);
    // The thread is detached and nobody joins it; its own copy of the shared pointer keeps the
    // services alive until the listener ends.
    std::thread(runCallbackListener, services, port).detach();
}

Outcome<OrderedJson> ebListInstitutions(BankServices& services, const std::string& query)
{
    auto vault = services.loadVault();
    if (!vault)
        return Outcome<OrderedJson>::failure(vault.error());
    auto reply = providerRequest(services.settings(), HttpMethod::Get, "/aspsps?country=DE&psu_type=personal", std::nullopt, vault.value());
    if (!reply.ok())
        return Outcome<OrderedJson>::failure(reply.error->code);
    // Query and names are lowered the same way, so the search ignores case. A blank query matches
    // every institution.
    std::string q = lowerUnicode(trimUnicode(query));
    OrderedJson list = OrderedJson::array();
    const auto* aspsps = memberOf(reply.value, "aspsps");
    if (!aspsps || !aspsps->is_array())
        return list;
    for (const auto& element : *aspsps) {
        auto name = textMember(element, "name");
        if (!name || name->empty())
            continue;
        std::string lowered = lowerUnicode(*name);
        if (!q.empty() && lowered.find(q) == std::string::npos)
            continue;
        Institution institution;
        institution.name = *name;
        institution.country = textMember(element, "country").value_or("DE");
        institution.maxConsentDays = 90;
        // Only a non-negative integer is accepted, since it is then read as unsigned; anything
        // else keeps the 90 days.
        if (const auto* validity = memberOf(element, "maximum_consent_validity"); validity && (validity->is_number_unsigned() || (validity->is_number_integer() && validity->get<std::int64_t>() >= 0))) {
            // Seconds to whole days: 7776000 gives 90 and 100000 gives 1. Less than a day, even 0,
            // is raised to 1.
            std::uint64_t days = validity->get<std::uint64_t>() / 86400;
            institution.maxConsentDays = days < 2 ? 1 : static_cast<std::uint32_t>(std::min<std::uint64_t>(days, UINT32_MAX));
        }
        // ebBeginAuth splits this id at its first colon, so the name itself may contain colons but
        // the country may not.
        institution.id = institution.country + ":" + institution.name;
        institution.group = lowered.find("sparkasse") != std::string::npos ? "Sparkasse" : "Bank";
        institution.bic = textMember(element, "bic");
        const auto* sandbox = memberOf(element, "sandbox");
        institution.sandbox = sandbox && sandbox->is_boolean() && sandbox->get<bool>();
        list.push_back(toJson(institution));
    }
    return list;
}

// The order matters: the provider has to accept the request before an entry is recorded, and the
// entry has to exist before the browser opens, because a callback without a matching entry is
// refused.
Outcome<OrderedJson> ebBeginAuth(const std::shared_ptr<BankServices>& services, const std::string& institutionId, std::uint32_t consentDays)
{
    auto vault = services->loadVault();
    if (!vault)
        return Outcome<OrderedJson>::failure(vault.error());
    std::size_t colon = institutionId.find(':');
    if (colon == std::string::npos)
        return Outcome<OrderedJson>::failure("Ungültige Instituts-ID.");
    std::string country = institutionId.substr(0, colon);
    std::string name = institutionId.substr(colon + 1);

    // Limits the consent to 1 to 180 days: 0 becomes 1 and 365 becomes 180.
    std::int64_t days = consentDays == 0 ? 1 : std::min<std::int64_t>(consentDays, 180);
    std::int64_t now = nowSeconds();
    std::string consentEnd = formatUtcTimestamp(now + days * 86400);
    // The state goes out with the request and comes back in the callback. The pending entry keeps
    // only its hash, which is enough to match the two.
    std::string state = base64UrlEncode(randomBytes(32));
    std::string authorizationId = randomHexId(16);
    const std::string& redirectUrl = vault.value().redirectUrl;

    nlohmann::json body = {
        { "access", { { "valid_until", consentEnd } } },
        { "aspsp", { { "name", name }, { "country", country } } },
        { "state", state },
        { "redirect_url", redirectUrl },
        { "psu_type", "personal" },
    };
    auto reply = providerRequest(services->settings(), HttpMethod::Post, "/auth", body, vault.value());
    if (!reply.ok())
        return Outcome<OrderedJson>::failure(reply.error->code);
    auto url = textMember(reply.value, "url");
    if (!url)
        return Outcome<OrderedJson>::failure("unavailable");

    PendingAuthorization entry;
    entry.stateHash = sha256Hex(state);
    entry.createdMillis = nowMillis();
    wipe(state);
    services->runtime().pendingAuthorizations.with([&](auto& pending) { pending[authorizationId] = entry; });

    // A listener makes sense only when the browser is sent back to this machine. Both prefixes are
    // 16 characters long; for other redirect addresses the user has to supply the final URL.
    if (redirectUrl.size() > 16 && (redirectUrl.compare(0, 16, "http://127.0.0.1") == 0 || redirectUrl.compare(0, 16, "http://localhost") == 0))
        startCallbackListener(services, redirectUrl);
    openInBrowser(*services, *url);

    OrderedJson result = OrderedJson::object();
    result["url"] = *url;
    result["authorizationId"] = authorizationId;
    // The end of the login window, not of the consent, which is `consentEnd`.
    result["validUntil"] = formatUtcTimestamp(nowSeconds() + std::chrono::duration_cast<std::chrono::seconds>(services->settings().authorizationWindow).count());
    return result;
}

// Checks the returned state against the pending entries, then trades the code for a session. It is
// called from the listener thread as well as from a command, so an entry is claimed before any
// request is sent.
Outcome<CallbackOutcome> createSessionFromCallback(BankServices& services, const std::string& address)
{
    using Result = Outcome<CallbackOutcome>;
    auto url = parseUrl(trimUnicode(address));
    if (!url)
        return Result::failure("Ungültige URL.");
    auto query = parseQuery(url->rawQuery);
    auto code = lastQueryValue(query, "code");
    auto state = lastQueryValue(query, "state");
    auto error = lastQueryValue(query, "error");
    // The code and the state are single-use secrets: overwritten whichever way this ends.
    struct WipeOnExit {
        // Holds pointers into `query`, `code` and `state`, so these must not be reassigned or grow
        // after this point. The object is declared after them and is therefore destroyed first,
        // while the texts still exist.
        std::vector<std::string*> texts;
        ~WipeOnExit()
        {
            for (auto* text : texts)
                wipe(*text);
        }
    } wipeOnExit;
    wipe(url->rawQuery);
    for (auto& [name, value] : query)
        wipeOnExit.texts.push_back(&value);
    for (auto* found : { &code, &state })
        if (*found)
            wipeOnExit.texts.push_back(&**found);
    if (!state)
        return Result::failure("Parameter 'state' fehlt in der URL.");

    std::string stateHash = sha256Hex(*state);
    const auto windowMillis = static_cast<std::uint64_t>(services.settings().authorizationWindow.count());
    std::uint64_t now = nowMillis();
    std::optional<std::string> authorizationId;
    bool cancelled = false;
    bool usable = services.runtime().pendingAuthorizations.with([&](auto& pending) {
        for (auto& [id, entry] : pending) {
            // Only a waiting entry matches. Its status changes within the same `with` call, so a
            // second callback with the same state finds nothing to claim.
            if (entry.stateHash != stateHash || entry.status != "waiting")
                continue;
            // An entry from the future, possible after the clock was set back, is refused; the
            // test also keeps the unsigned subtraction from wrapping around.
            if (entry.createdMillis > now || now - entry.createdMillis > windowMillis)
                continue;
            authorizationId = id;
            // An error from the bank or a missing code counts as the user's cancellation and uses
            // the entry up.
            if (error || !code) {
                entry.status = "cancelled";
                cancelled = true;
            } else {
                entry.status = "processing";
            }
            return;
        }
    });
    if (!usable)
        return Result::failure(lockError);
    if (!authorizationId)
        return Result::failure(staleState);
    if (cancelled)
        return CallbackOutcome::Cancelled;

    // From here on the entry is "processing", so each failure has to go through this helper; a
    // plain return would leave ebPollAuth reporting "processing" without end.
    auto fail = [&](const std::string& message) {
        markEntry(services.runtime(), *authorizationId, "failed");
        return Result::failure(message);
    };
    auto vault = services.loadVault();
    if (!vault)
        return fail(vault.error());
    auto reply = providerRequest(services.settings(), HttpMethod::Post, "/sessions", nlohmann::json { { "code", *code } }, vault.value());
    if (!reply.ok())
        return fail(reply.error->code);
    auto sessionId = textMember(reply.value, "session_id");
    if (!sessionId)
        return fail("unavailable");

    StoredSession session;
    session.sessionId = *sessionId;
    session.validUntil = nestedText(reply.value, "access", "valid_until");
    if (const auto* accounts = memberOf(reply.value, "accounts"); accounts && accounts->is_array()) {
        for (const auto& element : *accounts)
            session.accounts.push_back(readProviderAccount(element));
    }
    session.createdAt = formatUtcTimestamp(nowSeconds());
    std::string connectionId = randomHexId(16);
    Status saved = services.changeVault([&](VaultData& data, bool&) -> Status {
        data.sessions[connectionId] = session;
        return {};
    });
    if (!saved)
        return fail(saved.error());
    // Comes after the save, because ebPollAuth looks the connection up in the vault as soon as it
    // sees "complete".
    markEntry(services.runtime(), *authorizationId, "complete", connectionId);
    return CallbackOutcome::Completed;
}

// A cancelled consent answers null like a completed one; the difference shows in the status
// ebPollAuth returns.
Outcome<OrderedJson> ebCompleteCallbackUrl(BankServices& services, const std::string& callbackUrl)
{
    auto outcome = createSessionFromCallback(services, callbackUrl);
    if (!outcome)
        return Outcome<OrderedJson>::failure(outcome.error());
    return OrderedJson(nullptr);
}

Outcome<OrderedJson> ebPollAuth(BankServices& services, const std::string& authorizationId)
{
    auto statusOnly = [](const std::string& status) {
        OrderedJson json = OrderedJson::object();
        json["status"] = status;
        return json;
    };
    // Copied out, so the vault can be loaded without holding on to the table.
    std::optional<PendingAuthorization> entry;
    if (!services.runtime().pendingAuthorizations.with([&](auto& pending) {
            if (auto it = pending.find(authorizationId); it != pending.end())
                entry = it->second;
        }))
        return Outcome<OrderedJson>::failure(lockError);
    // Also the answer for an id whose result has already been collected.
    if (!entry)
        return statusOnly("failed");
    if (entry->status != "complete")
        return statusOnly(entry->status);

    // The entry goes only once the result can be handed over: a failed read leaves it for the next poll.
    auto vault = services.loadVault();
    if (!vault)
        return Outcome<OrderedJson>::failure(vault.error());
    bool removed = false;
    if (!services.runtime().pendingAuthorizations.with([&](auto& pending) {
            auto it = pending.find(authorizationId);
            // Looked up again because another poll may have run while the vault was loading; only
            // the one that erases the entry hands out the result.
            if (it != pending.end() && it->second.status == "complete") {
                pending.erase(it);
                removed = true;
            }
        }))
        return Outcome<OrderedJson>::failure(lockError);
    if (!removed)
        return statusOnly("failed"); // another poll took it
    auto session = entry->connectionId ? vault.value().sessions.find(*entry->connectionId) : vault.value().sessions.end();
    // The session may have been removed from the vault since the entry was completed.
    if (session == vault.value().sessions.end())
        return statusOnly("failed");
    OrderedJson result = OrderedJson::object();
    result["status"] = "complete";
    result["connectionId"] = *entry->connectionId;
    result["consentValidUntil"] = session->second.validUntil.value_or("");
    result["accounts"] = accountViews(session->second.accounts);
    return result;
}

}

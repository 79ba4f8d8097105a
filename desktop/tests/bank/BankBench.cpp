// Prints JSON benchmark rows: token signing, a vault load, one whole eb_get_transactions round
// trip (three pages) through the dispatcher against the fake provider, and 1,000 parallel
// requests to the local bank gateway.
#include "bank/BankCommands.h"
#include "bank/ProviderClient.h"
#include "bank/Vault.h"
#include "commands/Dispatcher.h"
#include "gateway/Gateway.h"
#include "platform/SecretProtectorFake.h"
#include "platform/fake/FakePlatform.h"

#include "FakeProvider.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

using namespace vn::bank;
using vn::Json;
using vn::testing::FakeProvider;
namespace fs = std::filesystem;

namespace {

// Calls work once untimed and then runs times, so work must be repeatable. runs has to be at least
// 1, or the index below would hit an empty vector.
double medianMs(int runs, const std::function<void()>& work)
{
    work(); // warm-up
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto started = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
    std::sort(times.begin(), times.end());
    // The middle of the sorted times: index 7 for 15 runs. For an even count it is the upper of
    // the two middle values, index 30 for 60 runs.
    return times[times.size() / 2];
}

// One JSON object per line. name and note are inserted unescaped, so they must not contain quotes
// or backslashes.
void row(const char* name, double ms, int runs, const char* note)
{
    std::printf("{\"name\":\"%s\",\"medianMs\":%.4f,\"runs\":%d,\"note\":\"%s\"}\n", name, ms, runs, note);
}

// Starts a connection to the local machine without waiting for it. On a non-blocking socket
// EINPROGRESS is the normal outcome; poll reports the socket writable once the connection stands.
// The caller owns the descriptor.
int connectTo(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS)
        std::abort();
    return fd;
}

// `clients` connections opened at once, each sending `request`; returns when every one has
// been answered with 200 and closed.
void parallelRequests(int port, int clients, const std::string& request)
{
    std::vector<pollfd> fds;
    for (int i = 0; i < clients; ++i)
        fds.push_back({ connectTo(port), POLLOUT, 0 });
    // answers[i] belongs to fds[i]. Entries are never removed, which keeps the two in step.
    std::vector<std::string> answers(fds.size());
    int open = clients;
    while (open > 0) {
        // Waits up to 30 seconds for activity on any connection; a stall or error ends the whole
        // program instead of producing a misleading time.
        if (::poll(fds.data(), fds.size(), 30000) <= 0)
            std::abort();
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            // Writable for the first time means that the connection attempt is over. The request
            // is short enough to be sent in one call, and if the attempt failed send reports it.
            // From then on the entry waits only for input.
            if (fds[i].events == POLLOUT) {
                if (::send(fds[i].fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
                    std::abort();
                fds[i].events = POLLIN;
                continue;
            }
            char chunk[4096];
            ssize_t n = ::recv(fds[i].fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                answers[i].append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EAGAIN)
                continue;
            // Reached when the server has closed the connection or receiving failed. The end of
            // the answer is known only by the close, so the status line is checked here and not
            // when the first bytes arrive.
            if (answers[i].rfind("HTTP/1.1 200 ", 0) != 0)
                std::abort();
            ::close(fds[i].fd);
            // poll skips entries with a negative descriptor and reports no events for them, so a
            // finished connection can stay in the list.
            fds[i].fd = -1;
            --open;
        }
    }
}

void gatewayRows(int runs, const fs::path& folder)
{
    // Client and server ends of every connection are open at once.
    rlimit files {};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // 1,000 connections take 2,000 descriptors, since both ends live in this process, and the slow
    // clients add more. A common soft limit is 1024, so it is raised as far as the hard limit
    // allows.
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    const std::string code(43, 'c');
    vn::platform::fake::FakePlatform platform;
    vn::gateway::GatewayOptions options { code, vn::gateway::defaultOriginRules(), 0, {} };
    vn::gateway::BankGateway gateway(options,
        BankEnvironment { platform.fileDialogs, platform.opener, std::make_shared<vn::platform::FakeSecretProtector>(), ProviderSettings {},
            VaultPaths { folder / "gateway", folder / "gateway" / "bank-vault", {} } });
    if (!gateway.start())
        std::abort();
    // The port is asked for after start() and has to appear in the Host header along with the
    // address.
    const std::string host = "Host: 127.0.0.1:" + std::to_string(gateway.port()) + "\r\n";
    const std::string health = "GET /health HTTP/1.1\r\n" + host + "Authorization: Bearer " + code + "\r\n\r\n";

    row("bank gateway: 1,000 parallel /health requests", medianMs(runs, [&] { parallelRequests(gateway.port(), 1000, health); }), runs,
        "1,000 connections opened at once on 127.0.0.1, each answered and closed");
    // The 100 extra connections are opened before the 1,000 requests and closed after them, all
    // inside the timed function, so their setup and closing count towards this row.
    row("bank gateway: 1,000 parallel /health requests beside 100 slow clients", medianMs(runs, [&] {
        std::vector<int> slow;
        for (int i = 0; i < 100; ++i) {
            slow.push_back(connectTo(gateway.port()));
            ::send(slow.back(), "GET /health HTTP/1.1\r\n", 23, MSG_NOSIGNAL);
        }
        parallelRequests(gateway.port(), 1000, health);
        for (int fd : slow)
            ::close(fd);
    }), runs, "100 clients hold a request line unfinished meanwhile");
}

}

int main()
{
    // Text that is not a number gives 0 from atoi and is raised to 1, the least medianMs can
    // handle. The quick measurements below use four times this count, 60 by default.
    int runs = std::getenv("VN_BENCH_RUNS") ? std::max(1, std::atoi(std::getenv("VN_BENCH_RUNS"))) : 15;
    const std::string appId = "bench-app-0001";
    auto keys = vn::testing::makeRsaKeyPair();
    ProviderSettings defaults;

    row("bank: sign provider token (RS256, 2048-bit)", medianMs(runs * 4, [&] {
        auto token = signProviderToken(appId, keys.privatePkcs8, defaults);
        if (!token)
            std::abort();
    }), runs * 4, "key parsed and token signed, as per request");

    // An array and not a pointer to a literal, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/vn-bank-bench-XXXXXX";
    fs::path folder = mkdtemp(pattern);
    int status = 0;
    {
        // The provider gets the public half of the key pair whose private half signs the tokens.
        // It lives in this block together with the dispatcher, so both are gone before the gateway
        // is measured.
        FakeProvider provider(FakeProvider::Expectations { appId, keys.publicPem });
        FakeProvider::Account account;
        account.record = Json { { "uid", "acc-1" }, { "identification_hash", "hash-1" }, { "name", "Giro" }, { "cash_account_type", "CACC" } };
        // Three pages of 50 make the 150 bookings counted later. Amounts run from 0.25 to 149.25
        // and the entry references from e0-0 to e2-49, so no two bookings are alike.
        for (int page = 0; page < 3; ++page) {
            Json list = Json::array();
            for (int i = 0; i < 50; ++i) {
                list.push_back(Json { { "status", "BOOK" }, { "transaction_amount", { { "amount", std::to_string(page * 50 + i) + ".25" }, { "currency", "EUR" } } },
                    { "credit_debit_indicator", i % 2 ? "DBIT" : "CRDT" }, { "creditor", { { "name", "Händler " + std::to_string(i) } } },
                    { "booking_date", "2024-03-15" }, { "remittance_information", Json::array({ "Rechnung", std::to_string(i) }) },
                    { "entry_reference", "e" + std::to_string(page) + "-" + std::to_string(i) } });
            }
            account.transactionPages.push_back(list);
        }
        provider.addAccount("acc-1", account);
        provider.setGrantedAccounts({ "acc-1" }, "2999-01-01T00:00:00Z");

        ProviderSettings settings;
        settings.apiBase = provider.baseUrl();
        // The requests go over HTTPS to the fake, so the client is given the fake's own CA file.
        settings.extraCaFile = provider.caFile();
        VaultPaths paths = vaultPathsUnder(folder, "app.vellanorda.finance");
        auto protector = std::make_shared<vn::platform::FakeSecretProtector>();
        VaultData vault;
        vault.appId = appId;
        vault.privateKeyPem = keys.privatePkcs8;
        // Ties the stored data to the fake: the key "c0" is the connectionId requested below,
        // "acc-1" is the account's uid at the provider and "hash-1" its identification hash.
        vault.sessions["c0"] = StoredSession { "session-0", "2999-01-01T00:00:00Z", { { "acc-1", "hash-1", "Giro", "", "EUR", "checking" } }, "2024-01-01T00:00:00.000Z", false };
        vn::platform::fake::FakePlatform platform;
        auto runtime = std::make_shared<BankRuntime>();
        // Saved with the same paths and protector that the commands and the reader below are
        // given, as they have to open this very vault.
        if (!BankVault(paths, *protector).save(vault)) {
            std::fprintf(stderr, "vault save failed\n");
            return 1;
        }
        {
            vn::Dispatcher dispatcher;
            registerBankCommands(dispatcher, runtime, BankEnvironment { platform.fileDialogs, platform.opener, protector, settings, paths });

            BankVault reader(paths, *protector);
            row("bank: vault load (unwrap key, decrypt, read)", medianMs(runs * 4, [&] {
                if (!reader.load())
                    std::abort();
            }), runs * 4, "one session, 2048-bit key");

            // The account is addressed by its hash, not by the provider's uid. The date range
            // includes 2024-03-15, the booking date of all the entries.
            Json args = { { "connectionId", "c0" }, { "providerAccountId", "hash-1" }, { "from", "2024-03-01" }, { "to", "2024-03-31" } };
            row("bank: eb_get_transactions round trip (3 pages, 150 bookings)", medianMs(runs, [&] {
                auto reply = dispatcher.invokeAndWaitParsed("eb_get_transactions", args);
                // The transactions are looked at only if the reply is ok. A wrong result is
                // printed and turns the exit status to 1, while the remaining runs and rows still
                // go ahead.
                if (!reply.ok || reply.value["transactions"].size() != 150) {
                    std::fprintf(stderr, "eb_get_transactions: %s\n", reply.value.dump().c_str());
                    status = 1;
                }
            }), runs, "dispatcher, vault load, 3 signed HTTPS requests to 127.0.0.1");
        }
    }
    gatewayRows(runs, folder);
    // Failing to remove the folder does not change the exit status.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return status;
}

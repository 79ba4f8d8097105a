// Prints JSON benchmark rows: token signing, a vault load, and one whole eb_get_transactions
// round trip (three pages) through the dispatcher against the fake provider.
#include "bank/BankCommands.h"
#include "bank/ProviderClient.h"
#include "bank/Vault.h"
#include "commands/Dispatcher.h"
#include "platform/SecretProtectorFake.h"
#include "platform/fake/FakePlatform.h"

#include "FakeProvider.h"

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
    return times[times.size() / 2];
}

void row(const char* name, double ms, int runs, const char* note)
{
    std::printf("{\"name\":\"%s\",\"medianMs\":%.4f,\"runs\":%d,\"note\":\"%s\"}\n", name, ms, runs, note);
}

}

int main()
{
    int runs = std::getenv("VN_BENCH_RUNS") ? std::max(1, std::atoi(std::getenv("VN_BENCH_RUNS"))) : 15;
    const std::string appId = "bench-app-0001";
    auto keys = vn::testing::makeRsaKeyPair();
    ProviderSettings defaults;

    row("bank: sign provider token (RS256, 2048-bit)", medianMs(runs * 4, [&] {
        auto token = signProviderToken(appId, keys.privatePkcs8, defaults);
        if (!token)
            std::abort();
    }), runs * 4, "key parsed and token signed, as per request");

    char pattern[] = "/tmp/vn-bank-bench-XXXXXX";
    fs::path folder = mkdtemp(pattern);
    int status = 0;
    {
        FakeProvider provider(FakeProvider::Expectations { appId, keys.publicPem });
        FakeProvider::Account account;
        account.record = Json { { "uid", "acc-1" }, { "identification_hash", "hash-1" }, { "name", "Giro" }, { "cash_account_type", "CACC" } };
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
        settings.extraCaFile = provider.caFile();
        VaultPaths paths = vaultPathsUnder(folder, "app.vellanorda.finance");
        auto protector = std::make_shared<vn::platform::FakeSecretProtector>();
        VaultData vault;
        vault.appId = appId;
        vault.privateKeyPem = keys.privatePkcs8;
        vault.sessions["c0"] = StoredSession { "session-0", "2999-01-01T00:00:00Z", { { "acc-1", "hash-1", "Giro", "", "EUR", "checking" } }, "2024-01-01T00:00:00.000Z", false };
        vn::platform::fake::FakePlatform platform;
        auto runtime = std::make_shared<BankRuntime>();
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

            Json args = { { "connectionId", "c0" }, { "providerAccountId", "hash-1" }, { "from", "2024-03-01" }, { "to", "2024-03-31" } };
            row("bank: eb_get_transactions round trip (3 pages, 150 bookings)", medianMs(runs, [&] {
                auto reply = dispatcher.invokeAndWaitParsed("eb_get_transactions", args);
                if (!reply.ok || reply.value["transactions"].size() != 150) {
                    std::fprintf(stderr, "eb_get_transactions: %s\n", reply.value.dump().c_str());
                    status = 1;
                }
            }), runs, "dispatcher, vault load, 3 signed HTTPS requests to 127.0.0.1");
        }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return status;
}

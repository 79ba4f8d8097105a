// The fake open-banking provider as a process of its own, for tests that drive the real window.
//
//   vn_fake_provider_server --app-id ID --public-key FILE [--institutions FILE] [--grant FILE]
//
// --institutions: a JSON list, the reply's `aspsps`. --grant: {"validUntil": text or null,
// "accounts": [account records with `uid`]}, granted to every session made from a code. An account
// record may carry "balances" (the reply's list) and "transactionPages" (a list of pages, each a
// list of transactions); they are served, not sent as part of the record.
// Prints one JSON line {"baseUrl": ..., "caFile": ...} once it listens, then reads commands from
// standard input, one a line, each answered with one JSON line:
//   requests   every request so far: [{method, target, tokenValid}]
//   code       {"code": ...}, a code that POST /sessions accepts once
// It stops when standard input closes.
#include "FakeProvider.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}

int main(int argc, char** argv)
{
    std::string appId, publicKeyFile, institutionsFile, grantFile;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        if (name == "--app-id")
            appId = argv[i + 1];
        else if (name == "--public-key")
            publicKeyFile = argv[i + 1];
        else if (name == "--institutions")
            institutionsFile = argv[i + 1];
        else if (name == "--grant")
            grantFile = argv[i + 1];
        else {
            std::fprintf(stderr, "unknown option %s\n", name.c_str());
            return 2;
        }
    }
    if (appId.empty() || publicKeyFile.empty()) {
        std::fprintf(stderr, "usage: %s --app-id ID --public-key FILE [--institutions FILE]\n", argv[0]);
        return 2;
    }

    try {
        vn::testing::FakeProvider::Expectations expectations;
        expectations.appId = appId;
        expectations.publicKeyPem = readFile(publicKeyFile);
        vn::testing::FakeProvider provider(expectations);
        if (!institutionsFile.empty()) {
            auto institutions = nlohmann::json::parse(readFile(institutionsFile));
            if (!institutions.is_array())
                throw std::runtime_error("the institutions file must hold a JSON list");
            provider.setInstitutions(std::move(institutions));
        }
        if (!grantFile.empty()) {
            auto grant = nlohmann::json::parse(readFile(grantFile));
            if (!grant.is_object() || !grant.contains("accounts") || !grant["accounts"].is_array())
                throw std::runtime_error("the grant file must hold {validUntil, accounts}");
            std::vector<std::string> uids;
            for (const auto& record : grant["accounts"]) {
                std::string uid = record.value("uid", "");
                vn::testing::FakeProvider::Account account;
                account.record = record;
                if (record.contains("balances"))
                    account.balances = record["balances"];
                if (record.contains("transactionPages") && record["transactionPages"].is_array())
                    account.transactionPages = record["transactionPages"].get<std::vector<nlohmann::json>>();
                account.record.erase("balances");
                account.record.erase("transactionPages");
                provider.addAccount(uid, std::move(account));
                uids.push_back(uid);
            }
            std::optional<std::string> validUntil;
            if (grant.contains("validUntil") && grant["validUntil"].is_string())
                validUntil = grant["validUntil"].get<std::string>();
            provider.setGrantedAccounts(std::move(uids), std::move(validUntil));
        }

        std::cout << nlohmann::json { { "baseUrl", provider.baseUrl() }, { "caFile", provider.caFile().string() } }.dump()
                  << std::endl;

        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "requests") {
                auto list = nlohmann::json::array();
                for (const auto& request : provider.requests())
                    list.push_back({ { "method", request.method }, { "target", request.target }, { "tokenValid", request.tokenValid } });
                std::cout << list.dump() << std::endl;
            } else if (line == "code") {
                std::cout << nlohmann::json { { "code", provider.issueCode() } }.dump() << std::endl;
            } else if (!line.empty()) {
                std::cout << nlohmann::json { { "error", "unknown command" } }.dump() << std::endl;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fake provider: %s\n", e.what());
        return 1;
    }
    return 0;
}

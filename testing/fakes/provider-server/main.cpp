// The fake open-banking provider as a process of its own, for tests that drive the real window.
//
//   vn_fake_provider_server --app-id ID --public-key FILE [--institutions FILE]
//
// Prints one JSON line {"baseUrl": ..., "caFile": ...} once it listens, then reads commands from
// standard input, one a line:
//   requests   prints a JSON line with every request so far: [{method, target, tokenValid}]
// It stops when standard input closes.
#include "FakeProvider.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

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
    std::string appId, publicKeyFile, institutionsFile;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        if (name == "--app-id")
            appId = argv[i + 1];
        else if (name == "--public-key")
            publicKeyFile = argv[i + 1];
        else if (name == "--institutions")
            institutionsFile = argv[i + 1];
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

        std::cout << nlohmann::json { { "baseUrl", provider.baseUrl() }, { "caFile", provider.caFile().string() } }.dump()
                  << std::endl;

        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "requests") {
                auto list = nlohmann::json::array();
                for (const auto& request : provider.requests())
                    list.push_back({ { "method", request.method }, { "target", request.target }, { "tokenValid", request.tokenValid } });
                std::cout << list.dump() << std::endl;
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

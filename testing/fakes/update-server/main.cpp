// The fake update server as a process of its own, for the window test.
//
//   vn_fake_update_server
//
// Prints one JSON line {"baseUrl": ..., "caFile": ...} once it listens, then reads commands from
// standard input, one a line, each answered with one JSON line:
//   manifest FILE                  serve FILE's text at /updates/latest.json ("{{base}}" = base address)
//   artifact NAME FILE [HOLD]      serve FILE at /artifacts/NAME; with HOLD, wait after that many bytes
//   release                        let every held reply go on
//   state                          {"holding": n, "requests": [paths]}
// It stops when standard input closes.
#include "FakeUpdateServer.h"

#include <nlohmann/json.hpp>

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

int main()
{
    try {
        vn::testing::FakeUpdateServer server;
        std::cout << nlohmann::json{{"baseUrl", server.baseUrl()}, {"caFile", server.caFile().string()}}.dump() << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream words(line);
            std::string command;
            words >> command;
            nlohmann::json answer{{"ok", true}};
            try {
                if (command == "manifest") {
                    std::string file;
                    words >> file;
                    server.setManifest({200, readFile(file), {}, {}});
                } else if (command == "artifact") {
                    std::string name, file;
                    words >> name >> file;
                    vn::testing::FakeUpdateServer::Reply reply{200, readFile(file), {}, {}};
                    std::size_t hold = 0;
                    if (words >> hold)
                        reply.holdAfter = hold;
                    server.setArtifact(name, std::move(reply));
                } else if (command == "release") {
                    server.release();
                } else if (command == "state") {
                    answer["holding"] = server.holding();
                    answer["requests"] = server.requests();
                } else {
                    answer = {{"ok", false}, {"error", "unknown command " + command}};
                }
            } catch (const std::exception& e) {
                answer = {{"ok", false}, {"error", e.what()}};
            }
            std::cout << answer.dump() << std::endl;
        }
    } catch (const std::exception& e) {
        std::cerr << "fake update server: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}

#pragma once

#include "bank/BankCommands.h"
#include "bank/BankRuntime.h"
#include "commands/Dispatcher.h"
#include "gateway/HttpServer.h"
#include "platform/FileDialogs.h"
#include "platform/Opener.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}

namespace vn::gateway {

// Origins whose pages may call the gateway from a browser. An entry is an exact origin
// ("https://plan.example.org") or a loopback name, which stands for it on every port and
// scheme ("127.0.0.1", "localhost").
struct OriginRule {
    std::string value;
};
std::vector<OriginRule> defaultOriginRules();
bool isAllowedOrigin(const std::vector<OriginRule>& rules, const std::string& origin);

// The calendar date of a moment in Europe/Berlin (central European time with EU summer time).
std::string berlinDate(std::chrono::system_clock::time_point moment);

// The gateway's pairing code, kept in `file` (mode 0600, its folder 0700); made on first use
// from 32 random bytes (43 characters of Base64url), or anew when `renew` is set.
struct PairingCode {
    std::string code;
    bool created = false;
};
std::optional<PairingCode> loadOrCreatePairingCode(const std::filesystem::path& file, bool renew, std::string& error);

// Compares a presented bearer code with the pairing code in time that does not depend on where
// they differ or how long either is.
bool codeMatches(const std::string& presented, const std::string& code);

struct GatewayOptions {
    std::string pairingCode;
    std::vector<OriginRule> allowedOrigins = defaultOriginRules();
    // 0 picks a free port.
    int port = 4341;
    HttpLimits http;
};

// The local bank gateway of the web edition: the bank commands over HTTP on 127.0.0.1.
// Every route but the bank's return to /callback needs "Authorization: Bearer <pairing code>";
// browsers are answered only for allowed origins.
class BankGateway {
public:
    // `environment.opener` is used only for authorisations that ask to open the browser.
    BankGateway(GatewayOptions options, bank::BankEnvironment environment, std::shared_ptr<bank::BankRuntime> runtime = std::make_shared<bank::BankRuntime>());
    ~BankGateway();
    BankGateway(const BankGateway&) = delete;
    BankGateway& operator=(const BankGateway&) = delete;

    // Binds 127.0.0.1 and serves on threads of its own; false when the port cannot be bound.
    bool start();
    void stop();
    int port() const { return m_port; }
    std::string baseUrl() const;

    // The command table behind the routes (for set-up and tests).
    Dispatcher& commands() { return *m_commands; }

private:
    void handle(const httplib::Request&, httplib::Response&);
    void route(const httplib::Request&, httplib::Response&, const std::vector<std::string>& segments);
    void reply(httplib::Response&, const Reply&);
    void callback(const httplib::Request&, httplib::Response&);

    GatewayOptions m_options;
    std::shared_ptr<bank::BankRuntime> m_runtime;
    std::unique_ptr<platform::Opener> m_quietOpener;
    std::unique_ptr<Dispatcher> m_commands;      // opens the browser
    std::unique_ptr<Dispatcher> m_quietCommands; // never does
    std::unique_ptr<HttpServer> m_server;
    int m_port = 0;
};

// Answers the key-file dialog of the set-up with one given path.
class PresetFileDialogs : public platform::FileDialogs {
public:
    explicit PresetFileDialogs(std::optional<std::filesystem::path> path = std::nullopt) : m_path(std::move(path)) {}
    platform::DialogResult save(const platform::SaveDialogOptions&) override { return platform::DialogResult::cancelled(); }
    platform::DialogResult open(const platform::OpenDialogOptions&) override
    {
        return m_path ? platform::DialogResult::chosen(*m_path) : platform::DialogResult::cancelled();
    }

private:
    std::optional<std::filesystem::path> m_path;
};

// Stores application id, key file and redirect address through the bank commands; the error
// text of the step that failed, or nothing.
std::optional<std::string> configureGateway(Dispatcher& commands, const std::string& appId, const std::string& redirectUrl);

}

// The local bank gateway of the web edition: the desktop host's bank commands over HTTP on
// 127.0.0.1, for a browser page that pairs with the code printed here.
//
//   vellanorda-gateway [--port N] [--data FOLDER] [--allow-origin ORIGIN]... [--new-code]
//                      [--app-id ID --key FILE.pem [--redirect URL]]
//
// --app-id/--key store the Enable Banking application (id and private key) in the gateway's
// vault before it serves; the redirect address defaults to http://127.0.0.1:<port>/callback,
// which the gateway itself answers. --allow-origin adds an origin whose pages may call the
// gateway (127.0.0.1 and localhost on every port are always allowed). --new-code replaces the
// pairing code. Stops on SIGINT or SIGTERM.
#include "assets/AppConfig.h"
#include "bank/BankCommands.h"
#include "gateway/Gateway.h"
#include "platform/linux/GtkBackends.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sys/resource.h>
#include <string>
#include <vector>

namespace {

int usage(const char* program)
{
    std::fprintf(stderr,
        "Aufruf: %s [--port N] [--data ORDNER] [--allow-origin ORIGIN]... [--new-code]\n"
        "          [--app-id ID --key DATEI.pem [--redirect URL]]\n",
        program);
    return 2;
}

}

int main(int argc, char** argv)
{
    int port = 4341;
    std::optional<std::filesystem::path> dataFolder;
    std::vector<vn::gateway::OriginRule> origins = vn::gateway::defaultOriginRules();
    std::string appId, redirectUrl;
    std::optional<std::filesystem::path> keyFile;
    bool newCode = false;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        bool hasValue = i + 1 < argc;
        if (name == "--new-code") {
            newCode = true;
        } else if (name == "--port" && hasValue) {
            try {
                port = std::stoi(argv[++i]);
            } catch (...) {
                return usage(argv[0]);
            }
            if (port < 0 || port > 65535)
                return usage(argv[0]);
        } else if (name == "--data" && hasValue) {
            dataFolder = std::filesystem::absolute(argv[++i]);
        } else if (name == "--allow-origin" && hasValue) {
            std::string origin = argv[++i];
            if (!vn::gateway::isAllowedOrigin({ { origin } }, origin)) {
                std::fprintf(stderr, "Ungültiger Origin (erwartet http(s)://host[:port]): %s\n", origin.c_str());
                return 2;
            }
            origins.push_back({ origin });
        } else if (name == "--app-id" && hasValue) {
            appId = argv[++i];
        } else if (name == "--key" && hasValue) {
            keyFile = std::filesystem::absolute(argv[++i]);
        } else if (name == "--redirect" && hasValue) {
            redirectUrl = argv[++i];
        } else {
            return usage(argv[0]);
        }
    }
    if (appId.empty() != !keyFile)
        return usage(argv[0]);

    // Every client holds a descriptor until it is answered or dropped; take what the system allows.
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    // Signals are taken by sigwait below, on this thread only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::string identifier = std::string(vn::config::identifier) + ".gateway";
    vn::bank::VaultPaths paths = dataFolder ? vn::bank::VaultPaths { *dataFolder, *dataFolder / "bank-vault", {} }
                                            : vn::bank::vaultPathsFromEnvironment(identifier);
    // The older Windows bank folder belongs to the desktop application, not to the gateway.
    paths.legacyFolder.clear();

    std::string error;
    auto pairing = vn::gateway::loadOrCreatePairingCode(paths.dataFolder / "pairing-code", newCode, error);
    if (!pairing) {
        std::fprintf(stderr, "Kopplungs-Code nicht verfügbar: %s\n", error.c_str());
        return 1;
    }

    vn::gateway::PresetFileDialogs dialogs(keyFile);
    vn::platform::gtk::GioOpener opener;
    vn::gateway::GatewayOptions options { pairing->code, origins, port, {} };
    vn::gateway::BankGateway gateway(options,
        vn::bank::BankEnvironment { dialogs, opener, vn::platform::createUserSecretProtector(paths.dataFolder),
            vn::bank::providerSettingsFromEnvironment(), paths });
    if (!gateway.start()) {
        std::fprintf(stderr, "127.0.0.1:%d ist belegt: läuft das Bank-Gateway schon?\n", port);
        return 1;
    }
    if (!appId.empty()) {
        std::string redirect = redirectUrl.empty() ? gateway.baseUrl() + "/callback" : redirectUrl;
        if (auto failed = vn::gateway::configureGateway(gateway.commands(), appId, redirect)) {
            std::fprintf(stderr, "Einrichtung fehlgeschlagen: %s\n", failed->c_str());
            gateway.stop();
            return 1;
        }
        std::printf("Enable-Banking-Zugang gespeichert (Redirect-URL %s).\n", redirect.c_str());
    }
    std::printf("Bank-Gateway: %s\nKopplungs-Code: %s\n", gateway.baseUrl().c_str(), pairing->code.c_str());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    gateway.stop();
    return 0;
}

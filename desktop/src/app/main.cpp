// VELLANORDA desktop host: one window with the embedded front end and the command dispatcher.
#include "app/AppContext.h"
#include "app/CommandLine.h"
#include "app/CommandSetup.h"
#include "app/MainWindow.h"
#include "app/StartFailure.h"
#include "assets/AppConfig.h"
#include "assets/AssetTable.h"
#include "platform/linux/ExecutableInstaller.h"
#include "platform/linux/GtkBackends.h"
#include "updater/Updater.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <string>
#include <vector>

namespace {

int startFailed(vn::app::StartFailure failure, const std::string& why)
{
    std::fprintf(stderr, "%s\n", vn::app::startFailureMessage(failure, why).c_str());
    return vn::app::startFailureExitCode;
}

vn::updater::UpdaterSettings updaterSettings()
{
    auto settings = vn::updater::configuredUpdaterSettings();
#ifdef VN_UPDATER_TEST_OVERRIDES
    // Only in the window tests' own build: endpoint, trusted certificates and key made by the test.
    if (const char* endpoint = std::getenv("VELLANORDA_UPDATE_ENDPOINT"))
        settings.endpoint = endpoint;
    if (const char* caFile = std::getenv("VELLANORDA_UPDATE_CA_FILE"))
        settings.http.caFile = caFile;
    if (const char* key = std::getenv("VELLANORDA_UPDATER_PUBKEY"))
        settings.publicKey = key;
#endif
    return settings;
}

} // namespace

int main(int argc, char** argv)
{
    // A write past the file-size limit then fails with EFBIG, which the writers report and clean
    // up after, instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    auto parsed = vn::app::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed)
        return startFailed(vn::app::StartFailure::Application, parsed.error());
    vn::app::WindowOptions options = parsed.value();
#ifdef VN_DEV_SERVER
    options.devUrl = std::string(vn::config::devUrl);
#endif
    g_set_prgname("vellanorda");
    g_set_application_name(std::string(vn::config::productName).c_str());

    // Facilities, in order: dialogs and message boxes, notifications, opener, updater (the
    // installer replaces this executable and starts it again with the same arguments).
    vn::platform::gtk::DialogOwner owner;
    vn::platform::gtk::GtkMessageBox messageBox(owner);
    vn::platform::gtk::GtkFileDialogs fileDialogs(owner);
    vn::platform::gtk::LibnotifyNotifier notifier{std::string(vn::config::productName)};
    vn::platform::gtk::GioOpener opener;
    auto executable = vn::platform::linux_files::runningExecutable();
    if (!executable)
        return startFailed(vn::app::StartFailure::Application, executable.error());
    std::vector<std::string> arguments(argv, argv + argc);
    vn::platform::linux_files::ExecutableInstaller installer(executable.value(),
        [arguments](const std::filesystem::path& program) { return vn::platform::linux_files::execute(program, arguments); });
    vn::platform::gtk::WebViewEvents pageEvents;
    vn::platform::Platform platform{messageBox, fileDialogs, notifier, opener, installer, pageEvents};

    vn::Dispatcher dispatcher;
    try {
        vn::app::buildCommandTable(dispatcher, platform, updaterSettings());
    } catch (const std::exception& e) {
        return startFailed(vn::app::StartFailure::Application, e.what());
    }

    auto outcome = vn::app::buildAppContextOnThread(vn::assets::embeddedAssets());
    if (outcome.failure == vn::app::ContextFailure::Thread)
        return startFailed(vn::app::StartFailure::Thread, outcome.message);
    if (outcome.failure == vn::app::ContextFailure::Context)
        return startFailed(vn::app::StartFailure::Context, outcome.message);

    if (!gtk_init_check(&argc, &argv))
        return startFailed(vn::app::StartFailure::Application, "keine Anzeige verfügbar (DISPLAY)");

    vn::app::StartFailure windowFailure = vn::app::StartFailure::Setup;
    auto window = vn::app::createMainWindow(outcome.context, dispatcher, platform, owner, options, windowFailure);
    if (!window)
        return startFailed(windowFailure, window.error());
    pageEvents.attach(window.value()->webView());
    // A session's end or a plain kill closes the window as its close button does.
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        g_unix_signal_add(signal, +[](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_CONTINUE; }, nullptr);
    gtk_main();

    pageEvents.attach(nullptr);
    vn::app::closeMainWindow(std::move(window.value()), std::chrono::seconds(10));
    // Async commands may still wait for a dialog of the loop that ended; nothing is left to save
    // (files are flushed when written), so end without unwinding them.
    std::fflush(nullptr);
    std::_Exit(0);
}

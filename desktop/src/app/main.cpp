// VELLANORDA desktop host: one window with the embedded front end and the command dispatcher.
#include "app/AppContext.h"
#include "app/CommandSetup.h"
#include "app/MainWindow.h"
#include "assets/AppConfig.h"
#include "assets/AssetTable.h"
#include "platform/linux/GtkBackends.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtk/gtk.h>
#include <string>

namespace {

constexpr int startFailure = 101;

int startFailed(const std::string& why)
{
    std::fprintf(stderr, "VELLANORDA konnte nicht gestartet werden: %s\n", why.c_str());
    return startFailure;
}

} // namespace

int main(int argc, char** argv)
{
    vn::app::WindowOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0)
            options.automation = vn::app::Automation::On;
    }
#ifdef VN_DEV_SERVER
    options.devUrl = std::string(vn::config::devUrl);
#endif
    g_set_prgname("vellanorda");
    g_set_application_name(std::string(vn::config::productName).c_str());

    // Facilities, in order: dialogs and message boxes, notifications, opener. (Updates run
    // inside their own commands.)
    vn::platform::gtk::DialogOwner owner;
    vn::platform::gtk::GtkMessageBox messageBox(owner);
    vn::platform::gtk::GtkFileDialogs fileDialogs(owner);
    vn::platform::gtk::LibnotifyNotifier notifier{std::string(vn::config::productName)};
    vn::platform::gtk::GioOpener opener;
    vn::platform::Platform platform{messageBox, fileDialogs, notifier, opener};

    vn::Dispatcher dispatcher;
    try {
        vn::app::buildCommandTable(dispatcher, platform);
    } catch (const std::exception& e) {
        return startFailed(e.what());
    }

    auto outcome = vn::app::buildAppContextOnThread(vn::assets::embeddedAssets());
    if (outcome.failure == vn::app::ContextFailure::Thread) {
        std::fprintf(stderr, "%s\n", outcome.message.c_str());
        return startFailure;
    }
    if (outcome.failure == vn::app::ContextFailure::Context) {
        std::fprintf(stderr, "the generated application context failed during creation: %s\n", outcome.message.c_str());
        return startFailure;
    }

    if (!gtk_init_check(&argc, &argv))
        return startFailed("keine Anzeige verfügbar (DISPLAY)");

    auto window = vn::app::createMainWindow(outcome.context, dispatcher, platform, owner, options);
    if (!window) {
        std::fprintf(stderr, "VELLANORDA: setup failed: %s\n", window.error().c_str());
        return startFailure;
    }
    gtk_main();
    // Async commands may still wait for a dialog of the loop that just ended; nothing is left to
    // save (files are flushed when written), so end without unwinding them.
    std::fflush(nullptr);
    std::_Exit(0);
}

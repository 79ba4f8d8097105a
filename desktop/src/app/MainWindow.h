#pragma once

#include "app/AppContext.h"
#include "commands/Dispatcher.h"
#include "commands/Result.h"
#include "platform/Platform.h"
#include "platform/linux/GtkBackends.h"

#include <memory>
#include <string>

namespace vn::app {

enum class Automation { Off, On };

struct WindowOptions {
    Automation automation = Automation::Off;
    std::string devUrl; // non-empty in development builds: load it instead of the embedded pages
};

class MainWindow;

// Creates the web context (app:// scheme, scripts, bridge) and the one window "main". Call on the
// GTK thread after gtk_init. The dispatcher and platform must outlive the window.
Result<std::unique_ptr<MainWindow>> createMainWindow(const AppContext& context, Dispatcher& dispatcher,
    const platform::Platform& platform, platform::gtk::DialogOwner& owner, const WindowOptions& options);

class MainWindow {
public:
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    struct State;

private:
    friend Result<std::unique_ptr<MainWindow>> createMainWindow(const AppContext&, Dispatcher&, const platform::Platform&,
        platform::gtk::DialogOwner&, const WindowOptions&);
    explicit MainWindow(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace vn::app

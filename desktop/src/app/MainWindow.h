#pragma once

#include "app/AppContext.h"
#include "app/CommandLine.h"
#include "app/StartFailure.h"
#include "commands/Dispatcher.h"
#include "util/Result.h"
#include "platform/Platform.h"
#include "platform/linux/GtkBackends.h"

#include <chrono>
#include <memory>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace vn::app {

class MainWindow;

// Creates the web context (app:// scheme, scripts, bridge) and the one window "main". Call on the
// GTK thread after gtk_init. The dispatcher and platform must outlive the window. On failure
// `failure` tells a web context or web view that could not be made (Application) from a window
// that could not be made (Setup).
Result<std::unique_ptr<MainWindow>> createMainWindow(const AppContext& context, Dispatcher& dispatcher,
    const platform::Platform& platform, platform::gtk::DialogOwner& owner, const WindowOptions& options,
    StartFailure& failure);

// Closes the window and ends the web engine's session in order: the page goes, then the session,
// whose storage process closes the page's databases (folding their write-ahead logs, which hold
// the latest writes in clear, back into them) and ends. Runs the main loop until the engine's
// processes have ended, at most `limit`. Call after the main loop has stopped.
void closeMainWindow(std::unique_ptr<MainWindow> window, std::chrono::milliseconds limit);

class MainWindow {
public:
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    WebKitWebView* webView() const;

    struct State;

private:
    friend void closeMainWindow(std::unique_ptr<MainWindow>, std::chrono::milliseconds);
    friend Result<std::unique_ptr<MainWindow>> createMainWindow(const AppContext&, Dispatcher&, const platform::Platform&,
        platform::gtk::DialogOwner&, const WindowOptions&, StartFailure&);
    explicit MainWindow(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace vn::app

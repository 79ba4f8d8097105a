#pragma once

#include "util/Result.h"

#include <string>
#include <vector>

namespace vn::app {

enum class Automation { Off, On };

struct WindowOptions {
    Automation automation = Automation::Off;
    std::string dataDir; // with automation: the folder of a persistent web store (else a throw-away one)
    std::string devUrl; // non-empty in development builds: load it instead of the embedded pages
};

// Reads the host's arguments (without the program name). "--automation" lets WebKitWebDriver
// drive the window on a throw-away web store; "--data-dir FOLDER", only together with it, keeps
// that store in FOLDER instead, so that tests can quit and restart on the same data. Other
// arguments are ignored. The arguments are fixed by whoever starts the host, never by a page.
Result<WindowOptions> parseCommandLine(const std::vector<std::string>& args);

} // namespace vn::app

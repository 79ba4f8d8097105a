#pragma once

#include <string>
#include <string_view>

namespace vn::app {

// Why the host could not start; every kind ends the process with exit code 101.
enum class StartFailure {
    Thread,      // the context thread could not be created
    Context,     // building the application context failed on its thread
    Application, // building or running the application (display, web context, web view) failed
    Setup,       // the setup step could not create the main window
};

inline constexpr int startFailureExitCode = 101;

// The one line written to standard error for a failed start.
std::string startFailureMessage(StartFailure failure, std::string_view error);

} // namespace vn::app

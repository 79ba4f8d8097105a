/*
 * Turns a failure kind and its detail text into the line the host prints before it exits.
 */
#include "app/StartFailure.h"

namespace vn::app {

std::string startFailureMessage(StartFailure failure, std::string_view error)
{
    std::string cause(error);
    switch (failure) {
    // The text is fixed, so `error` is dropped here.
    case StartFailure::Thread:
        return "unable to create thread with 8MiB stack";
    case StartFailure::Context:
        return "the generated application context failed during creation: " + cause;
    case StartFailure::Application:
        return "VELLANORDA konnte nicht gestartet werden: " + cause;
    case StartFailure::Setup:
        return "VELLANORDA: setup failed: " + cause;
    }
    // Reached only by a value outside the enumerators.
    return cause;
}

} // namespace vn::app

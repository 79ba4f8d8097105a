#pragma once

#include "util/Result.h"

#include <memory>
#include <string_view>

namespace vn::platform {

// A downloaded update on its way into place: its bytes are written here as they arrive, into a
// place no other user can reach. Destroying it removes whatever was not installed.
class StagedUpdate {
public:
    virtual ~StagedUpdate() = default;
    virtual Result<void> write(std::string_view bytes) = 0;
};

// Replaces the installed application by a verified update and starts the new version. Callable
// from any thread.
class Installer {
public:
    virtual ~Installer() = default;
    // A fresh, private place for one download.
    virtual Result<std::unique_ptr<StagedUpdate>> stage() = 0;
    // Puts exactly the staged bytes in place of the application in one step, then starts the new
    // version in place of this process. Returns only when installing failed (the application is
    // unchanged then) or when the new version could not be started (it runs from the next start).
    virtual Result<void> install(StagedUpdate& staged) = 0;
};

} // namespace vn::platform

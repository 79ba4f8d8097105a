#pragma once

#include "platform/FileDialogs.h"
#include "platform/Installer.h"
#include "platform/MessageBox.h"
#include "platform/Notifier.h"
#include "platform/Opener.h"
#include "platform/PageEvents.h"

namespace vn::platform {

// The facilities the commands use, borrowed from whoever owns them (the app or a test).
struct Platform {
    MessageBox& messageBox;
    FileDialogs& fileDialogs;
    Notifier& notifier;
    Opener& opener;
    Installer& installer;
    PageEvents& pageEvents;
};

} // namespace vn::platform

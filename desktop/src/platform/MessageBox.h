#pragma once

#include <string>

namespace vn::platform {

enum class MessageButtons {
    Ok,
    OkCancel,
};

enum class MessageAnswer {
    Ok,
    Cancel,
};

// Modal message box owned by the main window. Blocks the calling thread until answered;
// callable from any thread (the backend runs it on the main loop).
class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual MessageAnswer show(const std::string& title, const std::string& message, MessageButtons buttons) = 0;
};

} // namespace vn::platform

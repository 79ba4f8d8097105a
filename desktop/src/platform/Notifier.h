#pragma once

#include "util/Result.h"

#include <string>

namespace vn::platform {

// Desktop notifications. Callable from any thread; must not block for long.
class Notifier {
public:
    virtual ~Notifier() = default;
    // Fails with the facility's own error text.
    virtual Result<void> show(const std::string& title, const std::string& body) = 0;
};

} // namespace vn::platform

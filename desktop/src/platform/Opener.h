#pragma once

#include "util/Result.h"

#include <string>

namespace vn::platform {

// Hands an address (https:, mailto:, tel:, ...) to the system's default handler.
// Does not wait for the handler. Callable from any thread.
class Opener {
public:
    virtual ~Opener() = default;
    virtual Result<void> open(const std::string& uri) = 0;
};

} // namespace vn::platform

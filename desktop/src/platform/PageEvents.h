#pragma once

#include <string>
#include <string_view>

namespace vn::platform {

// Tells the page of the main window about native progress: an event `name` on its window whose
// `detail` is the given JSON value. Callable from any thread; dropped while no page is shown.
class PageEvents {
public:
    virtual ~PageEvents() = default;
    virtual void post(std::string_view name, std::string detailJson) = 0;
};

} // namespace vn::platform

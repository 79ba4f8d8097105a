#pragma once

namespace vn::platform::gtk {

// True while a child process of this process runs (such as the web engine's web and storage
// processes); one that has ended but is not yet reaped does not count.
bool childProcessesRunning();

} // namespace vn::platform::gtk

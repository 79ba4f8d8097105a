#include "platform/linux/ChildProcesses.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace vn::platform::gtk {

namespace {

// A child that has ended but is not yet reaped by GLib's child watch counts as ended.
bool isRunning(const std::string& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

} // namespace

bool childProcessesRunning()
{
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream children(task.path() / "children");
        std::string pid;
        while (children >> pid) {
            if (isRunning(pid))
                return true;
        }
    }
    return false;
}

} // namespace vn::platform::gtk

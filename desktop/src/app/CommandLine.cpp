/*
 * Turns the arguments into window options in one pass and checks their combination afterwards, so
 * the two options may come in either order.
 */
#include "app/CommandLine.h"

#include <filesystem>

namespace vn::app {

Result<WindowOptions> parseCommandLine(const std::vector<std::string>& args)
{
    WindowOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--automation") {
            options.automation = Automation::On;
        } else if (args[i] == "--data-dir") {
            // The next argument is taken as the folder whatever it looks like: "--data-dir
            // --automation" names a folder "--automation", leaves automation off and fails below.
            if (i + 1 >= args.size() || args[i + 1].empty())
                return fail("--data-dir braucht einen Ordner");
            std::error_code error;
            auto folder = std::filesystem::absolute(args[++i], error);
            if (error)
                return fail("--data-dir: " + error.message());
            options.dataDir = folder.lexically_normal().string();
        }
    }
    if (!options.dataDir.empty() && options.automation != Automation::On)
        return fail("--data-dir gilt nur zusammen mit --automation");
    return options;
}

} // namespace vn::app

#pragma once

#include "platform/Installer.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vn::platform::linux_files {

// Installs an update by replacing the application's executable file: the download goes into a
// private folder (mode 0700) made beside the executable, so that the final rename is atomic and on
// the same file system; the new file gets the old one's mode, is flushed to disk and renamed over
// it in one step. No name of the new file is opened again after its bytes were written: what was
// checked while downloading is what lands in place.
class ExecutableInstaller final : public Installer {
public:
    // Starts the installed executable in place of this process; returns only when that failed.
    using Restart = std::function<Result<void>(const std::filesystem::path& executable)>;

    ExecutableInstaller(std::filesystem::path executable, Restart restart);

    Result<std::unique_ptr<StagedUpdate>> stage() override;
    Result<void> install(StagedUpdate& staged) override;

    const std::filesystem::path& executable() const { return m_executable; }

private:
    std::filesystem::path m_executable;
    Restart m_restart;
};

// The running program's own executable file (its resolved path).
Result<std::filesystem::path> runningExecutable();

// Replaces this process by `executable` with the given arguments (argv[0] included). Returns only
// when that failed.
Result<void> execute(const std::filesystem::path& executable, const std::vector<std::string>& arguments);

} // namespace vn::platform::linux_files

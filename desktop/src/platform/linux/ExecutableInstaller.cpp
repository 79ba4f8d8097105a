/*
 * Replaces the program's executable with a downloaded one and starts it. Staging creates a private
 * folder with an empty file beside the executable; the caller writes the download into it, and
 * installing gives the file its mode and owner, flushes it and renames it over the old one. The
 * staged object owns folder and descriptor, and its destructor removes whatever was not installed.
 * An error before the rename therefore leaves the old executable in place.
 */
#include "platform/linux/ExecutableInstaller.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vn::platform::linux_files {

namespace {

constexpr const char* stagedName = "update";

// Reads errno, so it must be called directly after the failed call, before another one can change
// it.
Error systemError(const std::string& what)
{
    return fail(what + ": " + std::strerror(errno));
}

class StagedFile final : public StagedUpdate {
public:
    StagedFile(std::filesystem::path folder, int descriptor)
        : m_folder(std::move(folder))
        , m_descriptor(descriptor)
    {
    }

    // The file goes before the folder, since rmdir removes only empty folders. After an install
    // both are already gone.
    ~StagedFile() override
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        if (!m_installed)
            ::unlink(path().c_str());
        ::rmdir(m_folder.c_str());
    }

    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    Result<void> write(std::string_view bytes) override
    {
        // A write may take only part of the bytes: if 60 of 100 are written, the loop goes on with
        // the remaining 40. An interrupted call is repeated.
        while (!bytes.empty()) {
            ssize_t written = ::write(m_descriptor, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return systemError("writing the update failed");
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return {};
    }

    std::filesystem::path path() const { return m_folder / stagedName; }
    int descriptor() const { return m_descriptor; }
    // A file still open for writing cannot be started.
    Result<void> close()
    {
        int descriptor = m_descriptor;
        // Cleared before closing, so the destructor does not close the number a second time, even
        // after an error; it could belong to another file by then.
        m_descriptor = -1;
        if (::close(descriptor) != 0)
            return systemError("the update cannot be closed");
        return {};
    }
    void markInstalled() { m_installed = true; }
    void removeFolder() { ::rmdir(m_folder.c_str()); }

private:
    std::filesystem::path m_folder;
    int m_descriptor;
    bool m_installed = false;
};

// Inode numbers are unique only within one file system, so the device has to match too.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

ExecutableInstaller::ExecutableInstaller(std::filesystem::path executable, Restart restart)
    : m_executable(std::move(executable))
    , m_restart(std::move(restart))
{
}

Result<std::unique_ptr<StagedUpdate>> ExecutableInstaller::stage()
{
    struct stat target {};
    // lstat does not follow links, so an executable path that is itself a symbolic link is
    // refused.
    if (::lstat(m_executable.c_str(), &target) != 0)
        return systemError("the installed executable cannot be found");
    if (!S_ISREG(target.st_mode))
        return fail("the installed executable is not a regular file");
    std::string pattern = (m_executable.parent_path() / ".vellanorda-update-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, which is why the pattern is a
    // modifiable string and is used as the folder afterwards.
    if (!::mkdtemp(pattern.data()))
        return systemError("no private folder beside the executable");
    std::filesystem::path folder = pattern;
    int descriptor = ::open((folder / stagedName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        // The error is built before rmdir, which could overwrite errno.
        Error error = systemError("the download file cannot be created");
        ::rmdir(folder.c_str());
        return error;
    }
    return std::unique_ptr<StagedUpdate>(new StagedFile(std::move(folder), descriptor));
}

Result<void> ExecutableInstaller::install(StagedUpdate& staged)
{
    // The cast is unchecked: `staged` must come from this class's stage.
    auto& file = static_cast<StagedFile&>(staged);
    struct stat target {};
    if (::stat(m_executable.c_str(), &target) != 0 || !S_ISREG(target.st_mode))
        return systemError("the installed executable cannot be found");
    // The mask keeps the permission bits and drops the file type: 0100755 becomes 0755. Until here
    // the file had mode 0600 and could not be run.
    if (::fchmod(file.descriptor(), target.st_mode & 07777) != 0)
        return systemError("the update's mode cannot be set");
    // Keeps the owner where that is allowed (as the owner or as root); otherwise it stays ours.
    if (::fchown(file.descriptor(), target.st_uid, target.st_gid) != 0 && errno != EPERM)
        return systemError("the update's owner cannot be set");
    // Flushed before the rename; otherwise a crash could leave the executable's name on a file
    // whose contents never reached the disk.
    if (::fsync(file.descriptor()) != 0)
        return systemError("the update cannot be flushed to disk");
    // The name must still lead to the very file that was written and checked.
    struct stat written {};
    struct stat named {};
    if (::fstat(file.descriptor(), &written) != 0 || ::lstat(file.path().c_str(), &named) != 0 || !sameFile(written, named))
        return fail("the downloaded file was replaced before it was installed");
    // The steps that need the descriptor end here; from now on the file is reached by name.
    if (auto closed = file.close(); !closed)
        return closed;
    if (::rename(file.path().c_str(), m_executable.c_str()) != 0)
        return systemError("the executable cannot be replaced");
    file.markInstalled();
    // Emptied by the rename; gone before this process is replaced.
    file.removeFolder();
    // Flushing the parent folder makes the rename itself last through a crash. Failures are
    // ignored, as the new file is already in place.
    if (int folder = ::open(m_executable.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    auto restarted = m_restart(m_executable);
    // A failed restart is only printed: the update is installed, so the result is still success.
    if (!restarted)
        std::fprintf(stderr, "VELLANORDA: the update is installed but could not be started: %s\n", restarted.error().c_str());
    return {};
}

// Must be read before an install: once the file is replaced, Linux reports the old path with "
// (deleted)" appended.
Result<std::filesystem::path> runningExecutable()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return fail("the running executable cannot be found: " + error.message());
    return path;
}

Result<void> execute(const std::filesystem::path& executable, const std::vector<std::string>& arguments)
{
    // The pointers borrow from `arguments`, which outlives the call. Two arguments need three
    // slots, as execv expects a closing null.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Buffered output would be lost when the process image is replaced.
    std::fflush(nullptr);
    ::execv(executable.c_str(), argv.data());
    return systemError("starting " + executable.string() + " failed");
}

} // namespace vn::platform::linux_files

#include "files/AtomicWrite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vn::files {

namespace {

// ".<name>.<12 hex digits>.tmp" stays within the usual 255-byte name limit.
constexpr std::size_t maxNamedTempBase = 255 - 18;

std::string systemError(int error) { return std::strerror(error); }

std::string randomSuffix()
{
    static constexpr char digits[] = "0123456789abcdef";
    std::random_device device;
    std::string suffix;
    for (int i = 0; i < 12; ++i)
        suffix.push_back(digits[device() % 16]);
    return suffix;
}

// The path a chain of symbolic links ends at, so that the rename below replaces the file they
// point to and never a link. The end may not exist yet; a relative link counts from its folder.
Result<std::filesystem::path> resolveLinks(const std::filesystem::path& requested)
{
    // The system's own limit on links followed while resolving one path.
    constexpr int maxLinks = 40;
    std::filesystem::path current = requested;
    for (int followed = 0;; ++followed) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        if (followed == maxLinks)
            return fail(systemError(ELOOP));
        std::error_code ec;
        std::filesystem::path next = std::filesystem::read_symlink(current, ec);
        if (ec)
            return fail(systemError(ec.value()));
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
}

// Closes the descriptor and removes the temporary file unless disarmed.
class TempFileGuard {
public:
    TempFileGuard(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) {}
    ~TempFileGuard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_armed)
            ::unlink(m_path.c_str());
    }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;

    int fd() const { return m_fd; }
    int close()
    {
        int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }
    void disarm() { m_armed = false; }

private:
    int m_fd;
    std::filesystem::path m_path;
    bool m_armed = true;
};

} // namespace

Result<void> writeFileAtomically(const std::filesystem::path& requested, std::span<const std::uint8_t> data)
{
    auto resolved = resolveLinks(requested);
    if (!resolved)
        return fail(resolved.error());
    const std::filesystem::path& target = resolved.value();

    struct stat existing {};
    bool replacing = ::stat(target.c_str(), &existing) == 0;
    if (replacing && !S_ISREG(existing.st_mode))
        return fail(systemError(EISDIR));
    // Renaming would replace even a file the user may not write; refuse it as writing it in place would.
    if (replacing && ::access(target.c_str(), W_OK) != 0)
        return fail(systemError(errno));

    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";

    std::filesystem::path tempPath;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // A name near the 255-byte limit leaves no room for the suffix; such a temporary file
        // goes without the target's name.
        std::string base = target.filename().string();
        std::string name(1, '.');
        name.append(base.size() <= maxNamedTempBase ? base : "vellanorda").append(".").append(randomSuffix()).append(".tmp");
        tempPath = folder / name;
        fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(systemError(errno));
    }
    if (fd < 0)
        return fail(systemError(EEXIST));
    TempFileGuard guard(fd, tempPath);

    if (replacing && ::fchmod(fd, existing.st_mode & 07777) != 0)
        return fail(systemError(errno));

    const std::uint8_t* cursor = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t written = ::write(guard.fd(), cursor, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(systemError(errno));
        }
        cursor += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fsync(guard.fd()) != 0)
        return fail(systemError(errno));
    if (guard.close() != 0)
        return fail(systemError(errno));
    if (::rename(tempPath.c_str(), target.c_str()) != 0)
        return fail(systemError(errno));
    guard.disarm();

    // Make the rename itself durable; the data is already safe, so a failure here is not reported.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

} // namespace vn::files

/*
 * Runs an HTTPS server on a background thread and makes signed update files by calling the
 * minisign tool. Setters store scripted replies under one mutex; server threads copy the matching
 * reply under that mutex and send it after letting go. Plain replies go out whole, while cut or
 * held ones are streamed through a callback that can sleep on the condition variable. The
 * destructor must wake those sleepers before it can join the server thread.
 */
#include "FakeUpdateServer.h"

#include "LoopbackTls.h"

#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vn::testing {

namespace {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The search resumes after the inserted value, so a value that contains the placeholder is not
// expanded again. The placeholder must not be empty, or the loop would never end.
void replaceAll(std::string& text, const std::string& placeholder, const std::string& value)
{
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

// Runs a program (no shell) and fails unless it exits with 0.
void run(const std::vector<std::string>& command)
{
    // The pointers refer to the strings in `command`, which outlive the spawn call; the list must
    // end with a null pointer.
    std::vector<char*> argv;
    for (const auto& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tool's progress lines stay out of the test's output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + command[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("waitpid failed");
    }
    // The message carries the raw wait status, not the exit code: on Linux an exit with 1 shows as
    // 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(command[0] + " failed (" + std::to_string(status) + ")");
}

}

// Standard Base64 with padding. Each three bytes become four characters, and a remainder of one or
// two bytes is padded: "Man" gives "TWFu", "Ma" gives "TWE=" and "M" gives "TQ==". The casts to
// unsigned char keep bytes above 127 from turning into negative numbers. Empty input gives empty
// output.
std::string base64Text(const std::string& bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], alphabet[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], '='};
    }
    return out;
}

MinisignKeys makeMinisignKeys(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    MinisignKeys keys{folder / "minisign.pub", folder / "minisign.key", {}};
    run({"minisign", "-G", "-f", "-W", "-p", keys.publicKeyFile.string(), "-s", keys.secretKeyFile.string()});
    keys.publicKeySetting = base64Text(readFile(keys.publicKeyFile));
    return keys;
}

std::string signWithMinisign(const MinisignKeys& keys, const std::filesystem::path& file, const std::string& trustedComment, bool legacy)
{
    std::filesystem::path signature = file.string() + ".minisig";
    // Clears an earlier signature so that the text read back below can only come from this run. A
    // missing file is no error here.
    std::filesystem::remove(signature);
    std::vector<std::string> command{"minisign", "-S", "-s", keys.secretKeyFile.string(), "-m", file.string(),
        "-x", signature.string(), "-t", trustedComment};
    if (legacy)
        command.insert(command.begin() + 2, "-l");
    run(command);
    return base64Text(readFile(signature));
}

FakeUpdateServer::FakeUpdateServer()
{
    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/vn-fake-updates-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    m_folder = pattern;
    LoopbackTls tls(m_folder);
    m_caFile = tls.caFile();

    m_server = std::make_unique<httplib::SSLServer>(tls.certificate(), tls.key());
    if (!m_server->is_valid())
        throw std::runtime_error("fake update server TLS set-up failed");
    m_server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) { serve(request.path, &response); });
    m_server->set_tcp_nodelay(true);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("fake update server could not bind");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Waits up to 2 seconds (400 times 5 ms) for the listener to run, because httplib's stop() has
    // no effect on a server that is not running yet.
    for (int i = 0; i < 400 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

FakeUpdateServer::~FakeUpdateServer()
{
    {
        // The flag is set under the mutex and before stop(), so a held reply wakes and gives up.
        // Otherwise its worker would keep waiting and the join below would hang.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string FakeUpdateServer::baseUrl() const { return "https://127.0.0.1:" + std::to_string(m_port); }

void FakeUpdateServer::setManifest(Reply reply)
{
    // Expanded when stored, so `cutAfter` and `holdAfter` count bytes of the final text: with a
    // five-digit port, each 8-byte placeholder becomes 23 bytes.
    replaceAll(reply.body, "{{base}}", baseUrl());
    std::lock_guard lock(m_mutex);
    m_manifest = std::move(reply);
}

void FakeUpdateServer::setArtifact(const std::string& name, Reply reply)
{
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_artifacts.begin(), m_artifacts.end(), [&](const auto& entry) { return entry.first == name; });
    if (it != m_artifacts.end())
        it->second = std::move(reply);
    else
        m_artifacts.emplace_back(name, std::move(reply));
}

// Raises a counter rather than setting a flag, so it frees only the replies waiting now; one that
// starts to wait later needs another call. Check holding() first to be sure that a reply has
// reached its hold.
void FakeUpdateServer::release()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_releases;
    }
    m_wake.notify_all();
}

int FakeUpdateServer::holding() const
{
    std::lock_guard lock(m_mutex);
    return m_holding;
}

std::vector<std::string> FakeUpdateServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void FakeUpdateServer::serve(const std::string& path, void* responseData)
{
    auto& response = *static_cast<httplib::Response*>(responseData);
    std::optional<Reply> reply;
    {
        std::lock_guard lock(m_mutex);
        // Recorded before the lookup, so paths answered with 404 are listed too.
        m_requests.push_back(path);
        const std::string artifactPrefix = "/artifacts/";
        if (path == "/updates/latest.json") {
            reply = m_manifest;
        } else if (path.rfind(artifactPrefix, 0) == 0) {
            std::string name = path.substr(artifactPrefix.size());
            for (const auto& [known, stored] : m_artifacts) {
                if (known == name)
                    reply = stored;
            }
        }
    }
    if (!reply) {
        response.status = 404;
        response.set_content("not found", "text/plain");
        return;
    }
    response.status = reply->status;
    const char* type = path.ends_with(".json") ? "application/json" : "application/octet-stream";
    if (!reply->cutAfter && !reply->holdAfter) {
        response.set_content(reply->body, type);
        return;
    }
    // Shared with the callback, which runs after this function has returned and its local reply is
    // gone.
    auto body = std::make_shared<std::string>(reply->body);
    std::size_t cut = reply->cutAfter.value_or(body->size());
    std::optional<std::size_t> hold = reply->holdAfter;
    response.set_content_provider(body->size(), type,
        [this, body, cut, hold](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            // The first stretch ends at the nearest of body end, cut and hold. With a body of 10
            // bytes, hold 4 and cut 7, the calls send bytes 0 to 3, wait at offset 4, send bytes 4
            // to 6, then return false at offset 7. A hold beyond the cut is never reached.
            std::size_t end = std::min({body->size(), cut, hold.value_or(body->size())});
            if (offset < end)
                return sink.write(body->data() + offset, end - offset);
            if (hold && offset == *hold) {
                std::unique_lock lock(m_mutex);
                // Remembers the count at the start of the wait, so earlier releases do not count.
                // The wait gives up the mutex, which lets release() and holding() run meanwhile.
                int seen = m_releases;
                ++m_holding;
                m_wake.wait(lock, [&] { return m_stopping || m_releases != seen; });
                --m_holding;
                if (m_stopping)
                    return false;
                std::size_t rest = std::min(body->size(), cut);
                return offset < rest ? sink.write(body->data() + offset, rest - offset) : offset >= body->size();
            }
            // Past the cut: end the connection early.
            return false;
        });
}

}

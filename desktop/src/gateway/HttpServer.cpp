/*
 * A single loop thread accepts loopback connections with epoll and gathers bytes until a request
 * is complete, then moves the connection into a queue from which worker threads answer it. A
 * worker lets httplib parse the gathered bytes through an in-memory stream, sends the answer in
 * one go and closes the socket. The queue and the stop flag are shared under a mutex, while the
 * table of unfinished connections belongs to the loop thread until that thread has been joined.
 * Routes have to be in place before starting, and stopping ends the loop first and the workers
 * second.
 */
#include "gateway/HttpServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vn::gateway {

namespace {

using Clock = std::chrono::steady_clock;

// httplib keeps its request processing for subclasses; this one hands it a stream.
class Router : public httplib::Server {
public:
    // Runs one request on the calling thread. The `true` tells httplib to close after this answer,
    // so it offers no keep-alive; `closed` is only an output the call requires, since the worker
    // closes the socket in any case.
    void serve(httplib::Stream& stream)
    {
        bool closed = false;
        process_request(stream, true, closed, nullptr);
    }
};

// A client socket with what it has sent so far. There is no destructor that closes `fd`, so
// whoever holds the connection last must call closeSocket. `id` tells apart two connections that
// got the same descriptor number one after the other.
struct Connection {
    int fd = -1;
    std::uint64_t id = 0;
    Clock::time_point deadline;
    std::string received;
};

void closeSocket(int fd)
{
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// Waits until `fd` is ready for `events` or `deadline` has passed.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        // Truncated to whole milliseconds, so with 0.4 ms left this is 0 and poll still looks once
        // without blocking; only a negative value counts as expired.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left < 0)
            return false;
        pollfd entry { fd, events, 0 };
        // The cap of 1000 ms keeps the value within int; a longer wait simply goes round the loop
        // again. Errors and hang-ups also make poll return a positive count, and the caller's recv
        // or send then reports them.
        int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// A received request for httplib: the collected bytes first, then (for a chunked body only) the
// socket until the request's deadline. The answer is collected and sent in one piece afterwards.
class CollectedStream : public httplib::Stream {
public:
    // Keeps a reference, so the connection must outlive the stream.
    explicit CollectedStream(const Connection& connection)
        : m_connection(connection)
    {
    }

    bool is_readable() const override
    {
        return m_offset < m_connection.received.size() || waitFor(m_connection.fd, POLLIN, m_connection.deadline);
    }
    bool is_writable() const override { return true; }

    ssize_t read(char* ptr, size_t size) override
    {
        const std::string& received = m_connection.received;
        // Gathered bytes are handed out before the socket is touched, because anything still in
        // the socket comes after them.
        if (m_offset < received.size()) {
            std::size_t n = std::min(size, received.size() - m_offset);
            std::memcpy(ptr, received.data() + m_offset, n);
            m_offset += n;
            return static_cast<ssize_t>(n);
        }
        for (;;) {
            // The socket is non-blocking, so recv alone would fail at once with EAGAIN. The
            // deadline is the one set at accept: a chunked body gets no fresh time here.
            if (!waitFor(m_connection.fd, POLLIN, m_connection.deadline))
                return -1;
            ssize_t n = ::recv(m_connection.fd, ptr, size, 0);
            // A result of 0 (the client has finished sending) and real errors go back to httplib;
            // only EAGAIN and EINTR lead to another wait.
            if (n >= 0 || (errno != EAGAIN && errno != EINTR))
                return n;
        }
    }

    // Only appends to memory, so httplib sees each write succeed even if the client has gone; a
    // failure shows up in `flush`.
    ssize_t write(const char* ptr, size_t size) override
    {
        m_answer.append(ptr, size);
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(::getsockname, ip, port); }
    // httplib compares this only with FD_SETSIZE for its own select() reads, which this stream
    // never leaves to it.
    socket_t socket() const override { return INVALID_SOCKET; }

    // Sends the collected answer; false when the client does not take it in time.
    bool flush(std::chrono::milliseconds timeout)
    {
        // One deadline covers the whole answer, not each send, so a client that takes a few bytes
        // at a time cannot prolong it.
        auto deadline = Clock::now() + timeout;
        std::size_t sent = 0;
        while (sent < m_answer.size()) {
            if (!waitFor(m_connection.fd, POLLOUT, deadline))
                return false;
            // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE, which
            // would by default end the process.
            ssize_t n = ::send(m_connection.fd, m_answer.data() + sent, m_answer.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            if (n > 0)
                sent += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    using NameFunction = int (*)(int, sockaddr*, socklen_t*);
    void address(NameFunction name, std::string& ip, int& port) const
    {
        // An IPv4 address is enough because the listener is AF_INET. On failure `ip` and `port`
        // keep the caller's values.
        sockaddr_in addr {};
        socklen_t length = sizeof addr;
        char text[INET_ADDRSTRLEN] = {};
        if (name(m_connection.fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0 && ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text)) {
            ip = text;
            port = ntohs(addr.sin_port);
        }
    }

    const Connection& m_connection;
    std::size_t m_offset = 0;
    std::string m_answer;
};

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters from `b` as `a`
    // has. The casts matter because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// More: keep reading. Whole: hand over to a worker. Refused: drop without an answer.
enum class Progress { More, Whole, Refused };

// Whether `received` holds a whole request. A head with a chunked body, or a body length that is
// unreadable or above the limit, also counts as whole: httplib reads the chunks or answers the fault.
Progress requestProgress(const std::string& received, const HttpLimits& limits)
{
    auto headEnd = received.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return received.size() > limits.headMaxLength ? Progress::Refused : Progress::More;
    // Keeps the CRLF of the last header line, so each search for a line end below succeeds. For
    // "GET / HTTP/1.1" with no headers, headEnd is 14, the head has 16 characters and the loop
    // starts at 16, so it does not run.
    std::string_view head(received.data(), headEnd + 2);
    std::optional<std::size_t> length;
    for (std::size_t start = head.find("\r\n") + 2; start < head.size();) {
        std::size_t end = head.find("\r\n", start);
        std::string_view line = head.substr(start, end - start);
        start = end + 2;
        auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view name = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        if (equalsIgnoringCase(name, "Transfer-Encoding"))
            return Progress::Whole;
        if (equalsIgnoringCase(name, "Content-Length")) {
            // At most 12 digits, so stoull below can neither overflow nor throw.
            if (value.empty() || value.size() > 12 || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return Progress::Whole;
            // If the header is repeated, the last value decides how much is awaited.
            length = std::stoull(std::string(value));
        }
    }
    // Without a length there is no body to wait for, as with a plain GET.
    if (!length || *length > limits.payloadMaxLength)
        return Progress::Whole;
    // The 4 is the blank line's CRLF CRLF: with headEnd 60 and a length of 10, the request is
    // whole from 74 bytes on.
    return received.size() >= headEnd + 4 + *length ? Progress::Whole : Progress::More;
}

}

struct HttpServer::Impl {
    explicit Impl(HttpLimits l)
        : limits(l)
    {
        // The same limit as in requestProgress: a body declared too long goes to a worker unread,
        // and httplib refuses it there.
        router.set_payload_max_length(limits.payloadMaxLength);
    }

    HttpLimits limits;
    Router router;
    // Negative while the server is not running; `stop` relies on this.
    int listenFd = -1;
    int wakeFd = -1;
    int epollFd = -1;
    std::thread loop;
    std::vector<std::thread> workers;

    // Complete requests waiting for a worker.
    std::mutex mutex;
    std::condition_variable available;
    std::deque<Connection> queue;
    // Guarded by `mutex`, like `queue`.
    bool stopping = false;

    // Owned by the loop thread: connections still sending, and their order of arrival (which
    // is also the order of their deadlines). Entries of connections gone are skipped by id.
    std::unordered_map<int, Connection> pending;
    std::deque<std::pair<std::uint64_t, int>> arrival;
    std::uint64_t nextId = 1;
    // Whether the listener is currently registered with epoll.
    bool listening = false;
    // Accepting waits until then (descriptors ran out, or every pending connection is young).
    std::optional<Clock::time_point> acceptPausedUntil;

    void drop(int fd)
    {
        ::epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
        pending.erase(fd);
        closeSocket(fd);
    }

    // The oldest connection still sending, after dropping the entries of those gone.
    Connection* oldest()
    {
        while (!arrival.empty()) {
            auto it = pending.find(arrival.front().second);
            // The descriptor alone is not enough, since the system reuses numbers: if connection 3
            // on descriptor 7 is gone and connection 9 now has descriptor 7, the entry (3, 7) must
            // not point to the newcomer.
            if (it != pending.end() && it->second.id == arrival.front().first)
                return &it->second;
            arrival.pop_front();
        }
        return nullptr;
    }

    // Drops the connections whose time is up; the time of the next deadline, if any.
    std::optional<Clock::time_point> expire(Clock::time_point now)
    {
        // Every connection gets the same time span, so the oldest has the earliest deadline and
        // the search can stop at the first one still in time.
        while (Connection* first = oldest()) {
            if (first->deadline > now)
                return first->deadline;
            drop(first->fd);
        }
        return std::nullopt;
    }

    // Whether to accept now. With every pending place taken, the oldest connection gives up its
    // place once it has had a tenth of the deadline; until then accepting waits.
    bool mayAccept(Clock::time_point now)
    {
        if (acceptPausedUntil && now < *acceptPausedUntil)
            return false;
        acceptPausedUntil.reset();
        auto grace = limits.requestDeadline / 10;
        while (pending.size() >= limits.maxPending) {
            Connection* first = oldest();
            if (!first)
                break;
            // Deadline minus the full span is the moment of accepting. With 5000 ms, a connection
            // accepted at 0 has its deadline at 5000 and can be displaced from 500 on.
            auto since = first->deadline - limits.requestDeadline + grace;
            if (since > now) {
                acceptPausedUntil = since;
                return false;
            }
            drop(first->fd);
        }
        return true;
    }

    // Epoll reports a waiting client again on each call, so a listener left registered while
    // accepting is paused would keep the loop spinning.
    void watchListener(bool on)
    {
        if (on == listening)
            return;
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.fd = listenFd;
        ::epoll_ctl(epollFd, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, listenFd, &event);
        listening = on;
    }

    void accept()
    {
        // Clients beyond the limit stay in the backlog, and epoll reports them again once the
        // listener is watched.
        while (pending.size() < limits.maxPending) {
            int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                // Out of descriptors or memory: leave the rest in the backlog for a moment.
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    acceptPausedUntil = Clock::now() + std::chrono::milliseconds(50);
                return;
            }
            Connection connection { fd, nextId++, Clock::now() + limits.requestDeadline, {} };
            epoll_event event {};
            event.events = EPOLLIN;
            event.data.fd = fd;
            if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) != 0) {
                closeSocket(fd);
                continue;
            }
            arrival.emplace_back(connection.id, fd);
            pending.emplace(fd, std::move(connection));
        }
    }

    void receive(int fd)
    {
        auto it = pending.find(fd);
        if (it == pending.end())
            return;
        Connection& connection = it->second;
        char chunk[8192];
        for (;;) {
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // 0 means the client stopped sending before its request was whole. `drop` erases the
            // entry, so `connection` must not be used afterwards.
            if (n <= 0)
                return drop(fd);
            connection.received.append(chunk, static_cast<std::size_t>(n));
            Progress progress = requestProgress(connection.received, limits);
            if (progress == Progress::Refused)
                return drop(fd);
            // Unregistering comes before queueing, because a worker may close the descriptor as
            // soon as the lock is released. From then on the worker owns the socket, so the entry
            // is erased without closing. Erasing late is fine: only this thread adds to `pending`.
            if (progress == Progress::Whole) {
                ::epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
                {
                    std::lock_guard lock(mutex);
                    queue.push_back(std::move(connection));
                }
                pending.erase(it);
                available.notify_one();
                return;
            }
        }
    }

    void run()
    {
        std::vector<epoll_event> events(256);
        for (;;) {
            auto now = Clock::now();
            auto wake = expire(now);
            bool accepting = mayAccept(now);
            watchListener(accepting);
            if (!accepting && acceptPausedUntil)
                wake = wake ? std::min(*wake, *acceptPausedUntil) : *acceptPausedUntil;
            // The cast rounds down, so 1 ms is added; otherwise a deadline 0.4 ms away would give
            // timeout 0 and a busy loop. -1 waits without limit when nothing is due.
            int timeout = wake ? static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(*wake - now).count()) + 1 : -1;
            int count = ::epoll_wait(epollFd, events.data(), static_cast<int>(events.size()), timeout);
            // After EINTR `count` is -1, the loop below does nothing and the deadlines are worked
            // out anew.
            if (count < 0 && errno != EINTR)
                return;
            for (int i = 0; i < count; ++i) {
                int fd = events[static_cast<std::size_t>(i)].data.fd;
                if (fd == wakeFd)
                    return;
                if (fd == listenFd)
                    accept();
                else
                    receive(fd);
            }
        }
    }

    void work()
    {
        for (;;) {
            Connection connection;
            {
                std::unique_lock lock(mutex);
                // Checking the condition under the lock means a notification sent before the wait
                // began is not lost.
                available.wait(lock, [&] { return stopping || !queue.empty(); });
                // An empty queue here means stopping; `stop` empties it under the same lock as it
                // sets the flag.
                if (queue.empty())
                    return;
                connection = std::move(queue.front());
                queue.pop_front();
            }
            CollectedStream stream(connection);
            router.serve(stream);
            // The result does not matter here, as the socket is closed either way.
            stream.flush(limits.writeTimeout);
            closeSocket(connection.fd);
        }
    }
};

HttpServer::HttpServer(HttpLimits limits)
    : m(std::make_unique<Impl>(limits))
{
}

HttpServer::~HttpServer()
{
    // The threads use Impl, so they must be joined before it is destroyed.
    stop();
}

httplib::Server& HttpServer::routes()
{
    return m->router;
}

int HttpServer::start(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    // getsockname writes the port actually bound back into `addr`, which matters when 0 was asked
    // for.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        ::close(fd);
        return 0;
    }
    // The descriptors are set before any thread starts, since the threads read them without a
    // lock. The listener itself is registered by the loop's first pass.
    m->listenFd = fd;
    m->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m->epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event wake {};
    wake.events = EPOLLIN;
    wake.data.fd = m->wakeFd;
    ::epoll_ctl(m->epollFd, EPOLL_CTL_ADD, m->wakeFd, &wake);

    unsigned count = m->limits.workers;
    // 16 cores give 15 workers, 4 cores give 8. hardware_concurrency may return 0 when unknown,
    // which also ends in 8.
    if (count == 0)
        count = std::max(8u, std::thread::hardware_concurrency() > 1 ? std::thread::hardware_concurrency() - 1 : 1u);
    for (unsigned i = 0; i < count; ++i)
        m->workers.emplace_back([this] { m->work(); });
    m->loop = std::thread([this] { m->run(); });
    return ntohs(addr.sin_port);
}

void HttpServer::stop()
{
    // Makes a second call harmless, such as the destructor's after an explicit stop.
    if (m->listenFd < 0)
        return;
    std::uint64_t one = 1;
    // Makes the eventfd readable, which gets the loop out of epoll_wait even when it waits without
    // limit.
    [[maybe_unused]] auto written = ::write(m->wakeFd, &one, sizeof one);
    if (m->loop.joinable())
        m->loop.join();
    {
        // With the loop joined nothing more is queued. Requests no worker has taken yet are closed
        // unanswered.
        std::lock_guard lock(m->mutex);
        m->stopping = true;
        for (auto& connection : m->queue)
            closeSocket(connection.fd);
        m->queue.clear();
    }
    m->available.notify_all();
    // Workers in the middle of a request finish it first, so this can last as long as a handler
    // plus the write timeout.
    for (auto& worker : m->workers)
        worker.join();
    m->workers.clear();
    // Needs no lock, as the loop thread that owned this table has ended.
    for (auto& [fd, connection] : m->pending)
        closeSocket(fd);
    m->pending.clear();
    m->arrival.clear();
    m->listening = false;
    ::close(m->listenFd);
    ::close(m->wakeFd);
    ::close(m->epollFd);
    m->listenFd = m->wakeFd = m->epollFd = -1;
}

}

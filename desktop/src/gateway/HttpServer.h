#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

namespace httplib {
class Server;
}

namespace vn::gateway {

struct HttpLimits {
    // A connection must have sent its whole request (head and body) this long after it was
    // accepted; otherwise it is closed unanswered.
    std::chrono::milliseconds requestDeadline { 5000 };
    std::chrono::milliseconds writeTimeout { 10000 };
    // Connections still sending their request. With all places taken, the oldest one is
    // dropped for a new one once it has had a tenth of the deadline.
    std::size_t maxPending = 4096;
    std::size_t headMaxLength = 16 * 1024;
    std::size_t payloadMaxLength = 64 * 1024;
    // Threads that answer complete requests; 0: max(8, cores - 1).
    unsigned workers = 0;
};

// An HTTP/1.1 server on 127.0.0.1 for cpp-httplib routes, on a listening socket of its own
// (full backlog). One thread collects every request whole before a worker sees it, so a slow or
// silent client holds a socket for at most the request deadline and never a worker. Every
// answer closes its connection, so no idle connection stays open.
class HttpServer {
public:
    explicit HttpServer(HttpLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // The routes and handlers; set them before `start`.
    httplib::Server& routes();

    // Binds 127.0.0.1:port (0 picks a free port) and serves; the bound port, or 0 when the
    // port cannot be bound.
    int start(int port);
    // Stops accepting, drops unfinished requests and waits for the answers under way.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}

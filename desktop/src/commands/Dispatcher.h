#pragma once

#include "util/Result.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vn {

using Json = nlohmann::ordered_json; // keeps the key order replies are built in

// One reply per call. On failure `value` is a single JSON string.
struct Reply {
    bool ok;
    Json value;
};

enum class Run {
    Sync,  // runs at once on the caller's thread (the main loop in the host)
    Async, // runs on a worker thread
};

enum class ArgType {
    String,
    Number,
    Bytes, // array of integers 0..255
};

struct Param {
    std::string name;
    ArgType type;
};

using Handler = std::function<Result<Json>(const Json& args)>;

struct Command {
    std::string name;
    Run run;
    std::vector<Param> params; // checked before the handler runs
    Handler handler;
};

// Maps exact, case-sensitive command names to handlers. Every call gets exactly one reply;
// handler exceptions become an error string. Holds no command state of its own.
class Dispatcher {
public:
    Dispatcher();
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // Throws std::logic_error when the name is already registered.
    void add(Command command);
    // Swaps in a new body for a registered name, keeping its run mode and parameters.
    // Throws std::logic_error when the name is unknown.
    void replace(std::string_view name, Handler handler);

    bool has(std::string_view name) const;
    std::vector<std::string> names() const;

    // `respond` is called exactly once, on the caller's thread for sync commands and for
    // rejected calls, on a worker thread for async commands.
    void invoke(std::string_view name, std::string_view argsJson, std::function<void(Reply)> respond);
    // The same with arguments that are already parsed.
    void invokeParsed(std::string_view name, const Json& args, std::function<void(Reply)> respond);

    // Blocks until the reply is there. For tests and tools; never on the host's main loop.
    Reply invokeAndWait(std::string_view name, std::string_view argsJson);
    Reply invokeAndWaitParsed(std::string_view name, const Json& args);

    // Waits until no async call is running or queued.
    void waitIdle();

private:
    struct Entry {
        Run run;
        std::vector<Param> params;
        Handler handler;
    };

    static Reply runHandler(const Handler& handler, const Json& args);
    void post(std::function<void()> job);
    void workerLoop();

    mutable std::mutex m_tableMutex;
    std::map<std::string, Entry, std::less<>> m_table;

    std::mutex m_poolMutex;
    std::condition_variable m_poolWake;
    std::condition_variable m_poolIdle;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_workers;
    std::size_t m_idleWorkers = 0;
    std::size_t m_busy = 0;
    bool m_stopping = false;
};

} // namespace vn

/*
 * Looks up a command by name, checks its arguments and runs its handler, on the caller's thread or
 * on a pool of worker threads. invoke parses the text and hands over to invokeParsed, which
 * replies to rejected calls itself and passes async ones to post; workerLoop takes them from the
 * queue. Two mutexes split the state: m_tableMutex guards the command table, m_poolMutex the
 * queue, the workers and their counters. Handlers run with neither held.
 */
#include "commands/Dispatcher.h"

#include "commands/Args.h"
#include "commands/ArgsParser.h"

#include <exception>
#include <future>
#include <memory>
#include <stdexcept>

namespace vn {

namespace {

// Upper bound of worker threads; async calls beyond it wait in the queue.
constexpr std::size_t maxWorkers = 32;

Reply failure(std::string message) { return Reply{false, Json(std::move(message))}; }

} // namespace

Dispatcher::Dispatcher() = default;

Dispatcher::~Dispatcher()
{
    {
        // Setting the flag under the mutex keeps a worker from testing it, missing the
        // notification and then sleeping for good. The lock is released before the joins, because
        // workers need it to finish; they still run the jobs left in the queue.
        std::lock_guard lock(m_poolMutex);
        m_stopping = true;
    }
    m_poolWake.notify_all();
    for (auto& worker : m_workers)
        worker.join();
}

void Dispatcher::add(Command command)
{
    std::lock_guard lock(m_tableMutex);
    if (command.name.empty())
        throw std::logic_error("command name must not be empty");
    if (!command.handler)
        throw std::logic_error("command " + command.name + " has no handler");
    // try_emplace leaves an existing entry untouched, so the first registration survives a
    // duplicate that throws.
    auto [it, inserted] = m_table.try_emplace(command.name, Entry{command.run, std::move(command.params), std::move(command.handler)});
    if (!inserted)
        throw std::logic_error("command " + command.name + " is registered twice");
}

void Dispatcher::replace(std::string_view name, Handler handler)
{
    std::lock_guard lock(m_tableMutex);
    auto it = m_table.find(name);
    if (it == m_table.end())
        throw std::logic_error("cannot replace unknown command " + std::string(name));
    if (!handler)
        throw std::logic_error("command " + std::string(name) + " has no handler");
    it->second.handler = std::move(handler);
}

bool Dispatcher::has(std::string_view name) const
{
    std::lock_guard lock(m_tableMutex);
    return m_table.find(name) != m_table.end();
}

std::vector<std::string> Dispatcher::names() const
{
    std::lock_guard lock(m_tableMutex);
    // The map is ordered, so the names come out sorted, not in registration order.
    std::vector<std::string> result;
    for (const auto& [name, entry] : m_table)
        result.push_back(name);
    return result;
}

Reply Dispatcher::runHandler(const Handler& handler, const Json& args)
{
    // A handler fails either by returning an error, whose text is passed on as it is, or by
    // throwing, which is marked as an internal error. Nothing thrown by the handler gets past this
    // point.
    try {
        auto result = handler(args);
        if (!result)
            return failure(result.error());
        return Reply{true, std::move(result).value()};
    } catch (const std::exception& e) {
        return failure(std::string("Interner Fehler: ") + e.what());
    } catch (...) {
        return failure("Interner Fehler.");
    }
}

void Dispatcher::invoke(std::string_view name, std::string_view argsJson, std::function<void(Reply)> respond)
{
    Json args = parseCommandArgs(argsJson);
    if (args.is_discarded()) {
        // An unknown name is reported ahead of bad JSON, as it would be for arguments that parse.
        if (!has(name))
            respond(failure(args::unknownCommand(name)));
        else
            respond(failure(args::notJson(name)));
        return;
    }
    invokeParsed(name, args, std::move(respond));
}

void Dispatcher::invokeParsed(std::string_view name, const Json& args, std::function<void(Reply)> respond)
{
    Entry entry;
    {
        std::lock_guard lock(m_tableMutex);
        auto it = m_table.find(name);
        if (it == m_table.end()) {
            respond(failure(args::unknownCommand(name)));
            return;
        }
        // The entry is copied so that the handler can run without the table lock. A replace during
        // the call takes effect from the next lookup.
        entry = it->second;
    }

    if (auto checked = args::check(args, entry.params, name); !checked) {
        respond(failure(checked.error()));
        return;
    }

    if (entry.run == Run::Sync) {
        respond(runHandler(entry.handler, args));
        return;
    }

    auto shared = std::make_shared<std::function<void(Reply)>>(std::move(respond));
    // The job owns copies of the handler and the arguments, because the caller's `args` may be
    // gone before a worker gets to it.
    post([handler = std::move(entry.handler), args, shared] {
        Reply reply = runHandler(handler, args);
        try {
            (*shared)(std::move(reply));
        } catch (...) {
            // A throwing reply callback must not take the worker down.
        }
    });
}

Reply Dispatcher::invokeAndWait(std::string_view name, std::string_view argsJson)
{
    std::promise<Reply> promise;
    auto future = promise.get_future();
    // Capturing the local promise by reference works because this function stays in get until the
    // reply has been set.
    invoke(name, argsJson, [&promise](Reply reply) { promise.set_value(std::move(reply)); });
    return future.get();
}

Reply Dispatcher::invokeAndWaitParsed(std::string_view name, const Json& args)
{
    std::promise<Reply> promise;
    auto future = promise.get_future();
    invokeParsed(name, args, [&promise](Reply reply) { promise.set_value(std::move(reply)); });
    return future.get();
}

void Dispatcher::waitIdle()
{
    std::unique_lock lock(m_poolMutex);
    m_poolIdle.wait(lock, [this] { return m_jobs.empty() && m_busy == 0; });
}

void Dispatcher::post(std::function<void()> job)
{
    // With one idle worker, a first job wakes it; a second one posted before it wakes makes 2 jobs
    // against 1 idle worker and starts another thread.
    std::lock_guard lock(m_poolMutex);
    m_jobs.push_back(std::move(job));
    // A job may block its worker (a dialog), so grow the pool instead of queueing behind it.
    if (m_jobs.size() > m_idleWorkers && m_workers.size() < maxWorkers)
        m_workers.emplace_back([this] { workerLoop(); });
    else
        m_poolWake.notify_one();
}

void Dispatcher::workerLoop()
{
    std::unique_lock lock(m_poolMutex);
    for (;;) {
        // A worker counts as idle until it holds the lock again, even if already notified, which
        // is why post compares this number with the queue length.
        ++m_idleWorkers;
        m_poolWake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        --m_idleWorkers;
        if (m_jobs.empty())
            return; // stopping and nothing left to do
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Counted before the lock is released, so waitIdle cannot see an empty queue while this
        // job is still to run.
        ++m_busy;
        lock.unlock();
        job();
        lock.lock();
        // The job includes the reply callback, so waitIdle returns only after that callback has
        // finished as well.
        --m_busy;
        if (m_jobs.empty() && m_busy == 0)
            m_poolIdle.notify_all();
    }
}

} // namespace vn

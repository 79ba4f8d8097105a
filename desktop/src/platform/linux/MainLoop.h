#pragma once

#include <functional>
#include <future>
#include <memory>

namespace vn::platform::gtk {

// True on the thread that owns the default GLib main context (the GTK thread).
bool onMainThread();

// Queues `work` on the default main context; returns at once. Callable from any thread.
void postToMain(std::function<void()> work);

// Runs `work` on the main loop and waits for its result; runs it directly on the main thread.
template<typename T>
T callOnMain(std::function<T()> work)
{
    if (onMainThread())
        return work();
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    postToMain([promise, work = std::move(work)] { promise->set_value(work()); });
    return future.get();
}

// Like callOnMain, for work that finishes later: `work` gets a completion callback to call once,
// on the main thread, when the answer is known (for non-modal dialogs).
template<typename T>
T awaitOnMain(std::function<void(std::function<void(T)>)> work)
{
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    auto start = [promise, work = std::move(work)] {
        work([promise](T value) { promise->set_value(std::move(value)); });
    };
    if (onMainThread())
        start();
    else
        postToMain(std::move(start));
    return future.get();
}

} // namespace vn::platform::gtk

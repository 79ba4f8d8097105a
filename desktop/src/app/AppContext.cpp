/*
 * Makes sure at start that the embedded table can deliver its start page, and does so on a thread
 * with a stack of known size. The waiting function keeps a job on its own stack and hands its
 * address to the thread, which builds the context and writes the outcome into the job. Because the
 * outcome is read only after the join, the job needs no lock.
 */
#include "app/AppContext.h"

#include "assets/Serve.h"

#include <pthread.h>

namespace vn::app {

Result<AppContext> buildAppContext(const assets::AssetTable& assets)
{
    const assets::AssetEntry* start = assets.find("/index.html");
    if (!start)
        return fail("the embedded assets have no /index.html");
    // The unpacked page is thrown away; this trial only shows that its data can be unpacked.
    if (auto page = assets::decompress(assets, *start); !page)
        return fail(page.error());
    // The context just points at the table, so the table must outlive it.
    return AppContext{&assets};
}

namespace {

constexpr std::size_t contextStackBytes = 8 * 1024 * 1024;

struct ThreadJob {
    const assets::AssetTable* assets;
    ContextOutcome outcome{ContextFailure::None, {}, {nullptr}};
};

void* runJob(void* data)
{
    auto* job = static_cast<ThreadJob*>(data);
    auto context = buildAppContext(*job->assets);
    if (context)
        job->outcome.context = context.value();
    else
        job->outcome = {ContextFailure::Context, context.error(), {nullptr}};
    return nullptr;
}

} // namespace

ContextOutcome buildAppContextOnThread(const assets::AssetTable& assets)
{
    ThreadJob job{&assets};
    pthread_attr_t attributes;
    pthread_t thread;
    // Each step runs only if the one before succeeded, so the thread never starts with a stack of
    // another size.
    bool created = pthread_attr_init(&attributes) == 0 && pthread_attr_setstacksize(&attributes, contextStackBytes) == 0
        && pthread_create(&thread, &attributes, runJob, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (!created)
        return {ContextFailure::Thread, "unable to create thread with 8MiB stack", {nullptr}};
    pthread_join(thread, nullptr);
    return job.outcome;
}

} // namespace vn::app

/*
 * Replaces two entries of the command table with handlers that share one state object, and turns
 * download steps into page events. A check passes straight to checkForUpdate. An install first
 * claims the shared flag, then runs to its end inside the call, with a progress reporter made for
 * that one run, and gives the flag back however it ends.
 */
#include "updater/UpdateCommands.h"

#include "updater/Messages.h"

#include <atomic>
#include <memory>

namespace vn::updater {

namespace {

struct UpdateState {
    UpdateState(UpdaterSettings updaterSettings, platform::Installer& installer, platform::PageEvents& events)
        : settings(std::move(updaterSettings))
        , installer(installer)
        , events(events)
    {
    }

    UpdaterSettings settings;
    platform::Installer& installer;
    platform::PageEvents& events;
    std::atomic<bool> installing{false};
};

// Tells the page of each whole percent (or each MiB when the size is unknown), not of every piece.
class ProgressReporter {
public:
    explicit ProgressReporter(platform::PageEvents& events) : m_events(events) {}

    void operator()(const InstallProgress& step)
    {
        // Integer division: 3 of 200 bytes gives mark 1. A total of zero counts as unknown, so
        // nothing divides by it; 3500000 bytes then give mark 3.
        std::uint64_t mark = step.total && *step.total > 0 ? step.received * 100 / *step.total : step.received >> 20;
        // Without m_posted a first step with mark 0 would match the initial m_lastMark and never
        // reach the page.
        if (m_posted && mark == m_lastMark)
            return;
        m_posted = true;
        m_lastMark = mark;
        Json detail = Json::object();
        detail["received"] = step.received;
        detail["total"] = step.total ? Json(*step.total) : Json(nullptr);
        m_events.post(progressEventName, detail.dump());
    }

private:
    platform::PageEvents& m_events;
    bool m_posted = false;
    std::uint64_t m_lastMark = 0;
};

} // namespace

void registerUpdateCommands(Dispatcher& dispatcher, UpdaterSettings settings, const platform::Platform& platform)
{
    auto state = std::make_shared<UpdateState>(std::move(settings), platform.installer, platform.pageEvents);
    dispatcher.replace("update_check", [state](const Json&) { return checkForUpdate(state->settings); });
    dispatcher.replace("update_install", [state](const Json& args) -> Result<Json> {
        // exchange reads and claims the flag in one atomic step, so two simultaneous calls cannot
        // both find it free.
        if (state->installing.exchange(true))
            return fail(std::string(messages::alreadyInstalling));
        // Made only after the claim succeeded, so a refused call cannot clear the running one's
        // flag. The destructor also runs when reading "version" from the arguments throws.
        struct Release {
            std::atomic<bool>& flag;
            ~Release() { flag.store(false); }
        } release{state->installing};
        ProgressReporter reporter(state->events);
        return installUpdate(state->settings, args.at("version").get<std::string>(), state->installer,
            [&reporter](const InstallProgress& step) { reporter(step); });
    });
}

} // namespace vn::updater

/*
 * Fills a Dispatcher with the command table: name, run mode, parameter list and handler of each
 * command. The dispatcher checks parameters before it calls a handler, so even a placeholder
 * command answers a missing argument with the argument error, not with notAvailableMessage.
 * Dispatcher::add throws on a name it already holds, so a second run on the same dispatcher
 * throws.
 */
#include "commands/CommandTable.h"

#include "commands/NotifyNative.h"
#include "files/SaveExport.h"

#include <string>

namespace vn {

namespace {

Handler notAvailable()
{
    return [](const Json&) -> Result<Json> { return fail(std::string(notAvailableMessage)); };
}

Param str(const char* name) { return {name, ArgType::String}; }

} // namespace

void registerCommandTable(Dispatcher& dispatcher, const platform::Platform& platform)
{
    // The handlers below capture these references, not copies, so the dialogs and the notifier
    // must outlive any call the dispatcher can still run.
    platform::FileDialogs& dialogs = platform.fileDialogs;
    platform::Notifier& notifier = platform.notifier;

    dispatcher.add({"eb_status", Run::Async, {}, notAvailable()});
    // As an async command this runs on a worker thread, so saveExport uses the dialogs from
    // outside the caller's thread.
    dispatcher.add({"save_export", Run::Async, {str("name"), {"data", ArgType::Bytes}},
        [&dialogs](const Json& args) { return files::saveExport(args, dialogs); }});
    dispatcher.add({"eb_pick_pem", Run::Async, {}, notAvailable()});
    dispatcher.add({"update_check", Run::Async, {}, notAvailable()});
    dispatcher.add({"eb_poll_auth", Run::Async, {str("authorizationId")}, notAvailable()});
    // The notifier is called on the thread that invoked the command, which is held until it
    // returns.
    dispatcher.add({"notify_native", Run::Sync, {str("body")},
        [&notifier](const Json& args) { return notifyNative(args, notifier); }});
    dispatcher.add({"eb_begin_auth", Run::Async, {str("institutionId"), {"consentDays", ArgType::Number}}, notAvailable()});
    dispatcher.add({"update_install", Run::Async, {str("version")}, notAvailable()});
    dispatcher.add({"eb_save_config", Run::Async, {str("appId"), str("redirectUrl")}, notAvailable()});
    dispatcher.add({"eb_open_portal", Run::Sync, {}, notAvailable()});
    dispatcher.add({"eb_clear_config", Run::Async, {}, notAvailable()});
    dispatcher.add({"eb_get_balances", Run::Async, {str("connectionId"), str("providerAccountId"), str("today")}, notAvailable()});
    dispatcher.add({"eb_list_accounts", Run::Async, {str("connectionId")}, notAvailable()});
    dispatcher.add({"eb_session_status", Run::Async, {str("connectionId")}, notAvailable()});
    dispatcher.add({"eb_revoke_session", Run::Async, {str("connectionId")}, notAvailable()});
    dispatcher.add({"eb_get_transactions", Run::Async,
        {str("connectionId"), str("providerAccountId"), str("from"), str("to")}, notAvailable()});
    dispatcher.add({"eb_list_institutions", Run::Async, {str("query")}, notAvailable()});
    dispatcher.add({"eb_complete_callback_url", Run::Async, {str("callbackUrl")}, notAvailable()});
}

} // namespace vn

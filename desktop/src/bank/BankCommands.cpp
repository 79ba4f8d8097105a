/*
 * Connects the dispatcher to the bank command bodies. registerBankCommands builds one BankServices
 * from the environment and shares it among the handlers. On a call, a handler reads the arguments,
 * runs the matching eb function and turns its outcome into a dispatcher result through toResult.
 * Commands that take just strings go through withStrings, while eb_begin_auth reads its own
 * arguments because one of them is a number.
 */
#include "bank/BankCommands.h"

#include "bank/BankServices.h"
#include "bank/CommandBodies.h"
#include "commands/Args.h"

#include <limits>

namespace vn::bank {

namespace {

// Bodies answer in OrderedJson while handlers return Json, so a success is rebuilt here; a failure
// hands its error on through fail.
Result<Json> toResult(Outcome<OrderedJson> outcome)
{
    if (!outcome)
        return fail(outcome.error());
    return Json(outcome.value());
}

Param text(const char* name) { return { name, ArgType::String }; }

// Reads the named string arguments (already checked by the dispatcher) and runs the body.
template <class Body>
Handler withStrings(std::vector<std::string> names, std::string command, Body body)
{
    // The handler owns its names, command and body, because it stays in the dispatcher after
    // registerBankCommands has returned. Reading stops at the first argument that gives an error,
    // and the body does not run then.
    return [names = std::move(names), command = std::move(command), body = std::move(body)](const Json& args) -> Result<Json> {
        std::vector<std::string> values;
        for (const auto& name : names) {
            auto value = args::requireString(args, name, command);
            if (!value)
                return fail(value.error());
            // Values keep the order of `names`, and the bodies pick them by index: with
            // connectionId, providerAccountId, today, v[2] is today. Reorder the names and the
            // indexes together.
            values.push_back(std::move(value).value());
        }
        return toResult(body(values));
    };
}

}

BankEnvironment systemBankEnvironment(platform::FileDialogs& dialogs, platform::Opener& opener, const std::string& applicationIdentifier)
{
    VaultPaths paths = vaultPathsFromEnvironment(applicationIdentifier);
    // Must come before the return statement, which moves `paths` away and with it dataFolder.
    std::shared_ptr<platform::SecretProtector> protector = platform::createUserSecretProtector(paths.dataFolder);
    return BankEnvironment { dialogs, opener, std::move(protector), providerSettingsFromEnvironment(), std::move(paths) };
}

void registerBankCommands(vn::Dispatcher& dispatcher, std::shared_ptr<BankRuntime> runtime, BankEnvironment environment)
{
    // Each handler below captures a copy of this shared pointer, so the services, with their
    // runtime and vault, live at least as long as one handler does.
    auto services = std::make_shared<BankServices>(std::move(runtime), std::move(environment.provider), std::move(environment.vaultPaths),
        std::move(environment.secretProtector), environment.fileDialogs, environment.opener);

    // For a name that is already registered just the handler is passed on; the run mode and
    // parameters given here are then dropped, so changing them below has no effect on such an
    // entry.
    auto put = [&dispatcher](std::string name, Run run, std::vector<Param> params, Handler handler) {
        if (dispatcher.has(name))
            dispatcher.replace(name, std::move(handler));
        else
            dispatcher.add({ std::move(name), run, std::move(params), std::move(handler) });
    };

    put("eb_status", Run::Async, {}, [services](const Json&) { return toResult(ebStatus(*services)); });
    put("eb_pick_pem", Run::Async, {}, [services](const Json&) { return toResult(ebPickPem(*services)); });
    put("eb_save_config", Run::Async, { text("appId"), text("redirectUrl") },
        withStrings({ "appId", "redirectUrl" }, "eb_save_config", [services](const auto& v) { return ebSaveConfig(*services, v[0], v[1]); }));
    put("eb_clear_config", Run::Async, {}, [services](const Json&) { return toResult(ebClearConfig(*services)); });
    put("eb_open_portal", Run::Sync, {}, [services](const Json&) { return toResult(ebOpenPortal(*services)); });

    put("eb_list_institutions", Run::Async, { text("query") },
        withStrings({ "query" }, "eb_list_institutions", [services](const auto& v) { return ebListInstitutions(*services, v[0]); }));
    put("eb_begin_auth", Run::Async, { text("institutionId"), { "consentDays", ArgType::Number } }, [services](const Json& args) -> Result<Json> {
        constexpr std::string_view command = "eb_begin_auth";
        auto institutionId = args::requireString(args, "institutionId", command);
        if (!institutionId)
            return fail(institutionId.error());
        auto days = args::requireInteger(args, "consentDays", command);
        if (!days)
            return fail(days.error());
        // Guards the narrowing cast below: without it -1 would turn into 4294967295 and 4294967296
        // into 0. Both ends of the range, 0 and 4294967295, are accepted.
        if (days.value() < 0 || days.value() > std::numeric_limits<std::uint32_t>::max())
            return fail(args::wrongType("consentDays", command, ArgType::Number));
        // Passes the shared pointer itself, not a reference as the other commands do, so that the
        // body can keep the services alive beyond this call.
        return toResult(ebBeginAuth(services, institutionId.value(), static_cast<std::uint32_t>(days.value())));
    });
    put("eb_complete_callback_url", Run::Async, { text("callbackUrl") },
        withStrings({ "callbackUrl" }, "eb_complete_callback_url", [services](const auto& v) { return ebCompleteCallbackUrl(*services, v[0]); }));
    put("eb_poll_auth", Run::Async, { text("authorizationId") },
        withStrings({ "authorizationId" }, "eb_poll_auth", [services](const auto& v) { return ebPollAuth(*services, v[0]); }));

    put("eb_list_accounts", Run::Async, { text("connectionId") },
        withStrings({ "connectionId" }, "eb_list_accounts", [services](const auto& v) { return ebListAccounts(*services, v[0]); }));
    put("eb_session_status", Run::Async, { text("connectionId") },
        withStrings({ "connectionId" }, "eb_session_status", [services](const auto& v) { return ebSessionStatus(*services, v[0]); }));
    put("eb_revoke_session", Run::Async, { text("connectionId") },
        withStrings({ "connectionId" }, "eb_revoke_session", [services](const auto& v) { return ebRevokeSession(*services, v[0]); }));
    put("eb_get_balances", Run::Async, { text("connectionId"), text("providerAccountId"), text("today") },
        withStrings({ "connectionId", "providerAccountId", "today" }, "eb_get_balances",
            [services](const auto& v) { return ebGetBalances(*services, v[0], v[1], v[2]); }));
    put("eb_get_transactions", Run::Async, { text("connectionId"), text("providerAccountId"), text("from"), text("to") },
        withStrings({ "connectionId", "providerAccountId", "from", "to" }, "eb_get_transactions",
            [services](const auto& v) { return ebGetTransactions(*services, v[0], v[1], v[2], v[3]); }));
}

}

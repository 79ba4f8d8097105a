#pragma once

#include "bank/BankServices.h"
#include "bank/Outcome.h"
#include "bank/Records.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vn::bank {

// Configuration.
Outcome<OrderedJson> ebStatus(BankServices&);
Outcome<OrderedJson> ebPickPem(BankServices&);
Outcome<OrderedJson> ebSaveConfig(BankServices&, const std::string& appId, const std::string& redirectUrl);
Outcome<OrderedJson> ebClearConfig(BankServices&);
Outcome<OrderedJson> ebOpenPortal(BankServices&);
// Opens only addresses that start with "https://".
void openInBrowser(BankServices&, const std::string& address);

// Authorisation.
Outcome<OrderedJson> ebListInstitutions(BankServices&, const std::string& query);
Outcome<OrderedJson> ebBeginAuth(const std::shared_ptr<BankServices>&, const std::string& institutionId, std::uint32_t consentDays);
Outcome<OrderedJson> ebCompleteCallbackUrl(BankServices&, const std::string& callbackUrl);
Outcome<OrderedJson> ebPollAuth(BankServices&, const std::string& authorizationId);

enum class CallbackOutcome { Completed, Cancelled };
Outcome<CallbackOutcome> createSessionFromCallback(BankServices&, const std::string& address);
// Starts the one-shot loopback listener for a plain-http loopback redirect address.
void startCallbackListener(const std::shared_ptr<BankServices>&, const std::string& redirectUrl);
// The pages the browser shows when the bank sends it back: consent taken (or cancelled), or refused.
inline constexpr std::string_view callbackSuccessPage =
    "<!doctype html><meta charset='utf-8'><body style='background:#090b0e;color:#6ee7b7;font:16px system-ui;display:grid;place-items:center;height:100vh;margin:0'>"
    "<div><h2>Bankfreigabe abgeschlossen</h2><p style='color:#9aa7b8'>Du kannst dieses Fenster schließen und zu VELLANORDA zurückkehren.</p></div></body>";
inline constexpr std::string_view callbackFailurePage =
    "<!doctype html><meta charset='utf-8'><body style='background:#090b0e;color:#fbbf24;font:16px system-ui;display:grid;place-items:center;height:100vh;margin:0'>"
    "<div><h2>Freigabe nicht abgeschlossen</h2><p style='color:#9aa7b8'>Bitte kehre zu VELLANORDA zurück.</p></div></body>";
// Port of a redirect address: the number after the second ":", 4341 when there is none.
std::uint16_t callbackPort(const std::string& redirectUrl);

// Account data.
Outcome<OrderedJson> ebListAccounts(BankServices&, const std::string& connectionId);
Outcome<OrderedJson> ebSessionStatus(BankServices&, const std::string& connectionId);
Outcome<OrderedJson> ebRevokeSession(BankServices&, const std::string& connectionId);
Outcome<OrderedJson> ebGetBalances(BankServices&, const std::string& connectionId, const std::string& providerAccountId, const std::string& today);
Outcome<OrderedJson> ebGetTransactions(BankServices&, const std::string& connectionId, const std::string& providerAccountId, const std::string& from, const std::string& to);

// "revoked" or "expired" for a session that data commands must not use.
std::optional<std::string> checkSessionUsable(const StoredSession& session);

}

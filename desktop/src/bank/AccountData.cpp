/*
 * Serves the account commands for a bank connection that is already stored: list accounts, status,
 * revoke, balances and transactions. The usual path is to find the session in the vault, check
 * locally that it can still be used, ask the provider, and map the reply to JSON views. The whole
 * vault travels along with the session because providerRequest takes it as an argument. Failures
 * are passed up as short codes such as "not-found", "expired" or "range". Revoking changes the
 * vault twice, once before the provider is asked and once after, and the flag set by the first
 * change blocks the other data commands.
 */
#include "bank/CommandBodies.h"

#include "bank/JsonMembers.h"
#include "bank/ProviderClient.h"
#include "bank/Text.h"

namespace vn::bank {

namespace {

// Upper bound on the requests one ebGetTransactions call makes. Reaching it is no error: the rows
// read so far are returned with `complete` set to false.
constexpr int maxTransactionPages = 20;

std::string sessionPath(const StoredSession& session) { return "/sessions/" + percentEncode(session.sessionId); }

// `session` is a copy of its own, not a reference into `vault`, so the two can be moved
// independently.
struct Found {
    VaultData vault;
    StoredSession session;
};

// Loads the vault and finds the session; "not-found" when there is none.
Outcome<Found> findSession(BankServices& services, const std::string& connectionId)
{
    auto vault = services.loadVault();
    if (!vault)
        return Outcome<Found>::failure(vault.error());
    auto it = vault.value().sessions.find(connectionId);
    if (it == vault.value().sessions.end())
        return Outcome<Found>::failure("not-found");
    // Copied before release_value hands the vault away, since `it` points into that vault.
    StoredSession session = it->second;
    return Found { vault.release_value(), std::move(session) };
}

// Session found, usable, and the account of `providerAccountId` in it.
Outcome<std::pair<Found, StoredAccount>> findAccount(BankServices& services, const std::string& connectionId, const std::string& providerAccountId)
{
    using Result = Outcome<std::pair<Found, StoredAccount>>;
    auto found = findSession(services, connectionId);
    if (!found)
        return Result::failure(found.error());
    // Tested before the account search, so an expired session answers "expired" even when the
    // account id is unknown.
    if (auto unusable = checkSessionUsable(found.value().session))
        return Result::failure(*unusable);
    for (const auto& account : found.value().session.accounts) {
        if (account.providerAccountId == providerAccountId) {
            // `account` refers into the session inside `found`, which the next line moves out, so
            // the copy has to come first.
            StoredAccount copy = account;
            return std::make_pair(found.release_value(), std::move(copy));
        }
    }
    return Result::failure("not-found");
}

// Returns nothing in two different cases. An entry whose status is neither BOOK nor PDNG is
// skipped quietly, while one without a status, readable amount, direction or date also clears
// `complete`, which tells the caller that the list has a gap. The flag is never set back to true
// here, so one variable can collect the result over all pages.
std::optional<TransactionView> mapTransaction(const nlohmann::json& element, const std::string& providerAccountId, bool& complete)
{
    auto incomplete = [&] {
        complete = false;
        return std::nullopt;
    };
    auto status = textMember(element, "status");
    if (!status)
        return incomplete();
    TransactionView view;
    if (*status == "BOOK")
        view.status = "booked";
    else if (*status == "PDNG")
        view.status = "pending";
    else
        return std::nullopt;

    auto amountText = nestedText(element, "transaction_amount", "amount");
    std::int64_t cents = 0;
    // Kept apart from `cents` because zero is a valid amount and can't stand for "missing".
    bool haveAmount = false;
    if (amountText) {
        if (auto parsed = parseAmountCents(*amountText)) {
            cents = *parsed;
            haveAmount = true;
        }
    }
    auto indicator = textMember(element, "credit_debit_indicator");
    if (!haveAmount || !indicator || (*indicator != "DBIT" && *indicator != "CRDT"))
        return incomplete();
    bool debit = *indicator == "DBIT";
    // The sign comes from the indicator alone and any sign in the amount text is dropped: 1250
    // cents with DBIT becomes -1250, and -1250 with CRDT becomes 1250.
    std::int64_t magnitude = cents < 0 ? -cents : cents;
    view.amountCents = debit ? -magnitude : magnitude;

    // The counterparty is the other side of the booking: the creditor when money leaves the
    // account, the debtor when it arrives. A missing name gives an empty text.
    view.counterparty = utf8Prefix(nestedText(element, debit ? "creditor" : "debtor", "name").value_or(""), 200);

    std::optional<std::string> date;
    // The order is the order of preference. An entry without a booking date falls back to its
    // transaction date, then to its value date; an empty text counts as missing.
    for (const char* key : { "booking_date", "transaction_date", "value_date" }) {
        if (auto value = textMember(element, key); value && !value->empty()) {
            date = value;
            break;
        }
    }
    if (!date)
        return incomplete();
    view.date = *date;

    if (const auto* remittance = memberOf(element, "remittance_information")) {
        // The field may be one text or a list of texts. Parts that are not text are skipped and
        // the rest are joined with a space, so ["Rent", 5, "May"] becomes "Rent May".
        if (remittance->is_string()) {
            view.purpose = remittance->get<std::string>();
        } else if (remittance->is_array()) {
            bool first = true;
            for (const auto& part : *remittance) {
                if (!part.is_string())
                    continue;
                if (!first)
                    view.purpose += ' ';
                view.purpose += part.get<std::string>();
                first = false;
            }
        }
    }
    view.purpose = utf8Prefix(view.purpose, 500);

    auto code = nestedText(element, "bank_transaction_code", "code");
    auto subCode = nestedText(element, "bank_transaction_code", "sub_code");
    bool hasCode = code && !code->empty();
    bool hasSub = subCode && !subCode->empty();
    // Both parts are joined with a hyphen, "A" and "B" giving "A-B"; with just one present it
    // stands alone, and with neither the field keeps its default.
    if (hasCode && hasSub)
        view.bankCode = *code + "-" + *subCode;
    else if (hasCode)
        view.bankCode = *code;
    else if (hasSub)
        view.bankCode = *subCode;

    // A pending entry gets no provider id, even when the provider sent an entry reference.
    if (view.status == "booked")
        view.providerTransactionId = textMember(element, "entry_reference");
    view.valueDate = textMember(element, "value_date");
    view.currency = nestedText(element, "transaction_amount", "currency").value_or("EUR");
    view.providerAccountId = providerAccountId;
    return view;
}

}

// An empty result means the session can be used. The revoke flag is tested first, so a session
// that is both flagged and expired reports "revoked".
std::optional<std::string> checkSessionUsable(const StoredSession& session)
{
    if (session.revokePending)
        return std::string("revoked");
    if (isConsentExpired(session.validUntil, static_cast<std::int64_t>(nowMillis() / 1000)))
        return std::string("expired");
    return std::nullopt;
}

// Answers from the vault alone; no request goes to the provider.
Outcome<OrderedJson> ebListAccounts(BankServices& services, const std::string& connectionId)
{
    auto found = findSession(services, connectionId);
    if (!found)
        return Outcome<OrderedJson>::failure(found.error());
    if (auto unusable = checkSessionUsable(found.value().session))
        return Outcome<OrderedJson>::failure(*unusable);
    return accountViews(found.value().session.accounts);
}

// Does not go through checkSessionUsable, because a pending revocation and an expired consent are
// regular answers here and not failures. Both are decided locally, before any request is made.
Outcome<OrderedJson> ebSessionStatus(BankServices& services, const std::string& connectionId)
{
    auto found = findSession(services, connectionId);
    if (!found)
        return Outcome<OrderedJson>::failure(found.error());
    const StoredSession& session = found.value().session;
    auto answer = [](const std::string& status, const std::optional<std::string>& validUntil) {
        OrderedJson json = OrderedJson::object();
        json["status"] = status;
        json["consentValidUntil"] = optionalText(validUntil);
        return json;
    };
    if (session.revokePending)
        return answer("revoke-pending", session.validUntil);
    if (isConsentExpired(session.validUntil, static_cast<std::int64_t>(nowMillis() / 1000)))
        return answer("expired", session.validUntil);
    auto reply = providerRequest(services.settings(), HttpMethod::Get, sessionPath(session), std::nullopt, found.value().vault);
    if (!reply.ok())
        return Outcome<OrderedJson>::failure(reply.error->code);
    std::string providerStatus = textMember(reply.value, "status").value_or("");
    // Stays in place for a missing or unknown provider status, which is still a successful answer.
    std::string status = "unavailable";
    if (providerStatus == "AUTHORIZED")
        status = "connected";
    else if (providerStatus == "PENDING_AUTHORIZATION" || providerStatus == "RETURNED_FROM_BANK")
        status = "authorization-required";
    else if (providerStatus == "EXPIRED")
        status = "expired";
    else if (providerStatus == "CLOSED" || providerStatus == "REVOKED" || providerStatus == "CANCELLED")
        status = "disconnected";
    auto validUntil = nestedText(reply.value, "access", "valid_until");
    // The provider's date wins over the stored one, but it is not written back to the vault.
    return answer(status, validUntil ? validUntil : session.validUntil);
}

// Flags the session, asks the provider to delete it, then erases it locally. If the middle step
// fails the flagged entry stays, so the call can be repeated. An unknown connection counts as
// already revoked and answers null.
Outcome<OrderedJson> ebRevokeSession(BankServices& services, const std::string& connectionId)
{
    std::optional<StoredSession> session;
    VaultData snapshot;
    Status marked = services.changeVault([&](VaultData& vault, bool& save) -> Status {
        auto it = vault.sessions.find(connectionId);
        if (it == vault.sessions.end()) {
            save = false;
            return {};
        }
        it->second.revokePending = true;
        // Session and vault are copied within the same change, so the request below works on one
        // consistent state and runs outside the change.
        session = it->second;
        snapshot = vault;
        return {};
    });
    if (!marked)
        return Outcome<OrderedJson>::failure(marked.error());
    if (!session)
        return OrderedJson(nullptr);

    auto reply = providerRequest(services.settings(), HttpMethod::Delete, sessionPath(*session), std::nullopt, snapshot);
    // A session the provider no longer knows is as good as deleted, so the local entry may go.
    // Other failures keep it flagged.
    if (!reply.ok() && !reply.error->sessionGone)
        return Outcome<OrderedJson>::failure("revoke-pending");

    Status removed = services.changeVault([&](VaultData& vault, bool& save) -> Status {
        // erase returns 0 when the entry has gone in the meantime; then there is nothing to save.
        save = vault.sessions.erase(connectionId) > 0;
        return {};
    });
    if (!removed)
        return Outcome<OrderedJson>::failure(removed.error());
    return OrderedJson(nullptr);
}

Outcome<OrderedJson> ebGetBalances(BankServices& services, const std::string& connectionId, const std::string& providerAccountId, const std::string& today)
{
    auto found = findAccount(services, connectionId, providerAccountId);
    if (!found)
        return Outcome<OrderedJson>::failure(found.error());
    const auto& [context, account] = found.value();
    auto reply = providerRequest(services.settings(), HttpMethod::Get, "/accounts/" + percentEncode(account.uid) + "/balances", std::nullopt, context.vault);
    if (!reply.ok())
        return Outcome<OrderedJson>::failure(reply.error->code);

    // Taken once, so all balances of one reply carry the same time.
    std::string observedAt = formatUtcTimestamp(nowSeconds());
    OrderedJson list = OrderedJson::array();
    const auto* balances = memberOf(reply.value, "balances");
    if (!balances || !balances->is_array())
        return list;
    for (const auto& element : *balances) {
        auto type = textMember(element, "balance_type");
        if (!type || type->size() != 4)
            continue;
        std::string kind;
        if (*type == "CLBD" || *type == "ITBD" || *type == "OPBD")
            kind = "booked";
        else if (*type == "XPCD")
            kind = "expected";
        else if (*type == "ITAV" || *type == "CLAV" || *type == "OPAV")
            kind = "available";
        else
            continue;
        auto amountText = nestedText(element, "balance_amount", "amount");
        auto amount = amountText ? parseAmountCents(*amountText) : std::nullopt;
        // An entry without a readable amount is left out of the list.
        if (!amount)
            continue;
        BalanceView view;
        view.providerAccountId = providerAccountId;
        view.amountCents = *amount;
        view.currency = nestedText(element, "balance_amount", "currency").value_or("EUR");
        view.type = kind;
        std::string reference = textMember(element, "reference_date").value_or(today);
        // A CLBD balance holds from the next day on, while OPBD and OPAV cover bookings up to the
        // day before. With reference 2024-03-31, CLBD gives as-of 2024-04-01 and booked through
        // 2024-03-31; OPBD gives 2024-03-31 and 2024-03-30.
        view.asOfDate = *type == "CLBD" ? shiftIsoDate(reference, 1) : reference;
        view.bookedThrough = *type == "OPBD" || *type == "OPAV" ? shiftIsoDate(reference, -1) : reference;
        // ISO dates sort as text in calendar order. The cap matters for a CLBD balance dated
        // today, which would otherwise be as of tomorrow.
        if (view.asOfDate > today)
            view.asOfDate = today;
        if (view.bookedThrough > today)
            view.bookedThrough = today;
        view.observedAt = observedAt;
        list.push_back(toJson(view));
    }
    return list;
}

Outcome<OrderedJson> ebGetTransactions(BankServices& services, const std::string& connectionId, const std::string& providerAccountId, const std::string& from, const std::string& to)
{
    // Comparing the dates as text is valid only because both shapes are checked first. Equal dates
    // are allowed and ask for a single day.
    if (!isIsoDateShape(from) || !isIsoDateShape(to) || from > to)
        return Outcome<OrderedJson>::failure("range");
    auto found = findAccount(services, connectionId, providerAccountId);
    if (!found)
        return Outcome<OrderedJson>::failure(found.error());
    const auto& [context, account] = found.value();

    bool complete = true;
    std::optional<std::string> continuationKey;
    OrderedJson transactions = OrderedJson::array();
    std::string basePath = "/accounts/" + percentEncode(account.uid) + "/transactions?date_from=" + percentEncode(from) + "&date_to=" + percentEncode(to);
    for (int pages = 0; pages < maxTransactionPages;) {
        std::string path = basePath;
        if (continuationKey)
            path += "&continuation_key=" + percentEncode(*continuationKey);
        auto reply = providerRequest(services.settings(), HttpMethod::Get, path, std::nullopt, context.vault);
        // One failed page fails the whole call, and rows from earlier pages are discarded.
        if (!reply.ok())
            return Outcome<OrderedJson>::failure(reply.error->code);
        const auto* list = memberOf(reply.value, "transactions");
        // A page without a list ends the reading but keeps the earlier rows, marked as incomplete.
        if (!list || !list->is_array()) {
            complete = false;
            continuationKey.reset();
            break;
        }
        for (const auto& element : *list) {
            if (auto view = mapTransaction(element, providerAccountId, complete))
                transactions.push_back(toJson(*view));
        }
        auto key = textMember(reply.value, "continuation_key");
        // An empty key means the same as none: this was the last page.
        continuationKey = key && !key->empty() ? key : std::nullopt;
        ++pages;
        if (!continuationKey)
            break;
    }
    // A key left over here means the page limit ended the loop while the provider had more.
    if (continuationKey)
        complete = false;
    OrderedJson result = OrderedJson::object();
    result["transactions"] = std::move(transactions);
    result["complete"] = complete;
    return result;
}

}

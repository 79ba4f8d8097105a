/*
 * Converts the bank records to JSON and reads the stored ones back. Writing builds ordered objects
 * member by member, so the key order is fixed by the code. Reading descends from the vault through
 * sessions to accounts and carries a path along; the first mismatch throws ReadError, which
 * readJsonText turns into a failed Outcome. The account fields are listed in one table that serves
 * the writer, the reader and the page's view. Renaming a key in a writer therefore needs the same
 * change in its reader.
 */
#include "bank/Records.h"

#include <openssl/crypto.h>

#include <array>
#include <utility>

namespace vn::bank {

namespace {

// The members of a stored account with their keys, in the order they are written; the page's
// view leaves out the first, the uid.
const std::array<std::pair<const char*, std::string StoredAccount::*>, 6> accountFields { {
    { "uid", &StoredAccount::uid },
    { "providerAccountId", &StoredAccount::providerAccountId },
    { "name", &StoredAccount::name },
    { "ibanLast4", &StoredAccount::ibanLast4 },
    { "currency", &StoredAccount::currency },
    { "kind", &StoredAccount::kind },
} };

// Writes the table's fields from firstField on: 0 gives all six, 1 drops the uid. The uid must
// therefore stay first in accountFields.
OrderedJson accountJson(const StoredAccount& account, std::size_t firstField)
{
    OrderedJson json = OrderedJson::object();
    for (std::size_t i = firstField; i < accountFields.size(); ++i)
        json[accountFields[i].first] = account.*accountFields[i].second;
    return json;
}

// Thrown inside the reader only; turned into the reader's error text.
struct ReadError {
    std::string message;
};

// Joins path and complaint, for example "Bank-Tresor unlesbar: Tresor.app_id fehlt." It never
// returns, which lets callers use the checked value straight after the test.
[[noreturn]] void fail(const std::string& where, const std::string& what)
{
    throw ReadError { "Bank-Tresor unlesbar: " + where + " " + what };
}

// Returns a reference into the parsed tree, valid only while that tree lives. Callers check
// beforehand that the value is an object, so that a wrong type is reported as such and not as a
// missing member.
const nlohmann::json& member(const nlohmann::json& object, const char* key, const std::string& where)
{
    auto it = object.find(key);
    if (it == object.end())
        fail(where + "." + key, "fehlt.");
    return *it;
}

std::string requiredText(const nlohmann::json& object, const char* key, const std::string& where)
{
    const auto& value = member(object, key, where);
    if (!value.is_string())
        fail(where + "." + key, "muss ein Text sein.");
    return value.get<std::string>();
}

StoredAccount readAccount(const nlohmann::json& json, const std::string& where)
{
    if (!json.is_object())
        fail(where, "muss ein Objekt sein.");
    StoredAccount account;
    // All table fields are required here, so a field added to accountFields makes records written
    // without it unreadable.
    for (const auto& [key, field] : accountFields)
        account.*field = requiredText(json, key, where);
    return account;
}

StoredSession readSession(const nlohmann::json& json, const std::string& where)
{
    if (!json.is_object())
        fail(where, "muss ein Objekt sein.");
    StoredSession session;
    session.sessionId = requiredText(json, "sessionId", where);
    // An absent validUntil and an explicit null both leave the optional empty; only another type
    // is an error.
    if (auto it = json.find("validUntil"); it != json.end() && !it->is_null()) {
        if (!it->is_string())
            fail(where + ".validUntil", "muss ein Text oder null sein.");
        session.validUntil = it->get<std::string>();
    }
    const auto& accounts = member(json, "accounts", where);
    if (!accounts.is_array())
        fail(where + ".accounts", "muss eine Liste sein.");
    // The index goes into the path, so an error can read Tresor.sessions["a"].accounts[0].uid.
    for (std::size_t i = 0; i < accounts.size(); ++i)
        session.accounts.push_back(readAccount(accounts[i], where + ".accounts[" + std::to_string(i) + "]"));
    session.createdAt = requiredText(json, "createdAt", where);
    // A missing revokePending keeps the default false. Unlike validUntil, an explicit null is
    // refused here because it is not a boolean.
    if (auto it = json.find("revokePending"); it != json.end()) {
        if (!it->is_boolean())
            fail(where + ".revokePending", "muss true oder false sein.");
        session.revokePending = it->get<bool>();
    }
    return session;
}

// Only the keys of the object identify the sessions; a key need not equal the sessionId inside its
// record, and no comparison is made.
std::map<std::string, StoredSession> readSessions(const nlohmann::json& json, const std::string& where)
{
    if (!json.is_object())
        fail(where, "muss ein Objekt sein.");
    std::map<std::string, StoredSession> sessions;
    for (const auto& [id, value] : json.items())
        sessions.emplace(id, readSession(value, where + "[\"" + id + "\"]"));
    return sessions;
}

// Overwrites the private key's text inside a parsed or built record before the tree goes.
template <class J>
void wipeKeyMember(J& json)
{
    // Returns quietly when there is nothing to clear, so it can run on whatever was parsed,
    // including an array or a session map.
    if (!json.is_object())
        return;
    auto it = json.find("private_key_pem");
    if (it == json.end() || !it->is_string())
        return;
    // get_ref reaches the string inside the tree; get would return a copy and leave the original
    // bytes untouched. The string type comes from J because both the sorted and the ordered JSON
    // types are used.
    auto& text = it->template get_ref<typename J::string_t&>();
    if (!text.empty())
        OPENSSL_cleanse(text.data(), text.size());
}

// Shared frame of the two parse functions: parse without exceptions, run the given reader, clear
// the key from the tree on success and on ReadError alike. Exceptions of other types pass through
// to the caller.
template <class T, class Read>
Outcome<T> readJsonText(std::string_view text, Read read)
{
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded())
        return Outcome<T>::failure("Bank-Tresor unlesbar: kein gültiges JSON.");
    try {
        Outcome<T> result = read(json);
        wipeKeyMember(json);
        return result;
    } catch (const ReadError& error) {
        wipeKeyMember(json);
        return Outcome<T>::failure(error.message);
    }
}

}

// Optional members are written as null and not left out, so each record has the same set of keys.
OrderedJson optionalText(const std::optional<std::string>& value)
{
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

OrderedJson toJson(const StoredAccount& account)
{
    return accountJson(account, 0);
}

OrderedJson toJson(const StoredSession& session)
{
    OrderedJson json = OrderedJson::object();
    json["sessionId"] = session.sessionId;
    json["validUntil"] = optionalText(session.validUntil);
    OrderedJson accounts = OrderedJson::array();
    for (const auto& account : session.accounts)
        accounts.push_back(toJson(account));
    json["accounts"] = std::move(accounts);
    json["createdAt"] = session.createdAt;
    json["revokePending"] = session.revokePending;
    return json;
}

OrderedJson toJson(const VaultData& vault)
{
    OrderedJson json = OrderedJson::object();
    json["app_id"] = vault.appId;
    json["redirect_url"] = vault.redirectUrl;
    json["private_key_pem"] = vault.privateKeyPem;
    // vault.sessions is a sorted map, so the sessions appear in order of their ids, whatever the
    // order of insertion.
    OrderedJson sessions = OrderedJson::object();
    for (const auto& [id, session] : vault.sessions)
        sessions[id] = toJson(session);
    json["sessions"] = std::move(sessions);
    return json;
}

// The temporary tree's copy of the key is overwritten after dumping. The returned text still
// contains the key, so callers must handle it as a secret.
std::string serializeVault(const VaultData& vault)
{
    OrderedJson json = toJson(vault);
    // Writes compact JSON on one line and replaces invalid UTF-8, where the default handler would
    // throw and skip the clearing below.
    std::string text = json.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    wipeKeyMember(json);
    return text;
}

// The three texts must be present but may be empty. A missing "sessions" gives an empty map, while
// one that is present must be an object, so null is refused.
Outcome<VaultData> parseVault(std::string_view text)
{
    return readJsonText<VaultData>(text, [](const nlohmann::json& json) {
        if (!json.is_object())
            fail("Tresor", "muss ein Objekt sein.");
        VaultData vault;
        vault.appId = requiredText(json, "app_id", "Tresor");
        vault.redirectUrl = requiredText(json, "redirect_url", "Tresor");
        vault.privateKeyPem = requiredText(json, "private_key_pem", "Tresor");
        if (auto it = json.find("sessions"); it != json.end())
            vault.sessions = readSessions(*it, "Tresor.sessions");
        return vault;
    });
}

// Uses the vault's session reader with another root name, so paths in its messages begin with
// "Verbindungen".
Outcome<std::map<std::string, StoredSession>> parseSessionMap(std::string_view text)
{
    return readJsonText<std::map<std::string, StoredSession>>(text, [](const nlohmann::json& json) { return readSessions(json, "Verbindungen"); });
}

OrderedJson accountView(const StoredAccount& account)
{
    return accountJson(account, 1);
}

OrderedJson accountViews(const std::vector<StoredAccount>& accounts)
{
    OrderedJson list = OrderedJson::array();
    for (const auto& account : accounts)
        list.push_back(accountView(account));
    return list;
}

OrderedJson toJson(const BankStatus& status)
{
    OrderedJson json = OrderedJson::object();
    json["configured"] = status.configured;
    json["appIdMasked"] = optionalText(status.appIdMasked);
    json["redirectUrl"] = status.redirectUrl;
    json["stagedPemName"] = optionalText(status.stagedPemName);
    return json;
}

OrderedJson toJson(const Institution& institution)
{
    OrderedJson json = OrderedJson::object();
    json["id"] = institution.id;
    json["name"] = institution.name;
    json["group"] = institution.group;
    json["country"] = institution.country;
    json["bic"] = optionalText(institution.bic);
    json["sandbox"] = institution.sandbox;
    json["maxConsentDays"] = institution.maxConsentDays;
    // Always an empty list; Institution has no field behind it.
    json["limitations"] = OrderedJson::array();
    return json;
}

OrderedJson toJson(const BalanceView& balance)
{
    OrderedJson json = OrderedJson::object();
    json["providerAccountId"] = balance.providerAccountId;
    json["amountCents"] = balance.amountCents;
    json["currency"] = balance.currency;
    json["type"] = balance.type;
    json["asOfDate"] = balance.asOfDate;
    json["bookedThrough"] = balance.bookedThrough;
    json["observedAt"] = balance.observedAt;
    return json;
}

OrderedJson toJson(const TransactionView& transaction)
{
    OrderedJson json = OrderedJson::object();
    json["providerAccountId"] = transaction.providerAccountId;
    json["providerTransactionId"] = optionalText(transaction.providerTransactionId);
    json["status"] = transaction.status;
    json["date"] = transaction.date;
    json["valueDate"] = optionalText(transaction.valueDate);
    json["amountCents"] = transaction.amountCents;
    json["currency"] = transaction.currency;
    json["counterparty"] = transaction.counterparty;
    json["purpose"] = transaction.purpose;
    json["bankCode"] = optionalText(transaction.bankCode);
    return json;
}

}

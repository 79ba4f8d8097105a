/*
 * Defines the records of the bank feature and their JSON conversions. VaultData is the root of
 * what is stored: it owns the credentials and a map of sessions, each with its accounts.
 * serializeVault and parseVault carry it to text and back. The view structs further down are only
 * written, never parsed here. Secret text gets its own string type, which clears its characters on
 * destruction.
 */
#pragma once

#include "bank/Outcome.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vn::bank {

// Keys are written in insertion order, as the stored and replied records list them.
using OrderedJson = nlohmann::ordered_json;

inline constexpr const char* defaultRedirectUrl = "https://localhost:4341/callback";

// Text that holds a secret (the application's private key): overwritten when it goes.
class SecretText : public std::string {
public:
    using std::string::string;
    using std::string::operator=;
    SecretText() = default;
    // Implicit, so that plain strings can be used where a SecretText is expected. The source
    // string of this copy is left as it was and is not cleared.
    SecretText(const std::string& text) : std::string(text) {}
    SecretText(std::string&& text) : std::string(std::move(text)) {}
    SecretText(const SecretText&) = default;
    SecretText(SecretText&&) noexcept = default;
    SecretText& operator=(const SecretText& other)
    {
        // Without the self-assignment test, wipe() would destroy the very text about to be copied.
        // The old characters are cleared first because the assignment may free their buffer or
        // leave a longer tail behind.
        if (this != &other) {
            wipe();
            std::string::operator=(other);
        }
        return *this;
    }
    SecretText& operator=(SecretText&& other) noexcept
    {
        if (this != &other) {
            wipe();
            std::string::operator=(std::move(other));
        }
        return *this;
    }
    // std::string has no virtual destructor, so the object must be destroyed as a SecretText for
    // this to run.
    ~SecretText() { wipe(); }

private:
    void wipe()
    {
        // OPENSSL_cleanse is used because a plain memset on memory about to be freed may be
        // optimised away. The length stays unchanged; only the characters are overwritten.
        if (capacity() > 0)
            OPENSSL_cleanse(data(), size());
    }
};

// A new text field also needs an entry in accountFields in Records.cpp; otherwise it takes part in
// comparison but is neither written nor read.
struct StoredAccount {
    std::string uid;
    std::string providerAccountId;
    std::string name;
    std::string ibanLast4;
    std::string currency;
    std::string kind;
    bool operator==(const StoredAccount&) const = default;
};

struct StoredSession {
    std::string sessionId;
    std::optional<std::string> validUntil;
    std::vector<StoredAccount> accounts;
    std::string createdAt;
    bool revokePending = false;
    bool operator==(const StoredSession&) const = default;
};

struct VaultData {
    std::string appId;
    // Applies to a newly made vault only; parseVault demands the member and takes even an empty
    // text from it.
    std::string redirectUrl = defaultRedirectUrl;
    SecretText privateKeyPem;
    std::map<std::string, StoredSession> sessions;
    bool operator==(const VaultData&) const = default;
};

// A text, or null without one.
OrderedJson optionalText(const std::optional<std::string>&);

OrderedJson toJson(const StoredAccount&);
OrderedJson toJson(const StoredSession&);
OrderedJson toJson(const VaultData&);
std::string serializeVault(const VaultData&);

// Reading rules of the stored records; the error names the first offending field.
Outcome<VaultData> parseVault(std::string_view text);
// Reads a bare map of sessions, the same shape as the vault's "sessions" member.
Outcome<std::map<std::string, StoredSession>> parseSessionMap(std::string_view text);

// The page's view of an account: a stored account without its uid.
OrderedJson accountView(const StoredAccount&);
OrderedJson accountViews(const std::vector<StoredAccount>&);

struct BankStatus {
    bool configured = false;
    std::optional<std::string> appIdMasked;
    std::string redirectUrl;
    std::optional<std::string> stagedPemName;
};
OrderedJson toJson(const BankStatus&);

struct Institution {
    std::string id;
    std::string name;
    std::string group;
    std::string country;
    std::optional<std::string> bic;
    bool sandbox = false;
    std::uint32_t maxConsentDays = 90;
};
OrderedJson toJson(const Institution&);

struct BalanceView {
    std::string providerAccountId;
    // Whole cents in an integer avoid floating-point rounding: 12.34 is held as 1234.
    std::int64_t amountCents = 0;
    std::string currency;
    std::string type;
    std::string asOfDate;
    std::string bookedThrough;
    std::string observedAt;
};
OrderedJson toJson(const BalanceView&);

struct TransactionView {
    std::string providerAccountId;
    std::optional<std::string> providerTransactionId;
    std::string status;
    std::string date;
    std::optional<std::string> valueDate;
    std::int64_t amountCents = 0;
    std::string currency;
    std::string counterparty;
    std::string purpose;
    std::optional<std::string> bankCode;
};
OrderedJson toJson(const TransactionView&);

}

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vn::bank {

// Trims ASCII white space (space, tab, CR, LF, FF, VT) at both ends.
std::string_view trimAscii(std::string_view text);
// Trims Unicode white space at both ends of UTF-8 text.
std::string trimUnicode(std::string_view text);
// Unicode lower case of UTF-8 text.
std::string lowerUnicode(std::string_view text);

// The first `count` Unicode scalar values of valid UTF-8 text.
std::string utf8Prefix(std::string_view text, std::size_t count);
// The last `count` Unicode scalar values (all when fewer).
std::string utf8Suffix(std::string_view text, std::size_t count);
// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string sanitizeUtf8(std::string_view bytes);

// Every byte other than A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex).
std::string percentEncode(std::string_view text);
// application/x-www-form-urlencoded decoding of one name or value ('+' is a space).
std::string formDecode(std::string_view text);

// YYYY-MM-DDTHH:MM:SS.000Z of a second since 1970 (UTC, proleptic Gregorian).
std::string formatUtcTimestamp(std::int64_t seconds);
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day);

// Clock, with times before 1970 counted as 0.
std::int64_t nowSeconds();
std::uint64_t nowMillis();

// True when the consent end is missing, unreadable or not after `now`.
bool isConsentExpired(const std::optional<std::string>& validUntil, std::int64_t now);

// Moves a YYYY-MM-DD date by `days`; text that is not three numbers comes back unchanged.
std::string shiftIsoDate(std::string_view text, std::int64_t days);

// Decimal amount text ("-12.5") to cents; nothing for anything else.
std::optional<std::int64_t> parseAmountCents(std::string_view text);

// Exactly ten characters dddd-dd-dd.
bool isIsoDateShape(std::string_view text);

// First 8 characters, "…", last 4 for ids longer than 10; null for an empty id.
std::optional<std::string> maskAppId(std::string_view appId);

}

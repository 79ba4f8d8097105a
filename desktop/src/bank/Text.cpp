/*
 * Provides text, date and amount helpers that do not throw on malformed input. UTF-8 functions
 * rest on one validator, validSequenceLength, and GLib's character functions see only text that
 * sanitizeUtf8 has repaired. Date functions convert between calendar dates and days since
 * 1970-01-01 through the pair daysFromCivil and civilFromDays, in UTC. Bad input is answered per
 * function: an empty optional, the unchanged text, or, for consents, "expired".
 */
#include "bank/Text.h"

#include "util/Hex.h"

#include <glib.h>

#include <chrono>

namespace vn::bank {

namespace {

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Continuation bytes have the form 10xxxxxx; the other bytes start a character, which is how
// characters are counted below.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at `i`, or 0 when it is invalid.
std::size_t validSequenceLength(std::string_view s, std::size_t i)
{
    // i must be inside the text. Bytes are compared as unsigned because char may be signed.
    auto c = static_cast<unsigned char>(s[i]);
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    std::size_t left = s.size() - i;
    if (c < 0x80)
        return 1;
    // C0 and C1 are left out because they could only encode ASCII in an overlong form.
    if (c >= 0xC2 && c <= 0xDF)
        return left >= 2 && isContinuation(at(1)) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !isContinuation(at(1)) || !isContinuation(at(2)))
            return 0;
        // E0 followed by less than A0 would be an overlong form of a shorter sequence.
        if (c == 0xE0 && at(1) < 0xA0)
            return 0;
        // ED followed by more than 9F would encode the surrogates U+D800 to U+DFFF, which UTF-8
        // forbids.
        if (c == 0xED && at(1) > 0x9F)
            return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !isContinuation(at(1)) || !isContinuation(at(2)) || !isContinuation(at(3)))
            return 0;
        // The limits after F0 and F4 exclude overlong forms and values above U+10FFFF.
        if (c == 0xF0 && at(1) < 0x90)
            return 0;
        if (c == 0xF4 && at(1) > 0x8F)
            return 0;
        return 4;
    }
    return 0;
}

// Does not check for overflow; callers bound the length first. The longest input, 18 digits from
// readUnsigned, stays below the int64 limit of about 9.2e18.
std::optional<std::int64_t> readNumber(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Unsigned decimal with an optional leading "+", as a wide integer.
std::optional<std::int64_t> readUnsigned(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    return readNumber(text);
}

struct Civil { std::int64_t year; unsigned month; unsigned day; };

// Inverse of daysFromCivil. Days are shifted to count from 0000-03-01, so the leap day ends each
// year, and split into 400-year eras of 146097 days. For 0: z is 719468, era 4, doe 135080, yoe
// 369, doy 306, mp 10, which gives January 1 and, after the year correction, 1970.
Civil civilFromDays(std::int64_t z)
{
    z += 719468;
    // Subtracting 146096 makes the division round down for negative days, so doe stays within 0 to
    // 146096.
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    auto doe = static_cast<std::uint64_t>(z - era * 146097);
    std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::uint64_t mp = (5 * doy + 2) / 153;
    auto d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    auto m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    return { y + (m <= 2), m, d };
}

// Pads to at least four digits with the sign in front: 5 becomes "0005", -5 becomes "-0005", and
// 12345 keeps all five digits.
std::string formatYear(std::int64_t year)
{
    char buffer[32];
    if (year < 0)
        std::snprintf(buffer, sizeof buffer, "-%04lld", static_cast<long long>(-year));
    else
        std::snprintf(buffer, sizeof buffer, "%04lld", static_cast<long long>(year));
    return buffer;
}

}

// Returns a view into the caller's text, which must outlive the result.
std::string_view trimAscii(std::string_view text)
{
    while (!text.empty() && isAsciiSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string trimUnicode(std::string_view text)
{
    // g_utf8_get_char is undefined on invalid UTF-8, hence the repair before stepping through
    // characters.
    std::string clean = sanitizeUtf8(text);
    const char* begin = clean.c_str();
    const char* end = begin + clean.size();
    while (begin < end && g_unichar_isspace(g_utf8_get_char(begin)))
        begin = g_utf8_next_char(begin);
    while (end > begin) {
        const char* previous = g_utf8_find_prev_char(begin, end);
        if (!previous || !g_unichar_isspace(g_utf8_get_char(previous)))
            break;
        end = previous;
    }
    return std::string(begin, end);
}

// GLib's case mapping can depend on the locale and can change the byte length, so positions in the
// input do not carry over.
std::string lowerUnicode(std::string_view text)
{
    std::string clean = sanitizeUtf8(text);
    gchar* lowered = g_utf8_strdown(clean.data(), static_cast<gssize>(clean.size()));
    std::string result(lowered ? lowered : "");
    g_free(lowered);
    return result;
}

// Stops at the start of character count + 1, so a character is never split: the first 2 of "äbc"
// are the three bytes of "äb". Shorter text is returned whole.
std::string utf8Prefix(std::string_view text, std::size_t count)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isContinuation(static_cast<unsigned char>(text[i]))) {
            if (seen == count)
                return std::string(text.substr(0, i));
            ++seen;
        }
    }
    return std::string(text);
}

// Walks backwards until count leading bytes have been met. Expects a count of at least 1; shorter
// text is returned whole.
std::string utf8Suffix(std::string_view text, std::size_t count)
{
    std::size_t seen = 0;
    for (std::size_t i = text.size(); i > 0; --i) {
        if (!isContinuation(static_cast<unsigned char>(text[i - 1]))) {
            ++seen;
            if (seen == count)
                return std::string(text.substr(i - 1));
        }
    }
    return std::string(text);
}

// Replaces each broken sequence with U+FFFD and keeps valid text unchanged. The bytes 61 E2 82 7A
// become "a", one replacement and "z", because 82 is skipped along with E2.
std::string sanitizeUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t length = validSequenceLength(bytes, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            // Skip the continuation bytes of the broken sequence so it yields one replacement.
            while (i < bytes.size() && isContinuation(static_cast<unsigned char>(bytes[i])) && validSequenceLength(bytes, i) == 0)
                ++i;
            continue;
        }
        out.append(bytes.substr(i, length));
        i += length;
    }
    return out;
}

// Works on bytes, so "ä" becomes %C3%A4 and a space %20. Letters, digits and - . _ ~ stay as they
// are.
std::string percentEncode(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string formDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 && hexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    // Repair comes last because the bytes of one character may arrive as separate escapes, such as
    // %C3%A4.
    return sanitizeUtf8(out);
}

std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day)
{
    // Months outside 1..12 are folded into the year so that any numbers give a day count.
    std::int64_t m0 = month - 1;
    // Month 13 of 2023 becomes January 2024, and month 0 becomes December of the year before. The
    // -11 makes the division round down.
    year += (m0 >= 0 ? m0 : m0 - 11) / 12;
    std::int64_t m = ((m0 % 12) + 12) % 12 + 1;
    // January and February belong to the year that began in the previous March.
    year -= m <= 2;
    std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    std::int64_t yoe = year - era * 400;
    std::int64_t mp = m > 2 ? m - 3 : m + 9;
    // (153 * mp + 2) / 5 is the number of days before a month counted from March: 0, 31, 61 and so
    // on. The day is simply added, so February 30 runs on into March.
    std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::string formatUtcTimestamp(std::int64_t seconds)
{
    // Rounds down so that rest is never negative: -1 gives day -1 and rest 86399, which is
    // 1969-12-31T23:59:59.
    std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    std::int64_t rest = seconds - days * 86400;
    Civil civil = civilFromDays(days);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "-%02u-%02uT%02lld:%02lld:%02lld.000Z", civil.month, civil.day,
        static_cast<long long>(rest / 3600), static_cast<long long>(rest % 3600 / 60), static_cast<long long>(rest % 60));
    return formatYear(civil.year) + buffer;
}

std::int64_t nowSeconds()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds < 0 ? 0 : seconds;
}

std::uint64_t nowMillis()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // A clock before 1970 gives 0; casting the negative count would wrap to a huge number.
    return millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
}

// Errs towards expired: a missing or unreadable date returns true. The expiry instant itself
// already counts as expired.
bool isConsentExpired(const std::optional<std::string>& validUntil, std::int64_t now)
{
    if (!validUntil)
        return true;
    std::string_view text = trimAscii(*validUntil);
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return true;
    auto year = readNumber(text.substr(0, 4));
    auto month = readNumber(text.substr(5, 2));
    auto day = readNumber(text.substr(8, 2));
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31)
        return true;
    std::int64_t instant = daysFromCivil(*year, *month, *day) * 86400;
    // A bare date means midnight UTC at its start, so the consent is expired throughout that day.
    if (text.size() == 10)
        return now >= instant;
    if (text.size() < 19)
        return true;
    auto hours = readNumber(text.substr(11, 2));
    auto minutes = readNumber(text.substr(14, 2));
    auto seconds = readNumber(text.substr(17, 2));
    if (!hours || !minutes || !seconds)
        return true;
    instant += *hours * 3600 + *minutes * 60 + *seconds;
    std::string_view zone = text.substr(19);
    // Drops fractional seconds; the comparison is in whole seconds.
    while (!zone.empty() && (isDigit(zone.front()) || zone.front() == '.'))
        zone.remove_prefix(1);
    if (!zone.empty() && zone != "Z") {
        char sign = zone.front();
        if (sign != '+' && sign != '-')
            return true;
        std::string digits;
        for (char c : zone.substr(1)) {
            if (c != ':')
                digits += c;
        }
        if (digits.size() != 4)
            return true;
        auto hh = readNumber(std::string_view(digits).substr(0, 2));
        auto mm = readNumber(std::string_view(digits).substr(2, 2));
        if (!hh || !mm)
            return true;
        std::int64_t offset = *hh * 3600 + *mm * 60;
        // A time ahead of UTC lies earlier in UTC: 12:00+02:00 is 10:00Z, so a plus offset is
        // subtracted. Text without a zone is taken as UTC.
        instant += sign == '+' ? -offset : offset;
    }
    return now >= instant;
}

// Exactly two dashes are required, and text that cannot be read comes back unchanged. "2024-02-28"
// shifted by 2 gives "2024-03-01". Unpadded parts are accepted and written padded.
std::string shiftIsoDate(std::string_view text, std::int64_t days)
{
    std::size_t first = text.find('-');
    if (first == std::string_view::npos)
        return std::string(text);
    std::size_t second = text.find('-', first + 1);
    if (second == std::string_view::npos || text.find('-', second + 1) != std::string_view::npos)
        return std::string(text);
    auto year = readUnsigned(text.substr(0, first));
    auto month = readUnsigned(text.substr(first + 1, second - first - 1));
    auto day = readUnsigned(text.substr(second + 1));
    // Bounds keep the day arithmetic far from overflow; real dates are well inside them.
    if (!year || !month || !day || *year > 100000000 || *month > 100000000 || *day > 100000000)
        return std::string(text);
    Civil civil = civilFromDays(daysFromCivil(*year, *month, *day) + days);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "-%02u-%02u", civil.month, civil.day);
    return formatYear(civil.year) + buffer;
}

// Computes in integers only and refuses what it cannot hold exactly: "1.234", "5." and ".5" give
// no value.
std::optional<std::int64_t> parseAmountCents(std::string_view text)
{
    text = trimAscii(text);
    // The sign is kept apart because "-0.05" has whole part 0, which could not carry it; the
    // result is -5.
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    std::size_t dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    // Twelve digits times 100 stay far below the int64 limit.
    if (whole.empty() || whole.size() > 12)
        return std::nullopt;
    auto units = readNumber(whole);
    if (!units)
        return std::nullopt;
    std::int64_t cents = 0;
    if (dot != std::string_view::npos) {
        std::string_view fraction = text.substr(dot + 1);
        if (fraction.empty() || fraction.size() > 2)
            return std::nullopt;
        auto value = readNumber(fraction);
        if (!value)
            return std::nullopt;
        // A single digit means tenths: "5.5" is 550 cents, not 505.
        cents = fraction.size() == 1 ? *value * 10 : *value;
    }
    std::int64_t total = *units * 100 + cents;
    return negative ? -total : total;
}

// Checks the layout only, so "2024-99-99" passes.
bool isIsoDateShape(std::string_view text)
{
    if (text.size() != 10)
        return false;
    for (std::size_t i = 0; i < 10; ++i) {
        bool wantDash = i == 4 || i == 7;
        if (wantDash ? text[i] != '-' : !isDigit(text[i]))
            return false;
    }
    return true;
}

std::optional<std::string> maskAppId(std::string_view appId)
{
    if (appId.empty())
        return std::nullopt;
    // Count characters, not bytes.
    std::size_t characters = 0;
    for (char c : appId) {
        if (!isContinuation(static_cast<unsigned char>(c)))
            ++characters;
    }
    if (characters <= 10)
        return std::string(appId);
    // Joins the ends with an ellipsis: "abcdefghijklmnop" becomes "abcdefgh…mnop".
    return utf8Prefix(appId, 8) + "\xE2\x80\xA6" + utf8Suffix(appId, 4);
}

}

/*
 * Parses, prints and orders semantic versions. Parsing cuts the text from the back, first build
 * metadata, then pre-release identifiers, and reads what is left as three numbers. Comparison
 * relies on what parsing guarantees, above all that numeric pre-release identifiers have no
 * leading zeros.
 */
#include "updater/Version.h"

#include <algorithm>
#include <charconv>

namespace vn::updater {

namespace {

// False for empty text, which all_of alone would accept.
bool isDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isIdentifierCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A numeric part without leading zeros that fits 64 bits.
std::optional<std::uint64_t> number(std::string_view s)
{
    if (!isDigits(s) || (s.size() > 1 && s[0] == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    // from_chars reports overflow instead of wrapping: 18446744073709551615 is read, one more is
    // refused.
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

// Empty pieces are kept: "1..2" gives "1", "" and "2", and empty text gives one empty piece. That
// lets the callers refuse stray separators. The pieces are views into s and must not outlive its
// characters.
std::vector<std::string_view> split(std::string_view s, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = s.find(separator, start);
        parts.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// The flag is set for pre-release identifiers and not for build metadata: "01" is refused in the
// first and accepted in the second. "0a1" passes in both, as it is not purely digits.
bool validIdentifiers(const std::vector<std::string_view>& identifiers, bool numericWithoutLeadingZero)
{
    for (auto identifier : identifiers) {
        if (identifier.empty() || !std::all_of(identifier.begin(), identifier.end(), isIdentifierCharacter))
            return false;
        if (numericWithoutLeadingZero && isDigits(identifier) && identifier.size() > 1 && identifier[0] == '0')
            return false;
    }
    return true;
}

// Never converts to integers, so numeric identifiers of any length compare without overflow: "9"
// is below "10" because it is shorter.
int compareIdentifier(const std::string& a, const std::string& b)
{
    bool aNumeric = isDigits(a);
    bool bNumeric = isDigits(b);
    if (aNumeric && bNumeric) {
        // Without leading zeros, a longer number is the larger one.
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
    }
    // A numeric identifier ranks below one with letters, so 1.0.0-9 comes before 1.0.0-alpha.
    if (aNumeric != bNumeric)
        return aNumeric ? -1 : 1;
    int order = a.compare(b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace

std::string Version::text() const
{
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    // The first identifier follows a dash, the later ones a dot: "beta" and "1" become "-beta.1".
    for (std::size_t i = 0; i < prerelease.size(); ++i)
        out += (i == 0 ? "-" : ".") + prerelease[i];
    if (!build.empty())
        out += "+" + build;
    return out;
}

std::optional<Version> parseVersion(std::string_view text)
{
    if (text.starts_with('v'))
        text.remove_prefix(1);
    Version version;
    // Build metadata goes first because it may itself contain dashes: in "1.0.0+a-b" the dash must
    // not start a pre-release. A second plus ends up in the build part and is refused there.
    std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        std::string_view build = text.substr(plus + 1);
        if (!validIdentifiers(split(build, '.'), false))
            return std::nullopt;
        version.build = std::string(build);
        text = text.substr(0, plus);
    }
    // Only the first dash separates; "1.0.0-a-b" has the single identifier "a-b".
    std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        auto identifiers = split(text.substr(dash + 1), '.');
        if (!validIdentifiers(identifiers, true))
            return std::nullopt;
        for (auto identifier : identifiers)
            version.prerelease.emplace_back(identifier);
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3)
        return std::nullopt;
    auto major = number(core[0]);
    auto minor = number(core[1]);
    auto patch = number(core[2]);
    if (!major || !minor || !patch)
        return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

int compareVersions(const Version& a, const Version& b)
{
    // The first differing number decides, and it compares as a number: 1.10.0 is above 1.9.9.
    for (auto [x, y] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor}, std::pair{a.patch, b.patch}}) {
        if (x != y)
            return x < y ? -1 : 1;
    }
    // A version without pre-release identifiers ranks above one with them.
    if (a.prerelease.empty() || b.prerelease.empty())
        return a.prerelease.empty() == b.prerelease.empty() ? 0 : (a.prerelease.empty() ? 1 : -1);
    std::size_t common = std::min(a.prerelease.size(), b.prerelease.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (int order = compareIdentifier(a.prerelease[i], b.prerelease[i]); order != 0)
            return order;
    }
    // With all shared identifiers equal the shorter list ranks lower: 1.0.0-alpha is below
    // 1.0.0-alpha.1.
    if (a.prerelease.size() == b.prerelease.size())
        return 0;
    return a.prerelease.size() < b.prerelease.size() ? -1 : 1;
}

} // namespace vn::updater

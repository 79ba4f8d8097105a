#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vn::bank {

struct ParsedUrl {
    std::string scheme; // lower case
    std::string host;   // lower case; IPv6 hosts keep their brackets
    std::string rawQuery;
};

// An absolute URL with scheme and host; nothing for anything else.
std::optional<ParsedUrl> parseUrl(std::string_view text);

// Form-decoded name/value pairs of a query string, in order.
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query);
// The last value of `name`, if any.
std::optional<std::string> lastQueryValue(const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view name);

// https with any host; http only for the hosts 127.0.0.1 and localhost.
bool isAllowedRedirectUrl(std::string_view text);

}

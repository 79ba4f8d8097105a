/*
 * Takes URLs and query strings apart, leaving the URL syntax itself to libcurl.
 * isAllowedRedirectUrl() judges the lower-cased scheme and host from parseUrl(), while rawQuery
 * stays undecoded, the form parseQuery() expects. lastQueryValue() then searches the decoded
 * pairs.
 */
#include "bank/Url.h"

#include "bank/Text.h"

#include <curl/curl.h>

#include <memory>

namespace vn::bank {

namespace {

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// A part the URL lacks comes back as an error code from libcurl, and so as nothing. The string
// belongs to libcurl's allocator, so it is copied and then released with curl_free.
std::optional<std::string> part(CURLU* url, CURLUPart which)
{
    char* value = nullptr;
    if (curl_url_get(url, which, &value, 0) != CURLUE_OK || !value)
        return std::nullopt;
    std::string text(value);
    curl_free(value);
    return text;
}

std::string lowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}

std::optional<ParsedUrl> parseUrl(std::string_view text)
{
    // A NUL would end the text early at c_str() below, so that only its front would be checked.
    if (text.empty() || text.size() > 65536 || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::unique_ptr<CURLU, UrlFree> url(curl_url());
    if (!url)
        return std::nullopt;
    std::string input(text);
    // Schemes unknown to libcurl are let through here, so callers must check the scheme
    // themselves. No default scheme is set, so "example.com/cb" fails.
    if (curl_url_set(url.get(), CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) != CURLUE_OK)
        return std::nullopt;
    auto scheme = part(url.get(), CURLUPART_SCHEME);
    auto host = part(url.get(), CURLUPART_HOST);
    if (!scheme || !host || host->empty())
        return std::nullopt;
    ParsedUrl parsed;
    parsed.scheme = lowerAscii(*scheme);
    parsed.host = lowerAscii(*host);
    parsed.rawQuery = part(url.get(), CURLUPART_QUERY).value_or("");
    return parsed;
}

std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    // "a=1&&b" gives ("a", "1") and ("b", ""): the empty piece is skipped, and a name without '='
    // gets an empty value. Splitting comes before decoding, so an encoded %26 or %3D stays inside
    // its name or value.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        std::string_view piece = query.substr(start, end - start);
        if (!piece.empty()) {
            std::size_t equals = piece.find('=');
            std::string_view name = piece.substr(0, equals);
            std::string_view value = equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
            pairs.emplace_back(formDecode(name), formDecode(value));
        }
        start = end + 1;
    }
    return pairs;
}

std::optional<std::string> lastQueryValue(const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view name)
{
    std::optional<std::string> found;
    for (const auto& [key, value] : pairs) {
        if (key == name)
            found = value;
    }
    return found;
}

bool isAllowedRedirectUrl(std::string_view text)
{
    auto url = parseUrl(text);
    if (!url)
        return false;
    if (url->scheme == "https")
        return true;
    return url->scheme == "http" && (url->host == "127.0.0.1" || url->host == "localhost");
}

}

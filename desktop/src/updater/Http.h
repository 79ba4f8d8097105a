#pragma once

#include "util/Result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vn::updater {

// One HTTPS client set-up: certificates are always verified, redirects stay on https.
struct HttpSettings {
    // Certificates to trust instead of the system's (tests); verification stays on.
    std::optional<std::filesystem::path> caFile;
    std::chrono::milliseconds connectTimeout{15000};
    // A request's whole time (not for downloads, whose size is not known before).
    std::chrono::milliseconds requestTimeout{30000};
    // Ends a transfer that has received nothing for this long.
    std::chrono::milliseconds stallTimeout{30000};
    std::string userAgent;
};

struct HttpReply {
    long status = 0;
    std::string body;
};

// GET `url`; a reply of 400 or more, a body past `maxBytes` and every transport failure are errors
// (with a cause for logs, never for the page).
Result<HttpReply> httpGet(const std::string& url, const HttpSettings& settings, std::uint64_t maxBytes);

struct DownloadProgress {
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total; // from the reply's length, when it has one
};

// GET `url` accepting application/octet-stream, handing each piece of the body to `sink` as it
// arrives (a false answer ends the transfer as an error). Fails on a status of 400 or more, a body
// past `maxBytes`, a stall, a body shorter than its announced length, and every transport failure.
Result<void> httpDownload(const std::string& url, const HttpSettings& settings, std::uint64_t maxBytes,
    const std::function<bool(std::string_view)>& sink, const std::function<void(const DownloadProgress&)>& progress);

} // namespace vn::updater

#pragma once

#include "assets/AssetTable.h"
#include "util/Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vn::assets {

// Removes one trailing "/" and undoes percent-encoding; the empty path becomes "/index.html".
std::string normalizeRequestPath(std::string_view rawPath);

// The asset for a normalized path: as given, + ".html", + "/index.html", else the start page.
// Null only when the table has no start page.
const AssetEntry* resolveAsset(const AssetTable& table, std::string_view normalizedPath);

// MIME type from the file extension, and for binary kinds from the first bytes.
std::string contentTypeFor(std::string_view path, std::span<const std::uint8_t> content);

Result<std::vector<std::uint8_t>> decompress(const AssetTable& table, const AssetEntry& entry);

struct Response {
    std::string path; // the asset that answered
    std::string contentType;
    std::vector<std::uint8_t> body;
    std::string contentSecurityPolicy; // set for HTML pages only
};

// Answers a request path of the app's own origin. Never touches the file system.
Result<Response> serveRequest(const AssetTable& table, std::string_view rawPath);

struct Header {
    std::string name;
    std::string value;
};

// The HTTP headers a response is sent with: its content type, the content-security policy on
// every HTML page, and no sniffing of other types.
std::vector<Header> responseHeaders(const Response& response);

} // namespace vn::assets

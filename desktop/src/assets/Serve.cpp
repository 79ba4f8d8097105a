/*
 * Answers a request for a front-end file from the asset table. serveRequest drives the steps: the
 * raw path is normalized, resolved to an entry, unpacked and given a content type, and HTML also
 * gets its policy; responseHeaders then turns the result into headers. An unknown path yields the
 * start page instead of an error, so a request fails only when that page is missing or the data
 * does not unpack.
 */
#include "assets/Serve.h"

#include "assets/AppConfig.h"
#include "util/Hex.h"

#include <array>
#include <brotli/decode.h>
#include <cstring>

namespace vn::assets {

namespace {

// Looks at the last segment only, so "/v1.2/about" has no extension; neither has a name whose only
// dot comes first.
std::string_view extensionOf(std::string_view path)
{
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

bool startsWith(std::span<const std::uint8_t> content, std::string_view magic, std::size_t at = 0)
{
    // The size test comes first so that memcmp never reads past short content.
    return content.size() >= at + magic.size() && std::memcmp(content.data() + at, magic.data(), magic.size()) == 0;
}

// Lowers only `a`, and only ASCII letters, so `b` must already be lower case.
bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

} // namespace

// "/dashboard/" becomes "/dashboard", and "/" becomes "/index.html". The slash is cut before
// decoding, so one written as "%2F" at the end stays.
std::string normalizeRequestPath(std::string_view raw)
{
    if (!raw.empty() && raw.back() == '/')
        raw.remove_suffix(1);
    std::string path;
    path.reserve(raw.size() + 1);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Both digits must exist; a broken escape such as "%zz" or a final "%4" is copied
        // unchanged. "%41" gives 4 * 16 + 1 = 65, "A".
        if (raw[i] == '%' && i + 2 < raw.size()) {
            int high = hexDigitValue(raw[i + 1]);
            int low = hexDigitValue(raw[i + 2]);
            if (high >= 0 && low >= 0) {
                path.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        path.push_back(raw[i]);
    }
    if (path.empty())
        return "/index.html";
    if (path.front() != '/')
        path.insert(path.begin(), '/');
    return path;
}

// The order decides which file wins: "/dashboard" tries itself, then "/dashboard.html",
// "/dashboard/index.html" and last the start page. Null means that the table has no "/index.html".
const AssetEntry* resolveAsset(const AssetTable& table, std::string_view path)
{
    if (const AssetEntry* exact = table.find(path))
        return exact;
    std::string candidate(path);
    candidate += ".html";
    if (const AssetEntry* page = table.find(candidate))
        return page;
    candidate.assign(path);
    candidate += "/index.html";
    if (const AssetEntry* folder = table.find(candidate))
        return folder;
    return table.find("/index.html");
}

// The first match wins: known extensions, then signatures, then a text check for names without an
// extension.
std::string contentTypeFor(std::string_view path, std::span<const std::uint8_t> content)
{
    struct Known {
        std::string_view extension;
        std::string_view type;
    };
    static constexpr std::array<Known, 13> byExtension{{
        {"html", "text/html"},
        {"htm", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"svg", "image/svg+xml"},
        {"ico", "image/vnd.microsoft.icon"},
        {"csv", "text/csv"},
        {"txt", "text/plain"},
        {"webmanifest", "application/manifest+json"},
        {"map", "application/json"},
        {"xml", "application/xml"},
    }};
    std::string_view extension = extensionOf(path);
    for (const auto& known : byExtension) {
        if (equalsIgnoreCase(extension, known.extension))
            return std::string(known.type);
    }

    // Binary kinds by their signature.
    if (startsWith(content, "\x89PNG\r\n\x1a\n"))
        return "image/png";
    if (startsWith(content, "\xff\xd8\xff"))
        return "image/jpeg";
    if (startsWith(content, "GIF87a") || startsWith(content, "GIF89a"))
        return "image/gif";
    // RIFF is a container for other formats too, so bytes 8 to 11 must name WEBP.
    if (startsWith(content, "RIFF") && startsWith(content, "WEBP", 8))
        return "image/webp";
    if (startsWith(content, "wOF2"))
        return "font/woff2";
    if (startsWith(content, "wOFF"))
        return "font/woff";
    // The explicit length is needed: built from the bare literal, the view would end at the first
    // NUL, be empty and match any content.
    if (startsWith(content, std::string_view("\x00\x01\x00\x00", 4)))
        return "font/ttf";
    if (startsWith(content, "OTTO"))
        return "font/otf";
    if (startsWith(content, "\x1f\x8b"))
        return "application/gzip";
    if (startsWith(content, std::string_view("\0asm", 4)))
        return "application/wasm";
    if (startsWith(content, "%PDF-"))
        return "application/pdf";
    if (equalsIgnoreCase(extension, "wasm"))
        return "application/wasm";
    if (extension.empty() && !content.empty()) {
        // Files without an extension (such as "_headers") are served as text when they look like it.
        bool text = true;
        // One NUL byte within the first 512 marks the content as binary.
        for (std::size_t i = 0; i < content.size() && i < 512; ++i) {
            if (content[i] == 0) {
                text = false;
                break;
            }
        }
        if (text)
            return "text/plain";
    }
    return "application/octet-stream";
}

Result<std::vector<std::uint8_t>> decompress(const AssetTable& table, const AssetEntry& entry)
{
    std::vector<std::uint8_t> out(entry.size);
    // Goes in as the buffer's capacity and comes back as the number of bytes written.
    std::size_t decodedSize = out.size();
    auto stored = table.stored(entry);
    if (entry.size == 0)
        return out;
    BrotliDecoderResult result = BrotliDecoderDecompress(stored.size(), stored.data(), &decodedSize, out.data());
    // Data longer than entry.size fails in the decoder; shorter data decodes successfully, and
    // only the size comparison catches it.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != entry.size)
        return fail("damaged asset " + std::string(entry.path));
    return out;
}

Result<Response> serveRequest(const AssetTable& table, std::string_view rawPath)
{
    std::string path = normalizeRequestPath(rawPath);
    const AssetEntry* entry = resolveAsset(table, path);
    if (!entry)
        return fail("no start page in the asset table");
    auto body = decompress(table, *entry);
    if (!body)
        return fail(body.error());
    Response response;
    response.path = std::string(entry->path);
    // Uses the entry's path, not the requested one: "/dashboard" has no extension, but
    // "/dashboard/index.html" gives text/html. Must run before the body is moved out.
    response.contentType = contentTypeFor(entry->path, body.value());
    response.body = std::move(body).value();
    if (response.contentType == "text/html")
        response.contentSecurityPolicy
            = config::contentSecurityPolicy(table.globalScriptHashes(), table.pageScriptHashes(*entry));
    return response;
}

std::vector<Header> responseHeaders(const Response& response)
{
    std::vector<Header> headers{{"Content-Type", response.contentType}};
    if (!response.contentSecurityPolicy.empty())
        headers.push_back({"Content-Security-Policy", response.contentSecurityPolicy});
    // Stops the web engine from guessing a type, so the one from contentTypeFor has to be right.
    headers.push_back({"X-Content-Type-Options", "nosniff"});
    return headers;
}

} // namespace vn::assets

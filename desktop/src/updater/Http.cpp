/*
 * Performs the updater's GET requests with libcurl, either into a string or piece by piece into a
 * caller's sink. Both entry points fill a Transfer, let handleFor() configure the handle around
 * it, and call perform(). During perform() curl feeds receive(), which enforces the size limit and
 * records in the Transfer why it stopped, so that perform() can report that cause.
 */
#include "updater/Http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace vn::updater {

namespace {

struct CurlCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Curl = std::unique_ptr<CURL, CurlCleanup>;
using Slist = std::unique_ptr<curl_slist, SlistFree>;

// Global initialisation must come before the first handle; call_once makes simultaneous first
// requests wait for it.
void ensureCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one request, written by receive() while curl runs and read afterwards. Curl holds its
// raw address, so it must neither move nor die before the handle.
struct Transfer {
    std::uint64_t maxBytes = 0;
    std::uint64_t received = 0;
    bool tooLarge = false;
    bool refused = false; // the sink said stop
    const std::function<bool(std::string_view)>* sink = nullptr;
    const std::function<void(const DownloadProgress&)>* progress = nullptr;
    // Stays empty when the reply announces no length or no body bytes arrive.
    std::optional<std::uint64_t> total;
    CURL* handle = nullptr;
};

// Returning fewer bytes than were offered makes curl abort, so the returns of 0 below end the
// transfer. The sink must be callable; the progress function may be empty.
std::size_t receive(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    std::size_t length = size * count;
    if (transfer.received == 0 && !transfer.total) {
        curl_off_t announced = -1;
        if (curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced >= 0)
            transfer.total = static_cast<std::uint64_t>(announced);
    }
    // Tested before the sink sees the piece. With a limit of 100 and 80 received, a piece of 30
    // stops the transfer, while one of 20 just fits; an announced 500 stops it at the first piece.
    if (transfer.received + length > transfer.maxBytes || (transfer.total && *transfer.total > transfer.maxBytes)) {
        transfer.tooLarge = true;
        return 0;
    }
    if (!(*transfer.sink)(std::string_view(data, length))) {
        transfer.refused = true;
        return 0;
    }
    transfer.received += length;
    if (transfer.progress && *transfer.progress)
        (*transfer.progress)(DownloadProgress{transfer.received, transfer.total});
    return length;
}

// Sets what every request of the updater shares.
Result<Curl> handleFor(const std::string& url, const HttpSettings& settings, Slist& headers, Transfer& transfer)
{
    ensureCurl();
    Curl curl(curl_easy_init());
    if (!curl)
        return fail("curl_easy_init failed");
    CURL* handle = curl.get();
    transfer.handle = handle;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (settings.caFile) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, settings.caFile->c_str());
        // Without this, a default certificate directory could still add trusted certificates next
        // to the given file.
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    }
    // Keeps curl from using signals for timeouts, which would be unsafe in a program with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Makes a status of 400 or more end as CURLE_HTTP_RETURNED_ERROR, which perform() turns into
    // its own message.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeout.count()));
    // Less than one byte a second for the stall time ends the transfer.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Curl takes whole seconds, so this rounds up: 1500 ms becomes 2. Zero would switch the stall
    // check off, hence the minimum of 1.
    long stallSeconds = static_cast<long>((settings.stallTimeout.count() + 999) / 1000);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, stallSeconds < 1 ? 1L : stallSeconds);
    if (!settings.userAgent.empty())
        curl_easy_setopt(handle, CURLOPT_USERAGENT, settings.userAgent.c_str());
    // Curl keeps this pointer without copying the list, so the caller's `headers` must outlive the
    // handle.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    return curl;
}

Result<long> perform(CURL* handle, const Transfer& transfer)
{
    CURLcode code = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // The flags come before the curl code, because a stop by receive() would otherwise appear as a
    // mere write error.
    if (transfer.tooLarge)
        return fail("the reply is larger than allowed");
    if (transfer.refused)
        return fail("the received bytes could not be kept");
    if (code == CURLE_HTTP_RETURNED_ERROR)
        return fail("the server answered with status " + std::to_string(status));
    if (code != CURLE_OK)
        return fail(std::string("transfer failed: ") + curl_easy_strerror(code));
    return status;
}

Slist headerList(const char* accept)
{
    return Slist(curl_slist_append(nullptr, accept));
}

} // namespace

Result<HttpReply> httpGet(const std::string& url, const HttpSettings& settings, std::uint64_t maxBytes)
{
    HttpReply reply;
    std::function<bool(std::string_view)> sink = [&reply](std::string_view bytes) {
        reply.body.append(bytes);
        return true;
    };
    // Declared before `curl`, as are the sink and the headers, so the handle that points to them
    // is destroyed first.
    Transfer transfer;
    transfer.maxBytes = maxBytes;
    transfer.sink = &sink;
    Slist headers = headerList("Accept: application/json");
    auto curl = handleFor(url, settings, headers, transfer);
    if (!curl)
        return fail(curl.error());
    // Limits the whole request. httpDownload() sets no such limit and relies on the stall check.
    curl_easy_setopt(curl.value().get(), CURLOPT_TIMEOUT_MS, static_cast<long>(settings.requestTimeout.count()));
    auto status = perform(curl.value().get(), transfer);
    if (!status)
        return fail(status.error());
    reply.status = status.value();
    return reply;
}

Result<void> httpDownload(const std::string& url, const HttpSettings& settings, std::uint64_t maxBytes,
    const std::function<bool(std::string_view)>& sink, const std::function<void(const DownloadProgress&)>& progress)
{
    Transfer transfer;
    transfer.maxBytes = maxBytes;
    transfer.sink = &sink;
    transfer.progress = &progress;
    Slist headers = headerList("Accept: application/octet-stream");
    auto curl = handleFor(url, settings, headers, transfer);
    if (!curl)
        return fail(curl.error());
    auto status = perform(curl.value().get(), transfer);
    if (!status)
        return fail(status.error());
    // Statuses below 400 get past curl's own check, so a 304, for example, is refused here;
    // httpGet() passes it on in the reply instead.
    if (status.value() < 200 || status.value() >= 300)
        return fail("the server answered with status " + std::to_string(status.value()));
    // Without an announced length there is nothing to compare, and the end of the transfer is
    // taken as the end of the body.
    if (transfer.total && transfer.received != *transfer.total)
        return fail("the download is shorter than announced");
    return {};
}

} // namespace vn::updater

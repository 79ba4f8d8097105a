/*
 * Sends signed HTTPS requests to the provider and turns the result into a ProviderReply. For each
 * request the vault's PEM text is parsed, the parsed key signs a new one-hour token, and the token
 * travels in the Authorization header. Transfer errors and non-2xx answers come back as short
 * codes in the reply's error, so callers check ok() before reading the value. The only state kept
 * between calls is the flag for libcurl's global initialisation.
 */
#include "bank/ProviderClient.h"

#include "bank/Crypto.h"
#include "bank/Text.h"
#include "bank/TrustStore.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

namespace vn::bank {

// Defined here so that the header needs only a forward declaration of the key type, not the
// OpenSSL headers.
void PrivateKeyFree::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

struct CurlCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl's global initialisation has to finish before handles are used; call_once also makes
// concurrent first callers wait for it.
void ensureCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl may deliver the body in several pieces, so each is appended. Returning a number other
// than the bytes received would make libcurl abort the transfer.
std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

ProviderReply failure(std::string code, bool sessionGone = false)
{
    ProviderReply reply;
    reply.error = ProviderError { std::move(code), sessionGone };
    return reply;
}

}

// Decodes the PEM envelope first and then picks the parser by its label, so other PEM contents
// such as certificates or public keys are refused. Every refusal gives the same message, whatever
// the cause.
Outcome<PrivateKey> checkRsaPrivateKey(std::string_view pemText)
{
    auto refuse = [] { return Outcome<PrivateKey>::failure(invalidKeyMessage); };
    std::string_view text = trimAscii(pemText);
    // The limit of 1 MiB (1 << 20 bytes) also keeps the size within the int that BIO_new_mem_buf
    // takes.
    if (text.rfind("-----BEGIN ", 0) != 0 || text.size() > 1 << 20)
        return refuse();
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* der = nullptr;
    long length = 0;
    if (!bio || PEM_read_bio(bio.get(), &name, &header, &der, &length) != 1)
        return refuse();
    // The label is copied because name is freed just below. A non-empty PEM header is where a
    // traditional encrypted key states its cipher, so it counts as encrypted.
    std::string label = name;
    bool encrypted = header && *header;
    OPENSSL_free(name);
    OPENSSL_free(header);
    EVP_PKEY* parsed = nullptr;
    // The d2i functions advance the pointer they are given; a separate cursor keeps der intact for
    // freeing.
    const unsigned char* cursor = der;
    if (!encrypted && label == "PRIVATE KEY") {
        if (PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &cursor, length)) {
            parsed = EVP_PKCS82PKEY(info);
            PKCS8_PRIV_KEY_INFO_free(info);
        }
    } else if (!encrypted && label == "RSA PRIVATE KEY") {
        parsed = d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &cursor, length);
    }
    // The DER bytes are the bare private key, so they are cleared before the memory is returned.
    OPENSSL_clear_free(der, static_cast<std::size_t>(length));
    PrivateKey key(parsed);
    // A PKCS#8 envelope can hold other key types, for example EC, so the label alone does not
    // prove RSA.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        return refuse();
    return key;
}

// Builds header.claims, signs exactly those bytes with SHA-256 and PKCS#1 v1.5 padding, and
// appends the signature as the third part. A bad key yields the key message; OpenSSL failures
// yield "unavailable".
Outcome<std::string> signProviderToken(const std::string& appId, const std::string& pemText, const ProviderSettings& settings)
{
    auto key = checkRsaPrivateKey(pemText);
    if (!key)
        return Outcome<std::string>::failure(key.error());
    std::int64_t now = nowSeconds();
    nlohmann::ordered_json header = { { "typ", "JWT" }, { "alg", "RS256" }, { "kid", appId } };
    nlohmann::ordered_json claims = { { "iss", settings.tokenIssuer }, { "aud", settings.tokenAudience }, { "iat", now }, { "exp", now + 3600 } };
    std::string signingInput = base64UrlEncode(header.dump()) + "." + base64UrlEncode(claims.dump());

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_PKEY_CTX* keyContext = nullptr;
    std::size_t signatureLength = 0;
    // With a null output buffer EVP_DigestSign only reports the largest signature size. The second
    // call signs and sets the real length, to which the string is then cut.
    if (!ctx || EVP_DigestSignInit(ctx.get(), &keyContext, EVP_sha256(), nullptr, key.value().get()) != 1
        || EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) != 1
        || EVP_DigestSign(ctx.get(), nullptr, &signatureLength, reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size()) != 1)
        return Outcome<std::string>::failure("unavailable");
    std::string signature(signatureLength, '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &signatureLength, reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size()) != 1)
        return Outcome<std::string>::failure("unavailable");
    signature.resize(signatureLength);
    return signingInput + "." + base64UrlEncode(signature);
}

// Prefers the provider's own code over the HTTP status. A body code containing EXPIRED with status
// 429 gives "expired", not "rate-limited"; the status decides only when no such word is found.
ProviderError mapProviderFailure(long status, const nlohmann::json& body)
{
    std::string providerCode;
    if (body.is_object()) {
        // "error" is tried before "code"; an empty or non-string member is passed over.
        for (const char* member : { "error", "code" }) {
            auto it = body.find(member);
            if (it != body.end() && it->is_string() && !it->get<std::string>().empty()) {
                providerCode = it->get<std::string>();
                break;
            }
        }
    }
    ProviderError error;
    if (providerCode.find("EXPIRED") != std::string::npos)
        error.code = "expired";
    else if (providerCode.find("REVOKED") != std::string::npos || providerCode.find("CLOSED") != std::string::npos)
        error.code = "revoked";
    else if (status == 429)
        error.code = "rate-limited";
    else if (status == 404)
        error.code = "not-found";
    else
        error.code = "unavailable";
    // Matches whole codes, independently of error.code: SESSION_DOES_NOT_EXIST with status 404
    // gives "not-found" and also sets sessionGone.
    error.sessionGone = providerCode == "CLOSED_SESSION" || providerCode == "SESSION_DOES_NOT_EXIST" || providerCode == "EXPIRED_SESSION" || providerCode == "REVOKED_SESSION";
    return error;
}

ProviderReply providerRequest(const ProviderSettings& settings, HttpMethod method, const std::string& path, const std::optional<nlohmann::json>& body, const VaultData& vault)
{
    if (vault.appId.empty() || vault.privateKeyPem.empty())
        return failure("not-configured");
    auto token = signProviderToken(vault.appId, vault.privateKeyPem, settings);
    if (!token)
        return failure(token.error());

    ensureCurl();
    std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
    if (!curl)
        return failure("unavailable");
    std::string url = settings.apiBase + path;
    std::string authorization = "Authorization: Bearer " + token.value();
    wipe(token.value());
    std::unique_ptr<curl_slist, SlistFree> headers;
    // curl_slist_append returns the list's head, which is the same pointer once the list has an
    // entry. Ownership is released before the reset, since resetting to an already owned pointer
    // would free the live list. When appending fails, the old list stays owned.
    auto addHeader = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (next) {
            (void)headers.release();
            headers.reset(next);
        }
        return next != nullptr;
    };
    bool headersOk = addHeader(authorization) && addHeader("Accept: application/json");
    wipe(authorization);
    std::string payload;
    if (body) {
        // The replace handler substitutes invalid UTF-8; the default handler would throw.
        payload = body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        headersOk = headersOk && addHeader("Content-Type: application/json");
    }
    if (!headersOk)
        return failure("unavailable");

    std::string received;
    ConnectionTrust trust(settings.extraCaFile);
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Redirects are not followed, so the token goes to the configured host only. A 302 ends in
    // mapProviderFailure like other non-2xx answers.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout.count()));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
    trust.applyTo(handle);
    switch (method) {
    case HttpMethod::Get:
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        break;
    case HttpMethod::Post:
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        // libcurl does not copy the payload, so the string must live until the transfer ends. The
        // explicit size lets a POST without a body send zero bytes.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, payload.c_str());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
        break;
    case HttpMethod::Delete:
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "DELETE");
        break;
    }
    CURLcode result = curl_easy_perform(handle);
    // The header list held the token.
    for (curl_slist* item = headers.get(); item; item = item->next) {
        if (item->data)
            OPENSSL_cleanse(item->data, std::strlen(item->data));
    }
    if (result != CURLE_OK)
        return failure("unavailable");
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);

    ProviderReply reply;
    if (status == 204)
        return reply;
    // Parsing without exceptions gives a discarded value for text that is not JSON. It becomes
    // null, so a 2xx answer with such a body still counts as success.
    nlohmann::json parsed = nlohmann::json::parse(received, nullptr, false);
    if (parsed.is_discarded())
        parsed = nullptr;
    if (status >= 200 && status <= 299) {
        reply.value = std::move(parsed);
        return reply;
    }
    reply.error = mapProviderFailure(status, parsed);
    return reply;
}

}

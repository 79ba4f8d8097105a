/*
 * Decodes minisign keys and signatures and checks bytes against them with OpenSSL. The two decode
 * functions accept just the expected line layout and record sizes. SignatureCheck::begin() then
 * pairs a key with a signature, update() takes the signed bytes in order as they arrive, and
 * verify() gives the verdict. A failure on the way is remembered in the shared State and makes
 * that verdict false.
 */
#include "updater/Minisign.h"

#include "commands/SurfaceText.h"
#include "util/Base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vn::updater {

namespace {

constexpr std::string_view untrustedPrefix = "untrusted comment: ";
constexpr std::string_view trustedPrefix = "trusted comment: ";

struct DigestContextFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// The lines of a text; a line feed ends a line, a carriage return before it is dropped.
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> out;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        // Without a line feed, `end` is npos and the rest is taken. "a\r\nb\n" gives "a" and "b",
        // with no empty line at the end. The views point into `text`.
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        out.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return out;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Base64 of a file's text, which must be UTF-8.
std::optional<std::string> fileText(std::string_view base64)
{
    auto text = decodeBase64(trimmed(base64));
    if (!text || !isValidUtf8(*text))
        return std::nullopt;
    return text;
}

// `bytes` must hold at least N bytes; the callers check the record sizes first.
template<std::size_t N>
void copyInto(std::array<std::uint8_t, N>& target, std::string_view bytes)
{
    std::memcpy(target.data(), bytes.data(), N);
}

// `signature` must point to 64 bytes. No digest is named because Ed25519 takes the message whole;
// an OpenSSL error counts as a mismatch.
bool ed25519Verify(const PublicKey& key, const std::uint8_t* signature, std::string_view message)
{
    std::unique_ptr<EVP_PKEY, KeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), signature, 64, reinterpret_cast<const unsigned char*>(message.data()),
               message.size())
        == 1;
}

} // namespace

std::optional<PublicKey> decodePublicKey(std::string_view base64OfKeyFile)
{
    auto text = fileText(base64OfKeyFile);
    if (!text)
        return std::nullopt;
    auto parts = lines(*text);
    if (parts.size() < 2 || !parts[0].starts_with(untrustedPrefix))
        return std::nullopt;
    auto record = decodeBase64(trimmed(parts[1]));
    // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key.
    if (!record || record->size() != 42 || record->substr(0, 2) != "Ed")
        return std::nullopt;
    // Blank lines may follow, but any other text makes the file invalid.
    for (std::size_t i = 2; i < parts.size(); ++i) {
        if (!trimmed(parts[i]).empty())
            return std::nullopt;
    }
    PublicKey key;
    copyInto(key.keyId, std::string_view(*record).substr(2, 8));
    copyInto(key.key, std::string_view(*record).substr(10, 32));
    return key;
}

std::optional<Signature> decodeSignature(std::string_view base64OfSignatureFile)
{
    auto text = fileText(base64OfSignatureFile);
    if (!text)
        return std::nullopt;
    auto parts = lines(*text);
    // The four lines are the untrusted comment, the signature record, the trusted comment and the
    // global signature.
    if (parts.size() < 4 || !parts[0].starts_with(untrustedPrefix) || !parts[2].starts_with(trustedPrefix))
        return std::nullopt;
    for (std::size_t i = 4; i < parts.size(); ++i) {
        if (!trimmed(parts[i]).empty())
            return std::nullopt;
    }
    auto record = decodeBase64(trimmed(parts[1]));
    auto global = decodeBase64(trimmed(parts[3]));
    // The 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature; the global
    // signature is 64 bytes without a header.
    if (!record || record->size() != 74 || !global || global->size() != 64)
        return std::nullopt;
    Signature signature;
    std::string_view algorithm = std::string_view(*record).substr(0, 2);
    // "ED" signs the BLAKE2b-512 digest of the data, "Ed" the data itself. The case of the second
    // letter decides what update() collects.
    if (algorithm == "ED")
        signature.prehashed = true;
    else if (algorithm == "Ed")
        signature.prehashed = false;
    else
        return std::nullopt;
    copyInto(signature.keyId, std::string_view(*record).substr(2, 8));
    copyInto(signature.signature, std::string_view(*record).substr(10, 64));
    // Kept exactly as written after the prefix, because verify() needs the same bytes the global
    // signature covers.
    signature.trustedComment = std::string(parts[2].substr(trustedPrefix.size()));
    copyInto(signature.globalSignature, *global);
    return signature;
}

struct SignatureCheck::State {
    PublicKey key;
    Signature signature;
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> hash; // prehashed: BLAKE2b-512 under way
    std::string message;                                 // legacy: every byte received
    bool failed = false;
};

// Nothing when the key ids differ. A digest that cannot be started still returns a check, whose
// verify() then answers false.
std::optional<SignatureCheck> SignatureCheck::begin(const PublicKey& key, const Signature& signature)
{
    if (key.keyId != signature.keyId)
        return std::nullopt;
    SignatureCheck check;
    check.m_state = std::make_unique<State>();
    check.m_state->key = key;
    check.m_state->signature = signature;
    if (signature.prehashed) {
        check.m_state->hash.reset(EVP_MD_CTX_new());
        if (!check.m_state->hash || EVP_DigestInit_ex(check.m_state->hash.get(), EVP_blake2b512(), nullptr) != 1)
            check.m_state->failed = true;
    }
    return check;
}

// Defined here, where State is complete, so that its owner can delete it. A moved-from check has
// no State and must not be updated or verified.
SignatureCheck::~SignatureCheck() = default;
SignatureCheck::SignatureCheck(SignatureCheck&&) noexcept = default;
SignatureCheck& SignatureCheck::operator=(SignatureCheck&&) noexcept = default;

void SignatureCheck::update(std::string_view bytes)
{
    State& s = *m_state;
    if (s.failed)
        return;
    if (s.signature.prehashed) {
        if (EVP_DigestUpdate(s.hash.get(), bytes.data(), bytes.size()) != 1)
            s.failed = true;
    } else {
        // The legacy form needs the whole message at once, so memory grows with the download; the
        // prehashed form keeps just the digest state.
        s.message.append(bytes);
    }
}

// Needs two valid signatures: one over the data or its digest, and one over that signature plus
// the trusted comment.
bool SignatureCheck::verify()
{
    State& s = *m_state;
    if (s.failed)
        return false;
    std::string message;
    if (s.signature.prehashed) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(s.hash.get(), digest, &length) != 1 || length != 64)
            return false;
        message.assign(reinterpret_cast<const char*>(digest), length);
    } else {
        message = std::move(s.message);
    }
    // Set before the signatures are checked, since the digest or message is now used up; later
    // calls return false and later bytes are ignored.
    s.failed = true; // one verdict per check
    if (!ed25519Verify(s.key, s.signature.signature.data(), message))
        return false;
    // The signed bytes are the 64 of the first signature followed directly by the comment text, so
    // a 10-byte comment gives 74. This ties the comment to this very signature.
    std::string global(reinterpret_cast<const char*>(s.signature.signature.data()), s.signature.signature.size());
    global += s.signature.trustedComment;
    return ed25519Verify(s.key, s.signature.globalSignature.data(), global);
}

} // namespace vn::updater

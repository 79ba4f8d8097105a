/*
 * Provides the random, hashing, Base64 and AES-256-GCM helpers of the bank code on top of OpenSSL.
 * Both Base64 variants share encode and decode and differ in alphabet and padding. Encryption and
 * decryption share gcmContext for the setup and cipherUpdate for the data, then part ways over the
 * tag, which one appends and the other verifies. Bad input yields an empty optional, whereas a
 * failing random generator throws.
 */
#include "bank/Crypto.h"

#include "util/Hex.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

namespace vn::bank {

namespace {

constexpr char standardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char urlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Three bytes become four characters of 6 bits each. A rest of one or two bytes gives two or three
// characters, filled up with "=" if `pad` is set: "M" (0x4D) splits into 19 and 16, so "TQ==", or
// "TQ" without padding.
std::string encode(std::string_view bytes, const char* alphabet, bool pad)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        std::uint32_t n = std::uint8_t(bytes[i]) << 16;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        if (pad)
            out += "==";
    } else if (rest == 2) {
        std::uint32_t n = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        if (pad)
            out += '=';
    }
    return out;
}

// Looks at exactly 64 entries, so the terminator of the alphabet array is never matched and a NUL
// character in the input gives -1.
int indexIn(const char* alphabet, char c)
{
    for (int i = 0; i < 64; ++i) {
        if (alphabet[i] == c)
            return i;
    }
    return -1;
}

std::optional<std::string> decode(std::string_view text, const char* alphabet, bool padded)
{
    if (padded) {
        if (text.size() % 4 != 0)
            return std::nullopt;
        std::size_t padding = 0;
        // Strips at most two "=". A third one stays in the text and is refused below, as it is in
        // neither alphabet.
        while (padding < 2 && !text.empty() && text[text.size() - 1 - padding] == '=')
            ++padding;
        text.remove_suffix(padding);
        if (padding > 0 && (text.size() + padding) % 4 != 0)
            return std::nullopt;
    }
    // A single leftover character carries 6 bits, too few for a byte, so no encoder produces this
    // length.
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int value = indexIn(alphabet, c);
        if (value < 0)
            return std::nullopt;
        // Collects 6 bits per character and emits a byte once 8 are there. "TQ" gives 19 * 64 + 16
        // = 1232 with 12 bits; shifted right by 4 that is 77, "M", with 4 bits left over. Bits
        // already emitted drop off the top of the unsigned buffer in time.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    // Canonical form only: the unused low bits must be zero.
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0)
        return std::nullopt;
    return out;
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// AES-256-GCM in the given direction with key, nonce and additional data fed in; null on any failure.
CipherContext gcmContext(std::string_view key, std::string_view nonce, std::string_view aad, int encrypt)
{
    // The order of the calls matters: the cipher is chosen first, then the nonce length is set,
    // and key and nonce go in last, when their sizes are known to the context. Key length is not
    // checked here, so callers must do it before.
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1
        || EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), reinterpret_cast<const unsigned char*>(nonce.data()), encrypt) != 1)
        return nullptr;
    int length = 0;
    // A null output pointer tells EVP that these bytes are additional data: they are authenticated
    // but produce no output. They have to go in before the first byte of the message.
    if (!aad.empty() && EVP_CipherUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(aad.data()), static_cast<int>(aad.size())) != 1)
        return nullptr;
    return ctx;
}

// Runs `input` through the cipher into `out`, advancing `written`. EVP lengths are int: large inputs go in chunks.
bool cipherUpdate(EVP_CIPHER_CTX* ctx, std::string_view input, unsigned char* out, std::size_t& written)
{
    constexpr std::size_t chunk = 1 << 30;
    int length = 0;
    // GCM puts out as many bytes as it takes in, so `out` needs room for the whole input. Empty
    // input skips the loop and counts as success.
    for (std::size_t offset = 0; offset < input.size(); offset += chunk) {
        std::size_t part = std::min(chunk, input.size() - offset);
        if (EVP_CipherUpdate(ctx, out + written, &length, reinterpret_cast<const unsigned char*>(input.data() + offset), static_cast<int>(part)) != 1)
            return false;
        written += static_cast<std::size_t>(length);
    }
    return true;
}

}

std::string randomBytes(std::size_t count)
{
    std::string bytes(count, '\0');
    // Throws instead of returning, so that no caller can go on with the zero-filled buffer as if
    // it were random. `count` must fit an int.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("secure random generator failed");
    return bytes;
}

std::string randomHexId(std::size_t count)
{
    return lowerHex(randomBytes(count));
}

// The 32-byte digest comes back as 64 hex digits.
std::string sha256Hex(std::string_view data)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    return lowerHex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string base64Encode(std::string_view bytes) { return encode(bytes, standardAlphabet, true); }
std::optional<std::string> base64Decode(std::string_view text) { return decode(text, standardAlphabet, true); }
std::string base64UrlEncode(std::string_view bytes) { return encode(bytes, urlAlphabet, false); }
std::optional<std::string> base64UrlDecode(std::string_view text) { return decode(text, urlAlphabet, false); }

// A nonce must never be used twice with the same key, or GCM loses its protection; the caller has
// to see to that. A plaintext of 100 bytes gives 116, the last 16 being the tag.
std::optional<std::string> aesGcmEncrypt(std::string_view key, std::string_view nonce, std::string_view plaintext, std::string_view aad)
{
    if (key.size() != 32 || nonce.size() != gcmNonceSize || plaintext.size() > (std::size_t(1) << 36))
        return std::nullopt;
    CipherContext ctx = gcmContext(key, nonce, aad, 1);
    if (!ctx)
        return std::nullopt;
    std::string out(plaintext.size() + gcmTagSize, '\0');
    auto* cursor = reinterpret_cast<unsigned char*>(out.data());
    std::size_t written = 0;
    if (!cipherUpdate(ctx.get(), plaintext, cursor, written))
        return std::nullopt;
    int length = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), cursor + written, &length) != 1)
        return std::nullopt;
    written += static_cast<std::size_t>(length);
    // The tag exists only after the final call, so it is fetched last and written right behind the
    // ciphertext.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(gcmTagSize), cursor + written) != 1)
        return std::nullopt;
    out.resize(written + gcmTagSize);
    return out;
}

std::optional<std::string> aesGcmDecrypt(std::string_view key, std::string_view nonce, std::string_view sealed, std::string_view aad)
{
    if (key.size() != 32 || nonce.size() != gcmNonceSize || sealed.size() < gcmTagSize)
        return std::nullopt;
    std::string_view ciphertext = sealed.substr(0, sealed.size() - gcmTagSize);
    // Copied because EVP_CIPHER_CTX_ctrl takes a non-const pointer, which the string_view cannot
    // give.
    std::string tag(sealed.substr(sealed.size() - gcmTagSize));
    CipherContext ctx = gcmContext(key, nonce, aad, 0);
    if (!ctx)
        return std::nullopt;
    std::string out(ciphertext.size(), '\0');
    auto* cursor = reinterpret_cast<unsigned char*>(out.data());
    std::size_t written = 0;
    if (!cipherUpdate(ctx.get(), ciphertext, cursor, written))
        return std::nullopt;
    int length = 0;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(gcmTagSize), tag.data()) != 1)
        return std::nullopt;
    // This is where the tag is checked. What was decrypted so far is unverified until then, so on
    // a mismatch (wrong key, nonce or additional data, or altered bytes) it is wiped and not
    // returned.
    if (EVP_DecryptFinal_ex(ctx.get(), cursor + written, &length) != 1) {
        wipe(out);
        return std::nullopt;
    }
    written += static_cast<std::size_t>(length);
    out.resize(written);
    return out;
}

void wipe(std::string& secret)
{
    // OPENSSL_cleanse is a write the compiler may not drop. It must run before clear, which resets
    // the length but leaves the bytes in the buffer.
    if (!secret.empty())
        OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

}

#pragma once

#include "bank/Outcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vn::bank {

// Bytes are carried in std::string throughout.
std::string randomBytes(std::size_t count);
// `count` random bytes as 2·count lower-case hex digits.
std::string randomHexId(std::size_t count);
std::string sha256Hex(std::string_view data);

std::string base64Encode(std::string_view bytes);
// Strict standard Base64 with padding; nothing for anything else.
std::optional<std::string> base64Decode(std::string_view text);
std::string base64UrlEncode(std::string_view bytes);
std::optional<std::string> base64UrlDecode(std::string_view text);

inline constexpr std::size_t gcmNonceSize = 12;
inline constexpr std::size_t gcmTagSize = 16;

// AES-256-GCM without associated data unless given; the tag is appended to the ciphertext.
std::optional<std::string> aesGcmEncrypt(std::string_view key, std::string_view nonce, std::string_view plaintext, std::string_view aad = {});
// `sealed` is ciphertext followed by the tag.
std::optional<std::string> aesGcmDecrypt(std::string_view key, std::string_view nonce, std::string_view sealed, std::string_view aad = {});

// Overwrites a buffer that held secret bytes.
void wipe(std::string& secret);

}

#pragma once

// Strict standard Base64 (RFC 4648 alphabet, padding required), shared by every library (header
// only, no dependencies).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vn {

// The value of one character of the standard alphabet, or -1.
constexpr int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// The bytes of strict Base64 text into any byte container (std::string, std::vector<std::uint8_t>);
// nothing for a length that is not a multiple of four, any other character, or misplaced padding.
template<typename Bytes = std::string>
std::optional<Bytes> decodeBase64(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    using Byte = typename Bytes::value_type;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0)
                return std::nullopt;
            v[k] = base64Value(c);
            if (v[k] < 0)
                return std::nullopt;
        }
        std::uint32_t triple = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) | (std::uint32_t(v[2]) << 6)
            | std::uint32_t(v[3]);
        out.push_back(static_cast<Byte>(triple >> 16));
        if (padding < 2)
            out.push_back(static_cast<Byte>((triple >> 8) & 0xFF));
        if (padding < 1)
            out.push_back(static_cast<Byte>(triple & 0xFF));
    }
    return out;
}

} // namespace vn

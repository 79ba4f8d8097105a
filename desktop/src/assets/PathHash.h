#pragma once

#include <cstdint>
#include <string_view>

namespace vn::assets {

// Seeded 64-bit hash of an asset path (FNV-1a with a final avalanche), shared by the build-time
// generator and the run-time lookup. Must never change without regenerating the table.
constexpr std::uint64_t pathHash(std::string_view key, std::uint64_t seed)
{
    std::uint64_t h = 14695981039346656037ull ^ (seed * 0x9E3779B97F4A7C15ull);
    for (char c : key) {
        h ^= static_cast<std::uint8_t>(c);
        h *= 1099511628211ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

} // namespace vn::assets

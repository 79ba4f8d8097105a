#pragma once

#include "assets/AssetTable.h"
#include "util/Result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vn::assetgen {

// The exact bytes of every inline <script> element (one without a src attribute) of an HTML page,
// in document order. Attributes such as id="_R_" do not matter.
std::vector<std::string_view> inlineScripts(std::string_view html);

// "'sha256-<base64 of SHA-256(bytes)>'"
std::string scriptHashExpression(std::string_view bytes);

struct PerfectHash {
    std::vector<std::uint32_t> seeds;  // one per bucket
    std::vector<std::int32_t> slots;   // entry index or -1
};

// A minimal-probe perfect hash over distinct keys (hash and displace).
PerfectHash buildPerfectHash(const std::vector<std::string>& keys);

struct BuiltEntry {
    std::string path;
    std::uint32_t offset = 0;
    std::uint32_t storedSize = 0;
    std::uint32_t size = 0;
    std::int32_t pageHashes = -1;
};

// An asset table in memory, as the generator emits it.
struct BuiltTable {
    std::vector<BuiltEntry> entries; // sorted by path
    PerfectHash hash;
    std::vector<std::uint8_t> blob;
    std::vector<std::string> globalScriptHashes;
    std::vector<std::vector<std::string>> pageScriptHashes;
    std::uint64_t unpackedBytes = 0;
};

struct BuildOptions {
    int quality = 11;                    // Brotli quality
    std::filesystem::path cacheDir;      // compressed files by content hash; empty = no cache
};

// Reads every file below `exportDir` (hidden files skipped), compresses each distinct content once,
// hashes the script files and the inline scripts of every HTML page.
Result<BuiltTable> buildTable(const std::filesystem::path& exportDir, const BuildOptions& options);

// A view over a built table, for tests. Keeps pointers into `table` and `storage`.
struct TableView {
    std::vector<assets::AssetEntry> entries;
    std::vector<std::string_view> global;
    std::vector<std::vector<std::string_view>> pageItems;
    std::vector<std::span<const std::string_view>> pages;
    assets::AssetTable table() const
    {
        return assets::AssetTable(entries, m_seeds, m_slots, m_blob, global, pages);
    }
    std::span<const std::uint32_t> m_seeds;
    std::span<const std::int32_t> m_slots;
    std::span<const std::uint8_t> m_blob;
};
TableView viewOf(const BuiltTable& table);

// The generated C++ source; the blob is linked from `blobPath` with .incbin.
std::string emitSource(const BuiltTable& table, const std::filesystem::path& blobPath, std::string_view fingerprint);

// Cheap fingerprint of the export folder's listing (paths, sizes, modification times).
std::string fingerprintOf(const std::filesystem::path& exportDir);

} // namespace vn::assetgen

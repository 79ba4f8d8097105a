#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vn::assets {

struct AssetEntry {
    std::string_view path;   // absolute, e.g. "/dashboard/index.html"
    std::uint32_t offset;    // of the Brotli data in the blob
    std::uint32_t storedSize;
    std::uint32_t size;      // unpacked
    std::int32_t pageHashes; // index of the page's inline-script hash list, -1 for non-pages
};

// Read-only view of an asset table: entries, a minimal perfect hash over their paths (one seed per
// bucket, one slot per entry index), the Brotli blob and the script hash expressions.
// Lookup: bucket = pathHash(path, 0) % buckets; slot = pathHash(path, seeds[bucket]) % slots;
// one comparison of the stored path.
class AssetTable {
public:
    constexpr AssetTable(std::span<const AssetEntry> entries, std::span<const std::uint32_t> seeds,
        std::span<const std::int32_t> slots, std::span<const std::uint8_t> blob,
        std::span<const std::string_view> globalScriptHashes,
        std::span<const std::span<const std::string_view>> pageScriptHashes)
        : m_entries(entries)
        , m_seeds(seeds)
        , m_slots(slots)
        , m_blob(blob)
        , m_global(globalScriptHashes)
        , m_pages(pageScriptHashes)
    {
    }

    const AssetEntry* find(std::string_view path) const;
    std::span<const std::uint8_t> stored(const AssetEntry& entry) const
    {
        return m_blob.subspan(entry.offset, entry.storedSize);
    }
    std::span<const AssetEntry> entries() const { return m_entries; }
    // One expression per script file, "'sha256-<base64>'".
    std::span<const std::string_view> globalScriptHashes() const { return m_global; }
    // The page's inline scripts in document order; empty for non-pages.
    std::span<const std::string_view> pageScriptHashes(const AssetEntry& entry) const
    {
        if (entry.pageHashes < 0 || static_cast<std::size_t>(entry.pageHashes) >= m_pages.size())
            return {};
        return m_pages[static_cast<std::size_t>(entry.pageHashes)];
    }
    std::size_t storedBytes() const { return m_blob.size(); }

private:
    std::span<const AssetEntry> m_entries;
    std::span<const std::uint32_t> m_seeds;
    std::span<const std::int32_t> m_slots;
    std::span<const std::uint8_t> m_blob;
    std::span<const std::string_view> m_global;
    std::span<const std::span<const std::string_view>> m_pages;
};

// The table generated from the front end's static export and linked into the program.
const AssetTable& embeddedAssets();

} // namespace vn::assets

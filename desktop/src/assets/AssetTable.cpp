/*
 * Looks up an asset by path with two hashes and one comparison, without probing.
 */
#include "assets/AssetTable.h"

#include "assets/PathHash.h"

namespace vn::assets {

const AssetEntry* AssetTable::find(std::string_view path) const
{
    // Keeps both modulo operations from dividing by zero.
    if (m_seeds.empty() || m_slots.empty())
        return nullptr;
    std::size_t bucket = pathHash(path, 0) % m_seeds.size();
    std::size_t slot = pathHash(path, m_seeds[bucket]) % m_slots.size();
    std::int32_t index = m_slots[slot];
    if (index < 0)
        return nullptr;
    const AssetEntry& entry = m_entries[static_cast<std::size_t>(index)];
    // Unknown paths can land on a used slot too.
    return entry.path == path ? &entry : nullptr;
}

} // namespace vn::assets

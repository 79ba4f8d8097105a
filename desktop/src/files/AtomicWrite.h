#pragma once

#include "util/Result.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace vn::files {

// Writes `data` to a new temporary file in the target's folder, flushes it to disk and renames it
// over `target`. On any failure the temporary file is removed and an existing target is left as it
// was. A replaced file keeps its permission bits, and one the user may not write is refused; a
// symbolic link is written through to the file it names, also one that does not exist yet.
// The error is the system's error text.
Result<void> writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> data);

} // namespace vn::files

#pragma once

#include "commands/Dispatcher.h"
#include "platform/FileDialogs.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vn::files {

inline constexpr std::size_t maxExportBytes = 26'214'400;
inline constexpr std::size_t maxExportNameScalars = 120;

// The proposed name with forbidden characters removed and cut to 120 scalars, or the fallback
// name when nothing but white space is left.
std::string cleanExportName(std::string_view name);

// Lower-cased (ASCII) extension after the last dot of the file name; none for names without a
// dot or that only begin with one.
std::optional<std::string> exportExtension(std::string_view cleanedName);

// The dialog filter label of a supported extension (already lower-cased), or nothing.
std::optional<std::string_view> filterLabel(std::string_view extension);

// Body of `save_export`: checks size and name, asks for the place, writes the bytes atomically.
Result<Json> saveExport(const Json& args, platform::FileDialogs& dialogs);

} // namespace vn::files

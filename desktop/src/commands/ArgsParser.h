#pragma once

#include "commands/Dispatcher.h"

#include <string_view>

namespace vn {

// Parses a command's JSON arguments. Arrays whose elements are all integers 0…255 are kept as
// compact binary values (one byte each instead of a JSON value each), so a 25 MiB file handed to
// `save_export` costs 25 MiB, not half a gigabyte. An object that is exactly {"$bytes": "<Base64>"}
// (how the page bridge sends large byte arrays) becomes the same binary value. Returns a discarded
// value on a syntax error and on nesting deeper than 64 levels.
Json parseCommandArgs(std::string_view text);

} // namespace vn

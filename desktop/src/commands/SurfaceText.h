#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vn {

// Removes every character below U+0020 and from U+007F to U+009F, plus any character for which
// `alsoRemove` answers true, then keeps the first `maxScalars` Unicode scalar values. Invalid UTF-8
// sequences count as U+FFFD. Filter first, then cut.
std::string filterAndCut(std::string_view utf8, std::size_t maxScalars, bool (*alsoRemove)(char32_t) = nullptr);

// True when the text is empty or consists of Unicode white space only.
bool isBlank(std::string_view utf8);

} // namespace vn

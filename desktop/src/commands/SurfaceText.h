#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vn {

enum class LineFeeds { Remove, Keep };

// Removes every character below U+0020 (except U+000A with LineFeeds::Keep) and from U+007F to
// U+009F, plus any character for which `alsoRemove` answers true, then keeps the first `maxScalars`
// Unicode scalar values. Invalid UTF-8 sequences count as U+FFFD. Filter first, then cut.
std::string filterAndCut(std::string_view utf8, std::size_t maxScalars, bool (*alsoRemove)(char32_t) = nullptr,
    LineFeeds lineFeeds = LineFeeds::Remove);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view text);

// True when the text is empty or consists of Unicode white space only.
bool isBlank(std::string_view utf8);

} // namespace vn

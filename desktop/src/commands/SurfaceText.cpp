/*
 * Cleans and inspects UTF-8 text one scalar value at a time. The public functions share
 * decodeNext, which moves forward by at least one byte per call, so their loops end on malformed
 * input too. filterAndCut writes each bad byte as U+FFFD, isBlank counts it as visible text, and
 * isValidUtf8 stops at the first one.
 */
#include "commands/SurfaceText.h"

#include <algorithm>
#include <cstdint>

namespace vn {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// Decodes one scalar value at `i` and advances `i`; malformed input yields U+FFFD for one byte and
// sets `malformed`.
char32_t decodeNext(std::string_view s, std::size_t& i, bool& malformed)
{
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    std::uint8_t lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // The lead byte gives the length, its payload bits and the smallest value that needs this
    // length. For E2 82 AC that is length 3 and payload 2, which the loop below extends to 0x82
    // and then 0x20AC, the euro sign.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        malformed = true;
        return replacementCharacter;
    }
    // A sequence cut off by the end of the text is malformed. Checking this first keeps the loop
    // from reading beyond the view.
    if (i + length > s.size()) {
        ++i;
        malformed = true;
        return replacementCharacter;
    }
    for (std::size_t k = 1; k < length; ++k) {
        std::uint8_t next = byte(i + k);
        if ((next & 0xC0) != 0x80) {
            // Skipping only the lead byte lets the next one be decoded on its own: C3 41 gives
            // U+FFFD and then "A".
            ++i;
            malformed = true;
            return replacementCharacter;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    // Rejects overlong forms, such as C0 80 for zero, as well as surrogates and values beyond the
    // Unicode range.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        malformed = true;
        return replacementCharacter;
    }
    i += length;
    return cp;
}

char32_t decodeNext(std::string_view s, std::size_t& i)
{
    bool malformed = false;
    return decodeNext(s, i, malformed);
}

void encode(char32_t cp, std::string& out)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// The Unicode White_Space property.
bool isWhiteSpace(char32_t cp)
{
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680
        || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F
        || cp == 0x3000;
}

} // namespace

std::string filterAndCut(std::string_view utf8, std::size_t maxScalars, bool (*alsoRemove)(char32_t), LineFeeds lineFeeds)
{
    std::string out;
    out.reserve(std::min(utf8.size(), maxScalars * 4));
    std::size_t kept = 0;
    std::size_t i = 0;
    // Only characters that are written count towards the limit, so removed ones do not shorten the
    // result. The cut falls between scalars and cannot split a UTF-8 sequence.
    while (i < utf8.size() && kept < maxScalars) {
        char32_t cp = decodeNext(utf8, i);
        bool keptLineFeed = cp == U'\n' && lineFeeds == LineFeeds::Keep;
        // Keeping line feeds exempts them from the control test only; alsoRemove can still drop
        // them.
        if ((isControl(cp) && !keptLineFeed) || (alsoRemove && alsoRemove(cp)))
            continue;
        encode(cp, out);
        ++kept;
    }
    return out;
}

bool isValidUtf8(std::string_view text)
{
    bool malformed = false;
    std::size_t i = 0;
    while (i < text.size() && !malformed)
        decodeNext(text, i, malformed);
    return !malformed;
}

bool isBlank(std::string_view utf8)
{
    // Empty text is blank, since the loop finds nothing else.
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (!isWhiteSpace(decodeNext(utf8, i)))
            return false;
    }
    return true;
}

} // namespace vn

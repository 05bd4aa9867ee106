#pragma once

#include "text/utf8.h"

#include <string_view>

// The character level under both writers' XML escaping: the characters an XML 1.0 document
// may hold. Inline: the workbook writer checks every non-ASCII character of a million cells.
namespace talvinor::ooxml::xml {

// What both writers put in place of a character no XML text may hold: U+2395, so that a stray
// control character shows instead of breaking the file.
inline constexpr std::string_view replacementCharacter = "\xE2\x8E\x95";

// A character that may stand in an XML 1.0 document: tab, line feed, carriage return and
// everything from U+0020 up except surrogates, U+FFFE and U+FFFF.
inline bool isXmlCharacter(char32_t c) {
    if (c < 0x20)
        return c == '\t' || c == '\n' || c == '\r';
    return !text::isSurrogate(c) && c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

} // namespace talvinor::ooxml::xml

#pragma once

#include <cstddef>
#include <string_view>

// The character level under both writers' XML escaping: UTF-8 decoding and the characters an
// XML 1.0 document may hold. Inline: the workbook writer decodes every non-ASCII character of
// a million cells through it.
namespace talvinor::reports::xml {

// What both writers put in place of a character no XML text may hold: U+2395, so that a stray
// control character shows instead of breaking the file.
inline constexpr std::string_view replacementCharacter = "\xE2\x8E\x95";

// One step of UTF-8 decoding. A malformed sequence is invalid and covers its longest start
// that could still have been well formed (at least one byte). Encoded surrogates decode to
// their code point, so that the caller can reject them as one character.
struct Utf8Step {
    char32_t codePoint;
    std::size_t length;
    bool valid;
};

inline Utf8Step decodeUtf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return {lead, 1, true};
    std::size_t length = 0;
    char32_t cp = 0;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return {0, 1, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= text.size())
            return {0, k, false};
        const unsigned char b = byte(at + k);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
            return {0, k, false};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, length, true};
}

inline bool isSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// A character that may stand in an XML 1.0 document: tab, line feed, carriage return and
// everything from U+0020 up except surrogates, U+FFFE and U+FFFF.
inline bool isXmlCharacter(char32_t c) {
    if (c < 0x20)
        return c == '\t' || c == '\n' || c == '\r';
    return !isSurrogate(c) && c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

} // namespace talvinor::reports::xml

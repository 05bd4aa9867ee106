#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 one code point at a time. Inline: the workbook writer decodes every non-ASCII
// character of a million cells through it.
namespace talvinor::text {

// One step of decoding at a byte position.
//
// A step is valid when the bytes there are the shortest encoding of a Unicode scalar value.
// Otherwise it is invalid and covers the longest start of the shortest encoding of some code
// point that the bytes hold, at least one byte: a bare continuation byte, a lead byte that no
// encoding begins with (C0, C1, F5-FF), an overlong form and a value above U+10FFFF each stop
// at the first byte that rules them out, a cut sequence covers what is there, and an encoded
// surrogate (ED A0-BF 80-BF), a code point but no scalar value, covers its three bytes.
// An invalid step decodes as U+FFFD; what to write in its place is the caller's choice.
struct Utf8Step {
    char32_t codePoint;
    std::size_t length;
    bool valid;
};

inline constexpr char32_t replacementCodePoint = 0xFFFD;

inline constexpr bool isSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Decodes the sequence that starts at text[at]; at must be inside text.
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
        return {replacementCodePoint, 1, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= text.size())
            return {replacementCodePoint, k, false};
        const unsigned char b = byte(at + k);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
            return {replacementCodePoint, k, false};
        cp = (cp << 6) | (b & 0x3F);
    }
    if (isSurrogate(cp))
        return {replacementCodePoint, length, false};
    return {cp, length, true};
}

// Appends the UTF-8 encoding of a code point up to U+10FFFF (surrogates are encoded as they
// are; callers pass scalar values).
void appendUtf8(std::string& out, char32_t codePoint);

} // namespace talvinor::text

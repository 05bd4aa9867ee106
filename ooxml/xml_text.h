#pragma once

#include "text/utf8.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// The character level of both formats' XML text: the characters an XML 1.0 document may hold,
// and the one escaper that every writer of text and attribute values goes through, each format
// with its own named options. Inline where it is cheap: the workbook writer checks every
// non-ASCII character of a million cells.
namespace talvinor::ooxml::xml {

// What every escaper puts in place of a character it does not write: U+2395, so that a stray
// control character shows instead of breaking the file.
inline constexpr std::string_view replacementCharacter = "\xE2\x8E\x95";

// A character that may stand in an XML 1.0 document: tab, line feed, carriage return and
// everything from U+0020 up except surrogates, U+FFFE and U+FFFF.
inline bool isXmlCharacter(char32_t c) {
    if (c < 0x20)
        return c == '\t' || c == '\n' || c == '\r';
    return !text::isSurrogate(c) && c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// Which characters an escaper writes; every other one becomes U+2395.
enum class Controls {
    // Every character that XML holds: DEL and the C1 controls stay.
    xmlCharacters,
    // Every character that XML holds but DEL and the C1 controls (U+007F to U+009F), which are
    // XML characters but no characters of a spreadsheet cell.
    withoutC1,
};

inline bool isWritten(char32_t c, Controls controls) {
    return isXmlCharacter(c) && (controls == Controls::xmlCharacters || c < 0x7F || c > 0x9F);
}

// How much of malformed UTF-8 one U+2395 stands for.
enum class Malformed {
    eachByte,     // every byte of an invalid sequence (an encoded surrogate is three)
    eachSequence, // each invalid step of text::decodeUtf8 (an encoded surrogate is one)
};

// How a format escapes the text it puts into XML.
struct Escaping {
    // The ASCII characters written as references, any of " % & ' < > and TAB, LF, CR:
    // &quot; &#37; &amp; &apos; &lt; &gt; &#9; &#10; &#13;. Every other one stands as it is.
    std::string_view asReferences;
    Controls controls = Controls::xmlCharacters;
    Malformed malformed = Malformed::eachByte;
    // An "&" that already starts one of the references written here, wholly within the
    // characters taken, stays as it is instead of becoming "&amp;".
    bool keepReferences = false;
};

struct EscapeResult {
    bool replaced = false;  // a character that is not written became U+2395
    bool truncated = false; // the text was cut to maxCharacters
};

// An escaping made ready: its tables are worked out once, at compile time for the formats' own.
class Escaper {
public:
    // Throws std::invalid_argument for a character in asReferences that has no reference here
    // (a compile error for a constant escaper).
    constexpr explicit Escaper(const Escaping& escaping)
        : m_controls(escaping.controls), m_malformed(escaping.malformed),
          m_keepReferences(escaping.keepReferences) {
        for (int c = 0x20; c < 0x7F; ++c)
            m_plain[std::size_t(c)] = true;
        m_plain['\t'] = m_plain['\n'] = m_plain['\r'] = true;
        for (const char c : escaping.asReferences) {
            const std::size_t index = referenceIndex(c);
            if (index == references.size())
                throw std::invalid_argument("no reference is written for this character");
            m_plain[std::size_t(c)] = false;
            m_reference[std::size_t(c)] = std::uint8_t(index + 1);
        }
    }

    // Appends the text, escaped. At most maxCharacters characters are taken, never splitting
    // one: a reference and a U+2395 count as the one character they stand for.
    EscapeResult append(std::string& out, std::string_view utf8,
                        std::size_t maxCharacters = std::string_view::npos) const;
    std::string escaped(std::string_view utf8) const;

private:
    static constexpr std::array<char, 9> referenced = {'"', '%',  '&',  '\'', '<',
                                                       '>', '\t', '\n', '\r'};
    static constexpr std::array<std::string_view, 9> references = {
        "&quot;", "&#37;", "&amp;", "&apos;", "&lt;", "&gt;", "&#9;", "&#10;", "&#13;"};

    static constexpr std::size_t referenceIndex(char c) {
        std::size_t i = 0;
        while (i < referenced.size() && referenced[i] != c)
            ++i;
        return i;
    }
    bool startsWithWrittenReference(std::string_view rest) const;

    std::array<bool, 128> m_plain{};             // ASCII that stands for itself
    std::array<std::uint8_t, 128> m_reference{}; // 1 + the index of its reference, or 0
    Controls m_controls;
    Malformed m_malformed;
    bool m_keepReferences;
};

} // namespace talvinor::ooxml::xml

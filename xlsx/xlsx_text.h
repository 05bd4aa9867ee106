#pragma once

#include "ooxml/xml_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The small text pieces of the .xlsx parts: numbers in the C locale's notation whatever the
// process locale is, cell names, and XML escaping of cell texts and sheet names.
namespace talvinor::xlsx {

// A character that an XML 1.0 document may contain and that is no control character other
// than tab, line feed and carriage return (the C1 controls are XML characters, but not
// characters of a cell text).
inline bool isWritableCharacter(char32_t c) {
    return ooxml::xml::isWritten(c, ooxml::xml::Controls::withoutC1);
}

// The integer's decimal digits.
void appendInteger(std::string& out, std::int64_t value);
// printf's "%.17g": 17 significant digits, general notation, point as decimal separator.
void appendGeneral17(std::string& out, double value);
// printf's "%.15g", the form of number cells.
void appendNumber15(std::string& out, double value);
// printf's "%.2f".
void appendFixed2(std::string& out, double value);

// "A" for column 0, "Z" for 25, "AA" for 26.
std::string columnName(int column);
// "A1" for row 0, column 0.
std::string cellName(int row, int column);

// The longest cell text the format allows, in characters.
inline constexpr std::size_t maxTextLength = 32767;

// Cell texts, sheet and font names: " % & ' < > as references (an ampersand that already starts
// one of those six references, wholly within the characters taken, stays as it is); tab, line
// feed and carriage return stay; a control character (C1 and DEL included), U+FFFE, U+FFFF, a
// surrogate or a malformed UTF-8 sequence becomes U+2395, each counting as one character.
inline constexpr ooxml::xml::Escaper cellText{{
    .asReferences = "\"%&'<>",
    .controls = ooxml::xml::Controls::withoutC1,
    .malformed = ooxml::xml::Malformed::eachSequence,
    .keepReferences = true,
}};

} // namespace talvinor::xlsx

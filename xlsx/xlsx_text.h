#pragma once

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
bool isWritableCharacter(char32_t c);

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

struct EscapeResult {
    bool replaced = false;  // a character no XML text may hold became U+2395
    bool truncated = false; // the text was cut to maxCharacters
};

// Appends the text with " % & ' < > as references (an ampersand that already starts one of
// those six references, wholly within the characters taken, stays as it is); tab, line feed and
// carriage return stay; a control character, U+FFFE, U+FFFF, a surrogate or a malformed UTF-8
// sequence becomes U+2395 (each counting as one character). At most maxCharacters characters are
// taken, never splitting a character.
EscapeResult appendEscaped(std::string& out, std::string_view text,
                           std::size_t maxCharacters = std::string_view::npos);
std::string escaped(std::string_view text);

} // namespace talvinor::xlsx

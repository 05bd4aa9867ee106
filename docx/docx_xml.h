#pragma once

#include <string>
#include <string_view>

namespace talvinor::docx {

// The text as valid UTF-8 that XML 1.0 accepts: every byte of a malformed UTF-8 sequence (an
// encoded surrogate included) and every code point outside the XML character range (control
// characters other than TAB, LF and CR, U+FFFE, U+FFFF) becomes U+2395, the stand-in of
// ooxml::xml::replacementCharacter. Markup characters are left as they are.
std::string xmlSafe(std::string_view utf8);

// Appends the text as element content: made safe, then &, < and > escaped.
void appendEscapedText(std::string& out, std::string_view utf8);

// Appends the text as an attribute value in double quotes: made safe, then &, <, >, " escaped,
// and TAB, LF, CR as character references so that attribute normalisation keeps them.
void appendEscapedAttribute(std::string& out, std::string_view utf8);

} // namespace talvinor::docx

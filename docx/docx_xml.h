#pragma once

#include "ooxml/xml_text.h"

#include <string>
#include <string_view>

// How the .docx parts escape text: every byte of a malformed UTF-8 sequence (an encoded
// surrogate included) and every code point outside the XML character range (control
// characters other than TAB, LF and CR, U+FFFE, U+FFFF) becomes U+2395; DEL and the C1
// controls are XML characters and stay.
namespace talvinor::docx {

// Element content: &, < and > as references, and CR, which a reader would take for a line
// end.
inline constexpr ooxml::xml::Escaper elementText{{.asReferences = "&<>\r"}};

// An attribute value in double quotes: &, <, > and " as references, and TAB, LF and CR too, so
// that attribute normalisation keeps them.
inline constexpr ooxml::xml::Escaper attributeText{{.asReferences = "&<>\"\t\n\r"}};

// The text as valid UTF-8 that XML 1.0 accepts, markup characters left as they are: what the
// document server keeps of a name or value it is given.
inline constexpr ooxml::xml::Escaper safeText{{.asReferences = ""}};
inline std::string xmlSafe(std::string_view utf8) {
    return safeText.escaped(utf8);
}

} // namespace talvinor::docx

#include "docx/docx_xml.h"

#include "ooxml/xml_text.h"
#include "text/utf8.h"

namespace talvinor::docx {

namespace {

template <typename Escape> void appendSafe(std::string& out, std::string_view utf8, Escape escape) {
    out.reserve(out.size() + utf8.size());
    while (!utf8.empty()) {
        const auto step = text::decodeUtf8(utf8, 0);
        // Every byte of an invalid sequence stands in alone.
        if (!step.valid) {
            out += ooxml::xml::replacementCharacter;
            utf8.remove_prefix(1);
            continue;
        }
        if (!ooxml::xml::isXmlCharacter(step.codePoint))
            out += ooxml::xml::replacementCharacter;
        else if (step.length == 1)
            escape(out, utf8[0]);
        else
            out.append(utf8.substr(0, step.length));
        utf8.remove_prefix(step.length);
    }
}

// &, < and > as references; true when the character was one of them.
bool escapeMarkup(std::string& out, char c) {
    switch (c) {
    case '&':
        out += "&amp;";
        return true;
    case '<':
        out += "&lt;";
        return true;
    case '>':
        out += "&gt;";
        return true;
    default:
        return false;
    }
}

} // namespace

std::string xmlSafe(std::string_view utf8) {
    std::string out;
    appendSafe(out, utf8, [](std::string& o, char c) { o += c; });
    return out;
}

void appendEscapedText(std::string& out, std::string_view utf8) {
    appendSafe(out, utf8, [](std::string& o, char c) {
        if (!escapeMarkup(o, c))
            o += c;
    });
}

void appendEscapedAttribute(std::string& out, std::string_view utf8) {
    appendSafe(out, utf8, [](std::string& o, char c) {
        if (escapeMarkup(o, c))
            return;
        switch (c) {
        case '"':
            o += "&quot;";
            break;
        case '\t':
            o += "&#9;";
            break;
        case '\n':
            o += "&#10;";
            break;
        case '\r':
            o += "&#13;";
            break;
        default:
            o += c;
        }
    });
}

} // namespace talvinor::docx

#include "reports/docx_xml.h"

#include <cstdint>

namespace talvinor::reports::docx {

namespace {

bool allowedInXml(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Length of the well-formed UTF-8 sequence at the start of `s` and its code point, or 0
// when the first byte does not start one (overlong forms and surrogates are malformed).
std::size_t decodeOne(std::string_view s, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t b0 = byte(0);
    if (b0 < 0x80) {
        code = b0;
        return 1;
    }
    std::size_t length = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        code = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        code = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        code = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

template <typename Escape> void appendSafe(std::string& out, std::string_view utf8, Escape escape) {
    out.reserve(out.size() + utf8.size());
    while (!utf8.empty()) {
        char32_t code = 0;
        const std::size_t length = decodeOne(utf8, code);
        if (length == 0 || !allowedInXml(code)) {
            out += kReplacementCharacter;
            utf8.remove_prefix(length == 0 ? 1 : length);
            continue;
        }
        if (length == 1)
            escape(out, utf8[0]);
        else
            out.append(utf8.substr(0, length));
        utf8.remove_prefix(length);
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
        switch (c) {
        case '&':
            o += "&amp;";
            break;
        case '<':
            o += "&lt;";
            break;
        case '>':
            o += "&gt;";
            break;
        default:
            o += c;
        }
    });
}

void appendEscapedAttribute(std::string& out, std::string_view utf8) {
    appendSafe(out, utf8, [](std::string& o, char c) {
        switch (c) {
        case '&':
            o += "&amp;";
            break;
        case '<':
            o += "&lt;";
            break;
        case '>':
            o += "&gt;";
            break;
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

} // namespace talvinor::reports::docx

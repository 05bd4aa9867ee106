#include "xlsx/xlsx_text.h"

#include "ooxml/xml_text.h"
#include "text/utf8.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace talvinor::xlsx {

namespace {

void appendChars(std::string& out, double value, std::chars_format format, int precision) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    out.append(buffer, result.ptr);
}

// Bytes that stand for themselves in XML text: printable ASCII other than the six escaped
// characters, plus tab, line feed and carriage return.
constexpr std::array<bool, 128> plainAscii = [] {
    std::array<bool, 128> plain{};
    for (int c = 0x20; c < 0x7F; ++c)
        plain[c] = true;
    for (char c : {'"', '%', '&', '\'', '<', '>'})
        plain[static_cast<unsigned char>(c)] = false;
    plain['\t'] = plain['\n'] = plain['\r'] = true;
    return plain;
}();

constexpr std::array<std::string_view, 6> references = {"&quot;", "&#37;", "&amp;",
                                                        "&apos;", "&lt;",  "&gt;"};

bool startsWithReference(std::string_view rest) {
    for (auto ref : references)
        if (rest.starts_with(ref))
            return true;
    return false;
}

} // namespace

bool isWritableCharacter(char32_t c) {
    return ooxml::xml::isXmlCharacter(c) && !(c >= 0x7F && c <= 0x9F);
}

void appendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendGeneral17(std::string& out, double value) {
    appendChars(out, value, std::chars_format::general, 17);
}

void appendNumber15(std::string& out, double value) {
    // Whole numbers of up to 15 digits print as their digits; skip the general conversion.
    if (std::fabs(value) < 1e15 && value == std::trunc(value) &&
        !(value == 0 && std::signbit(value))) {
        appendInteger(out, static_cast<std::int64_t>(value));
        return;
    }
    appendChars(out, value, std::chars_format::general, 15);
}

void appendFixed2(std::string& out, double value) {
    appendChars(out, value, std::chars_format::fixed, 2);
}

std::string columnName(int column) {
    char letters[8];
    std::size_t n = 0;
    for (unsigned c = unsigned(column) + 1; c > 0; c = (c - 1) / 26)
        letters[n++] = char('A' + (c - 1) % 26);
    std::string name;
    while (n > 0)
        name.push_back(letters[--n]);
    return name;
}

std::string cellName(int row, int column) {
    return columnName(column) + std::to_string(row + 1);
}

EscapeResult appendEscaped(std::string& out, std::string_view utf8, std::size_t maxCharacters) {
    EscapeResult result;
    std::size_t characters = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (characters == maxCharacters) {
            result.truncated = true;
            break;
        }
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80 && plainAscii[b]) {
            // A run of plain bytes goes out in one piece.
            std::size_t end = i + 1;
            while (end < utf8.size() && characters + (end - i) < maxCharacters) {
                const unsigned char next = static_cast<unsigned char>(utf8[end]);
                if (next >= 0x80 || !plainAscii[next])
                    break;
                ++end;
            }
            out.append(utf8.data() + i, end - i);
            characters += end - i;
            i = end;
            continue;
        }
        ++characters;
        switch (b) {
        case '"':
            out += "&quot;";
            ++i;
            continue;
        case '%':
            out += "&#37;";
            ++i;
            continue;
        case '&':
            // Departure: the cut never splits UTF-8 or a kept reference, which would be invalid
            // XML. Only a reference that lies wholly within the characters still taken is kept; one
            // that the cut splits would leave a bare "&am" behind. References are ASCII, so
            // characters and bytes agree there.
            out +=
                startsWithReference(utf8.substr(i, maxCharacters - characters + 1)) ? "&" : "&amp;";
            ++i;
            continue;
        case '\'':
            out += "&apos;";
            ++i;
            continue;
        case '<':
            out += "&lt;";
            ++i;
            continue;
        case '>':
            out += "&gt;";
            ++i;
            continue;
        default:
            break;
        }
        const auto step = text::decodeUtf8(utf8, i);
        // An invalid sequence, however long, is one character and one replacement.
        if (step.valid && isWritableCharacter(step.codePoint)) {
            out.append(utf8.data() + i, step.length);
        } else {
            out += ooxml::xml::replacementCharacter;
            result.replaced = true;
        }
        i += step.length;
    }
    return result;
}

std::string escaped(std::string_view text) {
    std::string out;
    appendEscaped(out, text);
    return out;
}

} // namespace talvinor::xlsx

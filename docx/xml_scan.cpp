#include "docx/xml_scan.h"

#include <algorithm>
#include <limits>

namespace talvinor::docx {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The bytes a name is made of: ASCII letters, digits, ".-_:" and any byte of a non-ASCII
// character.
bool isNameByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
           (b >= '0' && b <= '9') || b == '.' || b == '-' || b == '_' || b == ':';
}

bool isDigit(char c, bool hex) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

void appendUtf8(std::string& out, std::uint32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The reference that begins at raw[at] ('&'): its length with the ';', or 0 when it is none.
std::size_t referenceLength(std::string_view raw, std::size_t at) {
    const auto semicolon = raw.find(';', at);
    if (semicolon == std::string_view::npos || semicolon - at > 12 || semicolon == at + 1)
        return 0;
    const auto name = raw.substr(at + 1, semicolon - at - 1);
    if (name.front() == '#') {
        const bool hex = name.size() > 1 && name[1] == 'x';
        const auto digits = name.substr(hex ? 2 : 1);
        if (digits.empty() ||
            !std::all_of(digits.begin(), digits.end(), [&](char c) { return isDigit(c, hex); }))
            return 0;
    } else if (name != "amp" && name != "lt" && name != "gt" && name != "quot" && name != "apos") {
        return 0;
    }
    return semicolon - at + 1;
}

// Decodes references; `space` turns TAB, CR and LF into spaces (attribute values), otherwise
// CR LF and a lone CR become LF (character data).
std::string decode(std::string_view raw, bool space) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        const char c = raw[i];
        if (c == '&') {
            const auto length = referenceLength(raw, i);
            if (length == 0) {
                out += c;
                ++i;
                continue;
            }
            const auto name = raw.substr(i + 1, length - 2);
            if (name.front() == '#') {
                const bool hex = name[1] == 'x';
                std::uint32_t value = 0;
                for (const char d : name.substr(hex ? 2 : 1)) {
                    const std::uint32_t digit = d <= '9'   ? std::uint32_t(d - '0')
                                                : d <= 'F' ? std::uint32_t(d - 'A' + 10)
                                                           : std::uint32_t(d - 'a' + 10);
                    value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
                }
                appendUtf8(out, value);
            } else {
                out += name == "amp"    ? '&'
                       : name == "lt"   ? '<'
                       : name == "gt"   ? '>'
                       : name == "quot" ? '"'
                                        : '\'';
            }
            i += length;
        } else if (c == '\r' || c == '\n' || c == '\t') {
            if (space) {
                out += ' ';
            } else if (c == '\r') {
                out += '\n';
                if (i + 1 < raw.size() && raw[i + 1] == '\n')
                    ++i;
            } else {
                out += c;
            }
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace

XmlScanner::XmlScanner(std::string_view part) : m_part(part) {
    if (part.size() >= std::numeric_limits<std::uint32_t>::max())
        throw XmlSyntaxError("a part of 4 GB or more", 0);
    if (m_part.starts_with("\xEF\xBB\xBF"))
        m_at = 3;
    const auto control = std::find_if(part.begin(), part.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
    if (control != part.end())
        throw XmlSyntaxError("a control character that XML does not allow",
                             std::size_t(control - part.begin()));
}

std::string_view XmlScanner::readName(std::size_t& at) const {
    const std::size_t begin = at;
    while (at < m_part.size() && isNameByte(m_part[at]))
        ++at;
    const char first = at == begin ? '0' : m_part[begin];
    if ((first >= '0' && first <= '9') || first == '.' || first == '-')
        throw XmlSyntaxError("a name was expected", begin);
    return m_part.substr(begin, at - begin);
}

void XmlScanner::checkReferences(std::size_t begin, std::size_t end) const {
    const std::string_view span = m_part.substr(0, end);
    for (auto at = span.find('&', begin); at != std::string_view::npos;
         at = span.find('&', at + 1)) {
        if (referenceLength(span, at) == 0)
            throw XmlSyntaxError("an \"&\" that starts no reference", at);
    }
}

std::optional<XmlScanner::Item> XmlScanner::next() {
    if (m_pendingEnd) {
        Item end = *m_pendingEnd;
        m_pendingEnd.reset();
        return end;
    }
    const std::string_view p = m_part;
    if (m_at >= p.size()) {
        if (!m_open.empty())
            throw XmlSyntaxError("an element is not closed", p.size());
        if (!m_rootSeen)
            throw XmlSyntaxError("no root element", p.size());
        return std::nullopt;
    }
    Item item;
    item.begin = m_at;
    item.depth = m_open.size();
    if (p[m_at] != '<') {
        auto end = p.find('<', m_at);
        if (end == std::string_view::npos)
            end = p.size();
        if (m_open.empty() && !std::all_of(p.begin() + std::ptrdiff_t(m_at),
                                           p.begin() + std::ptrdiff_t(end), isSpace))
            throw XmlSyntaxError("text outside the root element", m_at);
        checkReferences(m_at, end);
        item.kind = Kind::text;
        m_at = item.end = end;
        return item;
    }
    auto closeOf = [&](std::string_view opening, std::string_view closing) {
        const auto close = p.find(closing, m_at + opening.size());
        if (close == std::string_view::npos)
            throw XmlSyntaxError("\"" + std::string(opening) + "\" is not closed", m_at);
        return close + closing.size();
    };
    const std::string_view rest = p.substr(m_at);
    if (rest.starts_with("<!--")) {
        item.kind = Kind::other;
        m_at = item.end = closeOf("<!--", "-->");
        return item;
    }
    if (rest.starts_with("<![CDATA[")) {
        if (m_open.empty())
            throw XmlSyntaxError("a CDATA section outside the root element", m_at);
        item.kind = Kind::text;
        item.cdata = true;
        m_at = item.end = closeOf("<![CDATA[", "]]>");
        return item;
    }
    if (rest.starts_with("<?")) {
        std::size_t target = m_at + 2;
        readName(target);
        if (target < p.size() && !isSpace(p[target]) && !p.substr(target).starts_with("?>"))
            throw XmlSyntaxError("a processing instruction without its target", m_at);
        item.kind = Kind::other;
        m_at = item.end = closeOf("<?", "?>");
        return item;
    }
    if (rest.starts_with("<!"))
        throw XmlSyntaxError("a document type declaration or unknown markup", m_at);
    if (rest.starts_with("</")) {
        std::size_t at = m_at + 2;
        item.name = readName(at);
        while (at < p.size() && isSpace(p[at]))
            ++at;
        if (at >= p.size() || p[at] != '>')
            throw XmlSyntaxError("an end tag is not closed", m_at);
        if (m_open.empty())
            throw XmlSyntaxError("an end tag without its start tag", m_at);
        std::size_t openName = m_open.back();
        if (readName(openName) != item.name)
            throw XmlSyntaxError("the end tag does not match its start tag", m_at);
        m_open.pop_back();
        item.kind = Kind::end;
        m_at = item.end = at + 1;
        return item;
    }
    if (m_open.empty() && m_rootSeen)
        throw XmlSyntaxError("a second root element", m_at);
    std::size_t at = m_at + 1;
    const std::size_t nameBegin = at;
    item.name = readName(at);
    for (;;) {
        const std::size_t before = at;
        while (at < p.size() && isSpace(p[at]))
            ++at;
        if (at >= p.size())
            throw XmlSyntaxError("a start tag is not closed", m_at);
        if (p[at] == '>') {
            ++at;
            break;
        }
        if (p[at] == '/') {
            if (at + 1 >= p.size() || p[at + 1] != '>')
                throw XmlSyntaxError("\"/\" not followed by \">\" in a tag", at);
            at += 2;
            item.empty = true;
            break;
        }
        if (at == before)
            throw XmlSyntaxError("attributes must be separated by whitespace", at);
        readName(at);
        while (at < p.size() && isSpace(p[at]))
            ++at;
        if (at >= p.size() || p[at] != '=')
            throw XmlSyntaxError("an attribute without \"=\"", at);
        ++at;
        while (at < p.size() && isSpace(p[at]))
            ++at;
        if (at >= p.size() || (p[at] != '"' && p[at] != '\''))
            throw XmlSyntaxError("an attribute value without quotes", at);
        const auto close = p.find(p[at], at + 1);
        if (close == std::string_view::npos)
            throw XmlSyntaxError("an attribute value is not closed", at);
        const auto lt = p.substr(0, close).find('<', at + 1);
        if (lt != std::string_view::npos)
            throw XmlSyntaxError("\"<\" in an attribute value", lt);
        checkReferences(at + 1, close);
        at = close + 1;
    }
    m_rootSeen = true;
    item.kind = Kind::start;
    item.end = at;
    item.depth = m_open.size() + 1;
    m_at = at;
    if (item.empty) {
        Item end;
        end.kind = Kind::end;
        end.begin = end.end = at;
        end.name = item.name;
        end.depth = item.depth;
        m_pendingEnd = end;
    } else {
        m_open.push_back(std::uint32_t(nameBegin));
    }
    return item;
}

std::size_t XmlScanner::openElementBegin(std::size_t depth) const {
    return m_open.at(depth - 1) - 1;
}

XmlScanner::Item XmlScanner::skipElement(const Item& start) {
    for (;;) {
        auto item = next();
        if (!item)
            throw XmlSyntaxError("an element is not closed", m_part.size());
        if (item->kind == Kind::end && item->depth == start.depth)
            return *item;
    }
}

namespace detail {

std::vector<RawAttribute> rawAttributes(std::string_view tag) {
    std::vector<RawAttribute> found;
    std::size_t at = 1;
    while (at < tag.size() && isNameByte(tag[at]))
        ++at;
    for (;;) {
        while (at < tag.size() && isSpace(tag[at]))
            ++at;
        if (at >= tag.size() || tag[at] == '>' || tag[at] == '/')
            return found;
        const std::size_t nameBegin = at;
        while (at < tag.size() && isNameByte(tag[at]))
            ++at;
        RawAttribute attribute;
        attribute.name = tag.substr(nameBegin, at - nameBegin);
        at = tag.find_first_of("\"'", at);
        if (at == std::string_view::npos)
            return found;
        const auto close = tag.find(tag[at], at + 1);
        if (close == std::string_view::npos)
            return found;
        attribute.valueBegin = at + 1;
        attribute.valueEnd = close;
        found.push_back(attribute);
        at = close + 1;
    }
}

std::string decodeAttribute(std::string_view raw) {
    return decode(raw, true);
}

} // namespace detail

std::optional<std::string> attributeValue(std::string_view tag, std::string_view name) {
    if (const auto place = attributePlace(tag, name))
        return detail::decodeAttribute(
            tag.substr(place->valueBegin, place->valueEnd - place->valueBegin));
    return std::nullopt;
}

std::optional<AttributePlace> attributePlace(std::string_view tag, std::string_view name) {
    for (const auto& a : detail::rawAttributes(tag)) {
        if (a.name == name)
            return AttributePlace{a.valueBegin, a.valueEnd};
    }
    return std::nullopt;
}

std::string decodeText(std::string_view raw) {
    return decode(raw, false);
}

Splice::Splice(std::string_view part, std::size_t maxBytes)
    : m_part(part), m_maxBytes(maxBytes), m_size(part.size()) {}

void Splice::replace(std::size_t begin, std::size_t end, std::string_view text) {
    const std::size_t grown = m_size - (end - begin) + text.size();
    if (grown > m_maxBytes)
        throw std::length_error("the rewritten part would be larger than " +
                                std::to_string(m_maxBytes) + " bytes");
    m_size = grown;
    // Removals side by side (the runs of a long shown result) become one.
    if (text.empty() && !m_edits.empty() && m_edits.back().textSize == 0 &&
        m_edits.back().end == begin) {
        m_edits.back().end = std::uint32_t(end);
        return;
    }
    m_edits.push_back({std::uint32_t(begin), std::uint32_t(end), std::uint32_t(m_texts.size()),
                       std::uint32_t(text.size())});
    m_texts += text;
}

std::string Splice::result() {
    std::vector<Edit>& edits = m_edits;
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
        return a.begin < b.begin || (a.begin == b.begin && a.end == a.begin && b.end != b.begin);
    });
    std::string out;
    out.reserve(m_size);
    std::size_t at = 0;
    for (const auto& e : edits) {
        if (e.begin < at)
            throw std::logic_error("overlapping changes of a part");
        out.append(m_part.substr(at, e.begin - at));
        out.append(m_texts, e.textBegin, e.textSize);
        at = e.end;
    }
    out.append(m_part.substr(at));
    return out;
}

} // namespace talvinor::docx

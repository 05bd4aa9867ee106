#include "store/ini.h"

#include "text/ascii_case.h"
#include "text/utf8.h"

#include <algorithm>
#include <cstdint>

namespace talvinor::store {

namespace {

constexpr std::string_view utf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view utf16LeBom = "\xFF\xFE";
constexpr std::string_view utf16BeBom = "\xFE\xFF";
constexpr std::size_t notFound = std::string::npos;

bool belowSpace(char c) {
    return static_cast<unsigned char>(c) < 33;
}

// --- encodings --------------------------------------------------------------------------

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    auto unit = [&](std::size_t i) -> char16_t {
        auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
        auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
        return char16_t(hi << 8 | lo);
    };
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        char16_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            char16_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                text::appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        text::appendUtf8(out, u >= 0xD800 && u < 0xE000 ? text::replacementCodePoint : char32_t(u));
    }
    if (i < bytes.size()) // a lone last byte
        text::appendUtf8(out, text::replacementCodePoint);
    return out;
}

std::string utf8ToUtf16(std::string_view utf8, bool bigEndian) {
    std::string out;
    out.reserve(utf8.size() * 2);
    auto put = [&](char16_t u) {
        char hi = char(u >> 8);
        char lo = char(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        // UTF-16 cannot carry an invalid byte: each one becomes U+FFFD by itself.
        const auto step = text::decodeUtf8(utf8, i);
        const char32_t cp = step.codePoint;
        i += step.valid ? step.length : 1;
        if (cp >= 0x10000) {
            put(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            put(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            put(char16_t(cp));
        }
    }
    return out;
}

// --- lines ------------------------------------------------------------------------------

enum class LineKind { Comment, Section, Key, Other };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;  // section name or key
    std::string_view value; // key value, stripped, quotes kept
};

bool isSection(std::string_view line) {
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// Lines are stored stripped and never empty.
ParsedLine parse(std::string_view line) {
    if (line.front() == ';')
        return {LineKind::Comment, {}, {}};
    if (isSection(line))
        return {LineKind::Section, line.substr(1, line.size() - 2), {}};
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return {};
    return {LineKind::Key, stripped(line.substr(0, eq)), stripped(line.substr(eq + 1))};
}

std::string_view unquoted(std::string_view value) {
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == '"' || value.front() == '\''))
        return value.substr(1, value.size() - 2);
    return value;
}

// Departure: a line break inside a value is written as a space.
// A line break inside a name or value would split the line and could forge keys or sections.
std::string oneLine(std::string_view text) {
    std::string line(text);
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

std::string keyLine(std::string_view key, std::string_view value) {
    return oneLine(key) + "=" + oneLine(value);
}

std::string sectionLine(std::string_view section) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "[" + text.
    const std::string name = oneLine(section);
    std::string line;
    line.reserve(name.size() + 2);
    line.push_back('[');
    line += name;
    line.push_back(']');
    return line;
}

// Calls take(line) for each non-empty stripped line of text.
template <typename Take> void forEachLine(std::string_view text, Take take) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = stripped(text.substr(start, end - start));
        if (!line.empty())
            take(line);
        if (end == text.size())
            break;
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
}

} // namespace

bool sameIniName(std::string_view a, std::string_view b) {
    return text::equalsIgnoringAsciiCase(a, b);
}

std::string_view stripped(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && belowSpace(text[begin]))
        ++begin;
    while (end > begin && belowSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

IniDocument IniDocument::fromBytes(std::string_view bytes, std::size_t roomForLines) {
    IniDocument doc;
    std::string decoded;
    std::string_view text = bytes;
    if (bytes.starts_with(utf8Bom)) {
        doc.m_encoding = IniEncoding::Utf8WithBom;
        text.remove_prefix(utf8Bom.size());
    } else if (bytes.starts_with(utf16LeBom) || bytes.starts_with(utf16BeBom)) {
        const bool bigEndian = bytes.starts_with(utf16BeBom);
        doc.m_encoding = bigEndian ? IniEncoding::Utf16Be : IniEncoding::Utf16Le;
        decoded = utf16ToUtf8(bytes.substr(2), bigEndian);
        text = decoded;
    }
    // Count first so that the lines take exactly the room they need, however the file is
    // made, and the room asked for: a line added beyond it would move them all into twice the
    // room while the old room is still held.
    std::size_t count = 0;
    forEachLine(text, [&](std::string_view) { ++count; });
    doc.m_lines.reserve(count + roomForLines);
    forEachLine(text, [&](std::string_view line) { doc.m_lines.emplace_back(line); });
    return doc;
}

std::string IniDocument::toBytes() const {
    std::string text;
    std::size_t size = 0;
    for (const auto& line : m_lines)
        size += line.size() + 4;
    text.reserve(size);
    bool firstSection = true;
    for (const auto& line : m_lines) {
        if (isSection(line)) {
            if (!firstSection)
                text += "\r\n";
            firstSection = false;
        }
        text += line;
        text += "\r\n";
    }
    switch (m_encoding) {
    case IniEncoding::Utf8:
        // A first line that begins with the bytes of a byte-order mark (once its leading
        // blanks were stripped) would make the next read decode the file another way; an
        // empty line in front keeps those bytes text.
        if (text.starts_with(utf8Bom) || text.starts_with(utf16LeBom) ||
            text.starts_with(utf16BeBom))
            return "\r\n" + text;
        return text;
    case IniEncoding::Utf8WithBom:
        return std::string(utf8Bom) + text;
    case IniEncoding::Utf16Le:
        return std::string(utf16LeBom) + utf8ToUtf16(text, false);
    case IniEncoding::Utf16Be:
        return std::string(utf16BeBom) + utf8ToUtf16(text, true);
    }
    return text;
}

std::size_t IniDocument::findSection(std::string_view section) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (isSection(m_lines[i]) && sameIniName(parse(m_lines[i]).name, section))
            return i;
    }
    return notFound;
}

std::size_t IniDocument::sectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < m_lines.size() && !isSection(m_lines[i]))
        ++i;
    return i;
}

bool IniDocument::hasSection(std::string_view section) const {
    return findSection(section) != notFound;
}

std::optional<std::string> IniDocument::value(std::string_view section,
                                              std::string_view key) const {
    const auto header = findSection(section);
    if (header == notFound)
        return std::nullopt;
    const auto end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        auto parsed = parse(m_lines[i]);
        if (parsed.kind == LineKind::Key && sameIniName(parsed.name, key))
            return std::string(unquoted(parsed.value));
    }
    return std::nullopt;
}

void IniDocument::forEachKey(
    std::string_view section,
    const std::function<void(std::string_view key, std::string_view value)>& visit) const {
    forEachKeyAsWritten(section, [&](std::string_view key, std::string_view value) {
        visit(key, unquoted(value));
    });
}

void IniDocument::forEachKeyAsWritten(
    std::string_view section,
    const std::function<void(std::string_view key, std::string_view value)>& visit) const {
    const auto header = findSection(section);
    if (header == notFound)
        return;
    const auto end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        auto parsed = parse(m_lines[i]);
        if (parsed.kind == LineKind::Key)
            visit(parsed.name, parsed.value);
    }
}

void IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value) {
    const auto header = findSection(section);
    if (header == notFound) {
        appendSection(section);
        appendKey(key, value);
        return;
    }
    const auto end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        auto parsed = parse(m_lines[i]);
        if (parsed.kind == LineKind::Key && sameIniName(parsed.name, key)) {
            m_lines[i] = keyLine(key, value);
            return;
        }
    }
    m_lines.insert(m_lines.begin() + std::ptrdiff_t(end), keyLine(key, value));
}

void IniDocument::removeSection(std::string_view section) {
    std::size_t kept = 0;
    bool removing = false;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (isSection(m_lines[i]))
            removing = sameIniName(parse(m_lines[i]).name, section);
        if (removing)
            continue;
        if (kept != i)
            m_lines[kept] = std::move(m_lines[i]);
        ++kept;
    }
    m_lines.resize(kept);
}

void IniDocument::appendSection(std::string_view section) {
    m_lines.push_back(sectionLine(section));
}

void IniDocument::appendKey(std::string_view key, std::string_view value) {
    m_lines.push_back(keyLine(key, value));
}

} // namespace talvinor::store

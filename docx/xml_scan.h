#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talvinor::docx {

// Markup that is not well-formed XML: why, and at which byte of the part.
class XmlSyntaxError : public std::runtime_error {
public:
    XmlSyntaxError(const std::string& reason, std::size_t offset)
        : std::runtime_error(reason), m_offset(offset) {}
    std::size_t offset() const { return m_offset; }

private:
    std::size_t m_offset;
};

// Departure: a part that is not well-formed is refused; a changed part keeps every other byte.
// Reads an XML part as the sequence of its markup, each piece with its place in the part's
// bytes, and builds no tree: a part is changed by splicing new bytes in at those places, so
// everything else stays exactly as it was, and reading holds nothing but 4 bytes for each open
// element (an element takes at least 3 bytes, "<a>").
//
// The part must be well-formed: one root element, matching end tags, quoted attribute values
// without "<", "&" only in references, no control character but TAB, LF and CR (a reference
// may name one). A document type declaration is refused (no part of a
// package has one). The bytes are not decoded: a reference, even one to a character that XML
// forbids, stays where it stands.
class XmlScanner {
public:
    enum class Kind {
        start, // a start tag or an empty-element tag
        end,   // an end tag; after an empty-element tag, an empty one at the tag's end
        text,  // character data or a CDATA section
        other, // a comment, a processing instruction or the declaration
    };

    struct Item {
        Kind kind = Kind::other;
        std::size_t begin = 0; // the item's bytes in the part
        std::size_t end = 0;
        std::string_view name; // of a start or end tag
        bool empty = false;    // a start tag that closes itself ("<a/>")
        bool cdata = false;    // a text that is a CDATA section, taken as it stands
        // Of a start or end tag: its element's depth, the root's being 1. Of any other item:
        // the depth of the element that holds it (0 outside the root).
        std::size_t depth = 0;
    };

    // Throws XmlSyntaxError for a part of 4 GB or more.
    explicit XmlScanner(std::string_view part);

    // The next item, or nothing after the last. Throws XmlSyntaxError.
    std::optional<Item> next();

    // The first byte of the start tag of the open element at this depth (1 to the current
    // depth).
    std::size_t openElementBegin(std::size_t depth) const;

    // Skips what the element of this start tag holds, up to and including its end tag, which
    // it returns.
    Item skipElement(const Item& start);

private:
    std::string_view readName(std::size_t& at) const;
    void checkReferences(std::size_t begin, std::size_t end) const;

    std::string_view m_part;
    std::size_t m_at = 0;
    std::vector<std::uint32_t> m_open; // where the name of each open element begins
    bool m_rootSeen = false;
    std::optional<Item> m_pendingEnd; // the end that follows an empty-element tag
};

// The value of an attribute of a start tag (the tag's whole text, as the scanner gave it),
// references decoded and whitespace made spaces as XML reads attribute values, or nothing when
// the tag has no such attribute.
std::optional<std::string> attributeValue(std::string_view tag, std::string_view name);

// Where the value of an attribute stands in the tag, between its quotes, or nothing.
struct AttributePlace {
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
};
std::optional<AttributePlace> attributePlace(std::string_view tag, std::string_view name);

// Every attribute of a start tag, in order: the callback gets the name and the decoded value.
template <typename F> void forEachAttribute(std::string_view tag, F callback);

// Character data with its references decoded and line ends made LF, as XML reads it.
std::string decodeText(std::string_view raw);

namespace detail {
struct RawAttribute {
    std::string_view name;
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
};
// The attributes of a tag that the scanner accepted.
std::vector<RawAttribute> rawAttributes(std::string_view tag);
std::string decodeAttribute(std::string_view raw);
} // namespace detail

template <typename F> void forEachAttribute(std::string_view tag, F callback) {
    for (const auto& a : detail::rawAttributes(tag))
        callback(a.name,
                 detail::decodeAttribute(tag.substr(a.valueBegin, a.valueEnd - a.valueBegin)));
}

// A part rewritten by splicing: each change replaces a range of the original bytes, and
// everything between the changes is copied as it stands. Changes may come in any order but
// must not overlap; insertions at one place keep the order in which they came.
class Splice {
public:
    // Throws std::length_error from replace() once the result would be larger than maxBytes.
    Splice(std::string_view part, std::size_t maxBytes);

    void replace(std::size_t begin, std::size_t end, std::string_view text);
    void insert(std::size_t at, std::string_view text) { replace(at, at, text); }
    bool empty() const { return m_edits.empty(); }
    std::string result();

private:
    struct Edit {
        std::uint32_t begin;
        std::uint32_t end;
        std::uint32_t textBegin; // in m_texts
        std::uint32_t textSize;
    };
    std::string_view m_part;
    std::size_t m_maxBytes;
    std::size_t m_size;
    std::vector<Edit> m_edits;
    std::string m_texts;
};

} // namespace talvinor::docx

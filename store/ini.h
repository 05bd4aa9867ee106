#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvinor::store {

// How the bytes of an INI file encode its text. The byte-order mark at the start decides;
// without one the file is UTF-8. A file is written back the way it came.
enum class IniEncoding { Utf8, Utf8WithBom, Utf16Le, Utf16Be };

// The text without its leading and trailing characters below code 33 (spaces and control
// characters). Bytes of multi-byte UTF-8 characters are never touched.
std::string_view stripped(std::string_view text);

// Whether two section or key names match: equal but for the letter case of ASCII letters.
bool sameIniName(std::string_view a, std::string_view b);

// An INI file kept as its lines, so that a save changes the keys it writes and leaves every
// other line (comments, foreign keys and sections, lines before the first section) where it
// stands.
//
// Reading rules: lines end with LF, CR LF or CR; each line is stripped of leading and
// trailing spaces and control characters, and lines left empty are dropped (the writer lays
// out the empty lines itself); ";" starts a comment; "[name]" starts a section; lines before
// the first section belong to no section; inside a section a line with "=" is a key, split at
// the first "=", both parts stripped; names match without regard to ASCII letter case; a value
// of two or more characters between two equal quotation marks (" or ') loses them.
//
// When a name stands more than once, the first one counts: the first section of that name,
// and in it the first key of that name, is the one read and the one updated; the later ones
// stay in the file as foreign lines. removeSection removes every section of the name.
//
// Writing rules: every line ends with CR LF, the last one included; one empty line stands
// before every section but the first, and no empty line anywhere else, so lines before the
// first section lead straight into it (but for one empty line at the start of a file without
// a byte-order mark whose first line begins with the bytes of one). Lines that were read are
// written back as they were read, apart from the stripped ends.
class IniDocument {
public:
    // An empty document that is written as UTF-8 without a byte-order mark.
    IniDocument() = default;

    // Reads a whole file. Never fails: invalid UTF-8 passes through as it is, invalid UTF-16
    // turns into U+FFFD, and lines that follow no rule are kept as foreign lines. roomForLines:
    // lines that may be added later without moving the others.
    static IniDocument fromBytes(std::string_view bytes, std::size_t roomForLines = 0);

    // The whole file in the document's encoding, the byte-order mark included when it has one.
    std::string toBytes() const;

    IniEncoding encoding() const { return m_encoding; }
    void setEncoding(IniEncoding encoding) { m_encoding = encoding; }

    bool hasSection(std::string_view section) const;

    // The value of a key read by the rules above, or nothing when the section or the key is
    // absent.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // Calls visit for every key of the section in file order, with the value read by the rules
    // above. The views are valid during the call only.
    void forEachKey(
        std::string_view section,
        const std::function<void(std::string_view key, std::string_view value)>& visit) const;
    // The same with each value as it stands in the line (stripped, quotation marks kept), for a
    // file whose values follow quoting rules of another program.
    void forEachKeyAsWritten(
        std::string_view section,
        const std::function<void(std::string_view key, std::string_view value)>& visit) const;

    // Updates the key where it stands (the line becomes "key=value"); a new key goes to the end
    // of its section, a new section to the end of the file. Line breaks inside the key or the
    // value, which the layout cannot carry, are written as spaces.
    void setValue(std::string_view section, std::string_view key, std::string_view value);

    // Removes every section of that name with all its lines.
    void removeSection(std::string_view section);

    // Adds a section at the end of the file without looking for one of the same name, and
    // adds keys to it: appendKey writes at the very end, so into the last section. Meant for
    // writing a section anew after removeSection, in time proportional to its keys.
    void appendSection(std::string_view section);
    void appendKey(std::string_view key, std::string_view value);

private:
    std::size_t findSection(std::string_view section) const;
    std::size_t sectionEnd(std::size_t header) const;

    // Every line as read (without its line break and its stripped ends) or as written.
    std::vector<std::string> m_lines;
    IniEncoding m_encoding = IniEncoding::Utf8;
};

} // namespace talvinor::store

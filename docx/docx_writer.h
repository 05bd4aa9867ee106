#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace talvinor::docx {

// Paragraph alignment, numbered as the word processor numbers it.
enum class Alignment { Left = 0, Center = 1, Right = 2, Justify = 3, Distribute = 4 };

// One paragraph of a new document: one run of text with one font. A property that was never
// set stays empty and the paragraph takes it from the document defaults (Times New Roman
// 12 pt, left, no space after).
struct Paragraph {
    std::string text; // UTF-8; TAB writes a tab, CR, LF and VT a line break
    std::optional<std::string> fontName;
    std::optional<int> fontHalfPoints;
    bool bold = false;
    std::optional<Alignment> alignment;
    std::optional<int> spaceAfterTwips;
};

// A document made from nothing, as the document server builds it.
struct NewDocument {
    std::vector<Paragraph> paragraphs; // none writes one empty paragraph
    std::time_t created = 0;           // the core properties' creation and modification time
};

// The parts of the package, each a whole XML document; one function per part so that each
// can be checked alone.
std::string contentTypesPart();
std::string packageRelationshipsPart();
std::string documentPart(const std::vector<Paragraph>& paragraphs);
std::string documentRelationshipsPart();
std::string stylesPart();
std::string settingsPart();
std::string corePropertiesPart(std::time_t created);

// The Deflate level of a new document's parts, the workbook's: libzip's own default (9) spends
// three quarters of a large report's time on a document part of a few megabytes.
inline constexpr int compressionLevel = 4;

// The whole WordprocessingML package (.docx), Deflate-compressed. Throws DocxError.
std::string writeNewDocument(const NewDocument& document);

// A time as W3CDTF in UTC ("2024-03-05T07:08:09Z"), whatever the locale.
std::string w3cdtf(std::time_t time);

} // namespace talvinor::docx

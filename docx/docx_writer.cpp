#include "docx/docx_writer.h"

#include "docx/docx_xml.h"
#include "ooxml/zip_archive.h"

#include <chrono>
#include <cstdio>
#include <string_view>

namespace talvinor::docx {

namespace {

constexpr std::string_view declaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
constexpr std::string_view wordNamespace =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

std::string_view alignmentValue(Alignment alignment) {
    switch (alignment) {
    case Alignment::Left:
        return "left";
    case Alignment::Center:
        return "center";
    case Alignment::Right:
        return "right";
    case Alignment::Justify:
        return "both";
    case Alignment::Distribute:
        return "distribute";
    }
    return "left";
}

bool hasRunProperties(const Paragraph& p) {
    return p.fontName || p.fontHalfPoints || p.bold;
}

void writeRunProperties(std::string& out, const Paragraph& p) {
    out += "<w:rPr>";
    if (p.fontName) {
        out += "<w:rFonts";
        for (std::string_view slot : {"ascii", "hAnsi", "eastAsia", "cs"}) {
            out += " w:";
            out += slot;
            out += "=\"";
            attributeText.append(out, *p.fontName);
            out += '"';
        }
        out += "/>";
    }
    if (p.bold)
        out += "<w:b/><w:bCs/>";
    if (p.fontHalfPoints) {
        const std::string size = std::to_string(*p.fontHalfPoints);
        out += "<w:sz w:val=\"" + size + "\"/><w:szCs w:val=\"" + size + "\"/>";
    }
    out += "</w:rPr>";
}

void writeParagraphProperties(std::string& out, const Paragraph& p) {
    if (!p.spaceAfterTwips && !p.alignment && !hasRunProperties(p))
        return;
    out += "<w:pPr>";
    if (p.spaceAfterTwips)
        out += "<w:spacing w:after=\"" + std::to_string(*p.spaceAfterTwips) + "\"/>";
    if (p.alignment) {
        out += "<w:jc w:val=\"";
        out += alignmentValue(*p.alignment);
        out += "\"/>";
    }
    // The paragraph mark carries the run's font too, so an empty paragraph keeps the height
    // of its neighbours.
    if (hasRunProperties(p))
        writeRunProperties(out, p);
    out += "</w:pPr>";
}

// The run's content: text pieces, tabs and line breaks in the order they stand.
void writeRunContent(std::string& out, std::string_view text) {
    std::size_t start = 0;
    auto flush = [&](std::size_t end) {
        if (end > start) {
            out += "<w:t xml:space=\"preserve\">";
            elementText.append(out, text.substr(start, end - start));
            out += "</w:t>";
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\t' && c != '\r' && c != '\n' && c != '\v')
            continue;
        flush(i);
        if (c == '\t') {
            out += "<w:tab/>";
        } else {
            out += "<w:br/>";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        }
        start = i + 1;
    }
    flush(text.size());
}

void writeParagraph(std::string& out, const Paragraph& p) {
    out += "<w:p>";
    writeParagraphProperties(out, p);
    if (!p.text.empty()) {
        out += "<w:r>";
        if (hasRunProperties(p))
            writeRunProperties(out, p);
        writeRunContent(out, p.text);
        out += "</w:r>";
    }
    out += "</w:p>";
}

// A4 portrait with the margins of Russian office documents.
void writeSectionProperties(std::string& out) {
    out += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
           "<w:pgMar w:top=\"1134\" w:right=\"850\" w:bottom=\"1134\" w:left=\"1701\" "
           "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>"
           "<w:cols w:space=\"708\"/></w:sectPr>";
}

} // namespace

std::string w3cdtf(std::time_t time) {
    using namespace std::chrono;
    const sys_seconds point{seconds{time}};
    const auto day = floor<days>(point);
    const year_month_day date{day};
    const hh_mm_ss clock{point - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                  int(clock.minutes().count()), int(clock.seconds().count()));
    return text;
}

std::string contentTypesPart() {
    std::string out(declaration);
    out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
           "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
           "<Override PartName=\"/word/settings.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>"
           "<Override PartName=\"/docProps/core.xml\" "
           "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
           "</Types>";
    return out;
}

std::string packageRelationshipsPart() {
    std::string out(declaration);
    out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
           "2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
           "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/"
           "relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
           "</Relationships>";
    return out;
}

std::string documentPart(const std::vector<Paragraph>& paragraphs) {
    std::string out(declaration);
    out += "<w:document ";
    out += wordNamespace;
    out += " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<w:body>";
    if (paragraphs.empty())
        out += "<w:p/>"; // a body holds at least one paragraph
    for (const Paragraph& p : paragraphs)
        writeParagraph(out, p);
    writeSectionProperties(out);
    out += "</w:body></w:document>";
    return out;
}

std::string documentRelationshipsPart() {
    std::string out(declaration);
    out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
           "2006/relationships/styles\" Target=\"styles.xml\"/>"
           "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
           "2006/relationships/settings\" Target=\"settings.xml\"/>"
           "</Relationships>";
    return out;
}

std::string stylesPart() {
    std::string out(declaration);
    out += "<w:styles ";
    out += wordNamespace;
    out += "><w:docDefaults><w:rPrDefault><w:rPr>"
           "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" "
           "w:eastAsia=\"Times New Roman\" w:cs=\"Times New Roman\"/>"
           "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>"
           "<w:lang w:val=\"ru-RU\" w:eastAsia=\"ru-RU\" w:bidi=\"ar-SA\"/>"
           "</w:rPr></w:rPrDefault>"
           "<w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>"
           "</w:pPr></w:pPrDefault></w:docDefaults>"
           "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
           "<w:name w:val=\"Normal\"/><w:qFormat/></w:style>"
           "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\">"
           "<w:name w:val=\"Default Paragraph Font\"/><w:uiPriority w:val=\"1\"/>"
           "<w:semiHidden/><w:unhideWhenUsed/></w:style>"
           "</w:styles>";
    return out;
}

std::string settingsPart() {
    std::string out(declaration);
    out += "<w:settings ";
    out += wordNamespace;
    out += "><w:zoom w:percent=\"100\"/><w:defaultTabStop w:val=\"708\"/>"
           "<w:characterSpacingControl w:val=\"doNotCompress\"/>"
           "<w:compat><w:compatSetting w:name=\"compatibilityMode\" "
           "w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"15\"/></w:compat>"
           "</w:settings>";
    return out;
}

std::string corePropertiesPart(std::time_t created) {
    const std::string when = w3cdtf(created);
    std::string out(declaration);
    out += "<cp:coreProperties "
           "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
           "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<cp:revision>1</cp:revision>"
           "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" +
           when +
           "</dcterms:created>"
           "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" +
           when + "</dcterms:modified></cp:coreProperties>";
    return out;
}

std::string writeNewDocument(const NewDocument& document) {
    const std::time_t when = document.created;
    const int level = compressionLevel;
    const std::vector<ooxml::zip::Entry> entries = {
        {"[Content_Types].xml", contentTypesPart(), true, when, level},
        {"_rels/.rels", packageRelationshipsPart(), true, when, level},
        {"word/document.xml", documentPart(document.paragraphs), true, when, level},
        {"word/_rels/document.xml.rels", documentRelationshipsPart(), true, when, level},
        {"word/styles.xml", stylesPart(), true, when, level},
        {"word/settings.xml", settingsPart(), true, when, level},
        {"docProps/core.xml", corePropertiesPart(when), true, when, level},
    };
    return ooxml::zip::writeArchive(entries);
}

} // namespace talvinor::docx

// The workbook writer on workbooks built from the input: sheet names, a default font name,
// texts of arbitrary bytes (malformed UTF-8, encoded surrogates, U+FFFE and U+FFFF, control
// characters, references, texts around the length limit), numbers of every kind, formats,
// heights and widths.
//
// Properties: the package is a ZIP archive that libzip reads with its consistency checks, its
// entries are the fixed parts in their fixed order, each Deflate-compressed; every part is
// strict UTF-8 free of the characters XML 1.0 forbids, every "&" in it starts a reference XML
// knows, and pugixml parses it; every cell of the model stands in its worksheet in order, with
// its name, format and content; a number reads as printf's "%.15g" of it; a text reads back as
// the escaping rules say (cut to its first 32767 characters, the six kept references read as
// their characters, every character no XML text may hold as U+2395), and the error log names
// exactly the cells whose texts were changed.
#include "fuzz_support.h"
#include "xlsx/workbook.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fuzzer/FuzzedDataProvider.h>
#include <iterator>
#include <limits>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>
#include <zip.h>

namespace {

using namespace talvinor;
using fuzz::check;
using xlsx::Cell;
using xlsx::CellContent;

constexpr std::size_t maxCharacters = 32767;
constexpr std::string_view squareReplacement = "\xE2\x8E\x95"; // U+2395

// --- the text as it must read back ------------------------------------------------------

// One character as the writer counts them: a well-formed sequence (encoded surrogates
// included, which are then rejected as one character) or a malformed one covering its longest
// start that could still have been well formed.
struct Step {
    char32_t codePoint = 0;
    std::size_t length = 1;
    bool wellFormed = false;
};

Step stepAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {lead, 1, true};
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return {};
    if (lead == 0xE0)
        low = 0xA0;
    if (lead == 0xF0)
        low = 0x90;
    if (lead == 0xF4)
        high = 0x8F;
    char32_t cp = lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= text.size())
            return {0, k, false};
        const unsigned char b = byte(k);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
            return {0, k, false};
        cp = cp << 6 | (b & 0x3F);
    }
    return {cp, length, true};
}

bool writable(char32_t c) {
    if (c < 0x20)
        return c == '\t' || c == '\n' || c == '\r';
    return !(c >= 0x7F && c <= 0x9F) && !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFFFE && c != 0xFFFF;
}

struct ReadBack {
    std::string text;
    bool replaced = false;
    bool truncated = false;
};

ReadBack expectedReadBack(std::string_view text, std::size_t limit) {
    ReadBack r;
    std::size_t cut = 0;
    for (std::size_t characters = 0; cut < text.size(); ++characters) {
        if (characters == limit) {
            r.truncated = true;
            break;
        }
        cut += stepAt(text, cut).length;
    }
    const std::string_view kept = text.substr(0, cut);
    static constexpr std::pair<std::string_view, char> references[] = {
        {"&quot;", '"'},  {"&#37;", '%'}, {"&amp;", '&'},
        {"&apos;", '\''}, {"&lt;", '<'},  {"&gt;", '>'}};
    for (std::size_t i = 0; i < kept.size();) {
        if (kept[i] == '&') {
            bool reference = false;
            for (const auto& [spelling, character] : references) {
                if (kept.substr(i).starts_with(spelling)) {
                    r.text += character;
                    i += spelling.size();
                    reference = true;
                    break;
                }
            }
            if (reference)
                continue;
        }
        const Step step = stepAt(kept, i);
        if (step.wellFormed && writable(step.codePoint)) {
            r.text.append(kept.substr(i, step.length));
        } else {
            r.text += squareReplacement;
            r.replaced = true;
        }
        i += step.length;
    }
    return r;
}

std::string cellName(int row, int column) {
    std::string letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return letters + std::to_string(row + 1);
}

std::string printed15(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

// --- building the workbook --------------------------------------------------------------

class Builder {
public:
    explicit Builder(FuzzedDataProvider& in) : m_in(in) {}

    void build(xlsx::Workbook& book) {
        if (m_in.ConsumeBool()) {
            const std::string name = m_in.ConsumeRandomLengthString(40);
            book.setDefaultFont(name, m_in.ConsumeFloatingPointInRange(1.0, 409.0));
        }
        const int sheets = m_in.ConsumeIntegralInRange(1, 3);
        for (int i = 0; i < sheets; ++i) {
            const std::string name = m_in.ConsumeRandomLengthString(40);
            try {
                book.addWorksheet(name);
            } catch (const xlsx::WorkbookError& e) {
                // what() ends at a NUL of the name.
                const std::string_view message = e.what();
                check(message.starts_with("Duplicate worksheet \"") ||
                          message.starts_with("\"" + name.substr(0, name.find('\0'))),
                      "the message of a refused sheet name", message);
            }
        }
        if (book.worksheetCount() == 0)
            book.addWorksheet("Лист1");
        for (int op = 0; op < 300 && m_in.remaining_bytes() > 0; ++op) {
            auto& sheet = book.worksheet(
                m_in.ConsumeIntegralInRange<std::size_t>(0, book.worksheetCount() - 1));
            const int choice = m_in.ConsumeIntegralInRange(0, 10);
            const int row = this->row();
            const int column = this->column();
            const bool inside =
                row >= 0 && row < xlsx::maxRows && column >= 0 && column < xlsx::maxColumns;
            try {
                apply(sheet, choice, row, column);
            } catch (const xlsx::WorkbookError& e) {
                check(!inside, "a cell inside the sheet is refused", e.what());
                continue;
            }
            check(inside || choice == 9 || choice == 10, "a cell outside the sheet is taken");
        }
    }

private:
    int row() {
        switch (m_in.ConsumeIntegralInRange(0, 15)) {
        case 0:
            return -1;
        case 1:
            return xlsx::maxRows;
        case 2:
            return m_in.ConsumeIntegralInRange(0, 1023);
        default:
            return m_in.ConsumeIntegralInRange(0, 40);
        }
    }

    int column() {
        // The last column makes every sheet write sixteen thousand column elements: seldom.
        switch (m_in.ConsumeIntegralInRange(0, 63)) {
        case 0:
        case 1:
        case 2:
        case 3:
            return -1;
        case 4:
        case 5:
        case 6:
        case 7:
            return xlsx::maxColumns;
        case 8:
            return xlsx::maxColumns - 1;
        default:
            return m_in.ConsumeIntegralInRange(0, 30);
        }
    }

    // A text of about the longest length a cell may hold, made of a repeated piece.
    std::string longText() {
        std::string piece = m_in.ConsumeRandomLengthString(8);
        if (piece.empty())
            piece = "x";
        const std::size_t bytes = maxCharacters - 8 + m_in.ConsumeIntegralInRange(0, 16);
        std::string text;
        while (text.size() < bytes)
            text += piece;
        text += m_in.ConsumeRandomLengthString(8);
        return text;
    }

    double number() {
        static constexpr double special[] = {0.0,
                                             -0.0,
                                             1e15,
                                             999999999999999.0,
                                             1e-5,
                                             0.1,
                                             std::numeric_limits<double>::max(),
                                             std::numeric_limits<double>::denorm_min(),
                                             std::numeric_limits<double>::infinity(),
                                             -std::numeric_limits<double>::infinity(),
                                             std::numeric_limits<double>::quiet_NaN()};
        switch (m_in.ConsumeIntegralInRange(0, 4)) {
        case 0:
            return double(m_in.ConsumeIntegral<std::int64_t>());
        case 1:
            return m_in.ConsumeIntegralInRange(-1000, 1000) / 8.0;
        case 2:
            return special[m_in.ConsumeIntegralInRange<std::size_t>(0, std::size(special) - 1)];
        default:
            return m_in.ConsumeFloatingPoint<double>();
        }
    }

    void apply(xlsx::Worksheet& sheet, int choice, int row, int column) {
        switch (choice) {
        case 0:
        case 1:
        case 2:
            sheet.writeText(row, column, m_in.ConsumeRandomLengthString(300));
            break;
        case 3:
            sheet.writeText(row, column, longText());
            break;
        case 4:
        case 5:
            sheet.writeNumber(row, column, number());
            break;
        case 6:
            sheet.setHorizontalAlignment(
                row, column, xlsx::HorizontalAlignment(m_in.ConsumeIntegralInRange(0, 3)));
            break;
        case 7:
            sheet.setFontSize(row, column, m_in.ConsumeFloatingPointInRange(1.0, 409.0));
            break;
        case 8: {
            const int bits = m_in.ConsumeIntegralInRange(0, 15);
            xlsx::FontStyles style;
            for (const auto s : {xlsx::FontStyle::Bold, xlsx::FontStyle::Italic,
                                 xlsx::FontStyle::StrikeOut, xlsx::FontStyle::Underline})
                if (bits & int(s))
                    style = style | s;
            sheet.setFontStyle(row, column, style);
            break;
        }
        case 9:
            if (row >= 0 && row < xlsx::maxRows && row <= 1023)
                sheet.setRowHeight(row, m_in.ConsumeFloatingPointInRange(0.0, 409.0));
            break;
        default:
            if (column >= 0 && column < xlsx::maxColumns)
                sheet.setColumnWidth(column, m_in.ConsumeFloatingPointInRange(0.0, 255.0));
            break;
        }
    }

    FuzzedDataProvider& m_in;
};

// --- reading the package ----------------------------------------------------------------

struct Entry {
    std::string name;
    std::string data;
};

std::vector<Entry> readPackage(const std::string& file) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(file.data(), file.size(), 0, &error);
    check(source != nullptr, "a libzip source");
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        fuzz::fail("the package is no valid ZIP archive", zip_error_strerror(&error));
    zip_error_fini(&error);
    std::vector<Entry> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        check(zip_stat_index(archive, zip_uint64_t(i), 0, &stat) == 0, "an entry's record");
        check(stat.comp_method == ZIP_CM_DEFLATE, "an entry that is not deflated", stat.name);
        Entry entry{stat.name, std::string(stat.size, '\0')};
        zip_file_t* in = zip_fopen_index(archive, zip_uint64_t(i), 0);
        check(in != nullptr, "an entry that cannot be opened", stat.name);
        const zip_int64_t got = zip_fread(in, entry.data.data(), entry.data.size());
        char extra;
        // Reading to the end makes libzip check the CRC.
        check(got == zip_int64_t(entry.data.size()) && zip_fread(in, &extra, 1) == 0,
              "an entry that does not read back whole", stat.name);
        zip_fclose(in);
        entries.push_back(std::move(entry));
    }
    zip_discard(archive);
    return entries;
}

constexpr unsigned parseFlags = (pugi::parse_default | pugi::parse_ws_pcdata) & ~pugi::parse_eol;

void checkCells(const xlsx::Workbook& book, const std::vector<pugi::xml_document>& sheets,
                const pugi::xml_document& strings, std::size_t& textCells) {
    std::vector<pugi::xml_node> sharedStrings;
    for (auto si : strings.child("sst").children("si"))
        sharedStrings.push_back(si);
    std::vector<std::string> log;
    for (std::size_t s = 0; s < book.worksheetCount(); ++s) {
        const auto& sheet = book.worksheet(s);
        std::vector<pugi::xml_node> written;
        for (auto row : sheets[s].child("worksheet").child("sheetData").children("row"))
            for (auto c : row.children("c"))
                written.push_back(c);
        std::size_t next = 0;
        for (const auto& [r, row] : sheet.rows()) {
            for (const Cell& cell : row.cells) {
                check(next < written.size(), "a cell is missing from its sheet");
                const pugi::xml_node c = written[next++];
                const std::string name = cellName(r, cell.column);
                check(c.attribute("r").value() == name, "a cell's name", name);
                check(c.attribute("s").as_uint(99999) == cell.format, "a cell's format", name);
                const std::string_view type = c.attribute("t").value();
                const std::string_view value = c.child("v").text().get();
                switch (cell.content) {
                case CellContent::Empty:
                    check(type.empty() && value.empty(), "an empty cell", name);
                    break;
                case CellContent::Number:
                    check(type == "n", "a number cell's type", name);
                    check(value == printed15(cell.number), "a number cell's value",
                          std::string(value) + " for " + printed15(cell.number));
                    break;
                case CellContent::Text: {
                    check(type == "s", "a text cell's type", name);
                    check(value == std::to_string(textCells), "a text cell's index", name);
                    check(textCells < sharedStrings.size(), "a missing shared string", name);
                    const pugi::xml_node t = sharedStrings[textCells++].child("t");
                    const ReadBack expected = expectedReadBack(cell.text, maxCharacters);
                    if (t.text().get() != expected.text)
                        fuzz::fail("a text does not read back as the escaping rules say",
                                   name + ": [" + cell.text + "] read [" + t.text().get() +
                                       "] expected [" + expected.text + "]");
                    // The log names the cell (not its sheet) for each change, in the order
                    // the texts are written: the cut first, then the replaced characters.
                    if (expected.truncated)
                        log.push_back("Text value exceeds the 32767 character limit in cell " +
                                      name + " and has been truncated.");
                    if (expected.replaced)
                        log.push_back("Invalid character(s) in cell " + name + ".");
                    break;
                }
                }
            }
        }
        check(next == written.size(), "a sheet holds cells the model does not");
    }
    check(textCells == sharedStrings.size(), "shared strings without a cell");
    check(book.errorLog() == log, "the error log does not name exactly the changed texts");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    xlsx::Workbook book;
    Builder(in).build(book);
    const std::string file = book.saveToBuffer(xlsx::WorkbookFormat::Xlsx);
    const std::vector<Entry> entries = readPackage(file);

    std::size_t textCellsInModel = 0;
    for (std::size_t s = 0; s < book.worksheetCount(); ++s)
        for (const auto& [r, row] : book.worksheet(s).rows())
            for (const Cell& cell : row.cells)
                textCellsInModel += cell.content == CellContent::Text;

    std::vector<std::string> names = {"[Content_Types].xml", "_rels/.rels",
                                      "xl/_rels/workbook.xml.rels", "xl/workbook.xml",
                                      "xl/styles.xml"};
    if (textCellsInModel > 0)
        names.push_back("xl/sharedStrings.xml");
    names.push_back("docProps/core.xml");
    for (std::size_t s = 1; s <= book.worksheetCount(); ++s)
        names.push_back("xl/worksheets/sheet" + std::to_string(s) + ".xml");
    check(entries.size() == names.size(), "the number of entries");

    std::vector<pugi::xml_document> sheets(book.worksheetCount());
    pugi::xml_document strings, workbook;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        check(entry.name == names[i], "an entry's name or place", entry.name);
        if (const std::string fault = fuzz::xmlTextFault(entry.data); !fault.empty())
            fuzz::fail("a part is no XML 1.0 text", entry.name + ": " + fault);
        pugi::xml_document own;
        pugi::xml_document* document = &own;
        if (entry.name == "xl/sharedStrings.xml")
            document = &strings;
        else if (entry.name == "xl/workbook.xml")
            document = &workbook;
        else if (entry.name.starts_with("xl/worksheets/sheet"))
            document = &sheets[i + book.worksheetCount() - entries.size()];
        const auto parsed = document->load_buffer(entry.data.data(), entry.data.size(), parseFlags,
                                                  pugi::encoding_utf8);
        if (!parsed)
            fuzz::fail("a part is not well-formed", entry.name + ": " + parsed.description());
    }

    std::size_t s = 0;
    for (auto sheet : workbook.child("workbook").child("sheets").children("sheet")) {
        check(s < book.worksheetCount(), "more sheets than the workbook holds");
        const std::string& name = book.worksheet(s++).name();
        check(sheet.attribute("name").value() ==
                  expectedReadBack(name, std::string_view::npos).text,
              "a sheet name does not read back", name);
    }
    check(s == book.worksheetCount(), "a sheet is missing from the workbook part");

    std::size_t textCells = 0;
    checkCells(book, sheets, strings, textCells);
    check(textCells == textCellsInModel, "text cells");
    return 0;
}

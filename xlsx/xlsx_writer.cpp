#include "xlsx/xlsx_writer.h"

#include "xlsx/xlsx_text.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <deque>
#include <future>
#include <memory>
#include <optional>

namespace talvinor::xlsx {

namespace {

constexpr std::string_view declaration = R"(<?xml version="1.0" encoding="utf-8" ?>)";
constexpr std::string_view crlf = "\r\n";

constexpr std::string_view mainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view documentRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view packageRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view contentTypesNamespace =
    "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr std::string_view corePropertiesNamespace =
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
constexpr std::string_view officeDocumentType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr std::string_view corePropertiesType =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
constexpr std::string_view worksheetType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr std::string_view stylesType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr std::string_view sharedStringsType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";

// Appends the pieces one after another.
template <typename... Pieces> void put(std::string& out, const Pieces&... pieces) {
    (out.append(pieces), ...);
}

std::string toString(std::int64_t value) {
    std::string out;
    appendInteger(out, value);
    return out;
}

std::string packageStart() {
    return std::string(declaration) + std::string(crlf);
}

// The rectangle the worksheet is written for: cells and records, (0, 0) where there are none.
struct Extent {
    int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
};

Extent extentOf(const Worksheet& sheet) {
    Extent e;
    const auto& rows = sheet.rows();
    if (!rows.empty()) {
        e.firstRow = rows.begin()->first;
        e.lastRow = rows.rbegin()->first;
    }
    bool anyColumn = false;
    const auto take = [&](int column) {
        if (!anyColumn) {
            e.firstColumn = e.lastColumn = column;
            anyColumn = true;
        } else {
            e.firstColumn = std::min(e.firstColumn, column);
            e.lastColumn = std::max(e.lastColumn, column);
        }
    };
    for (const auto& [index, row] : rows)
        if (!row.cells.empty()) {
            take(row.cells.front().column);
            take(row.cells.back().column);
        }
    if (!sheet.columns().empty()) {
        take(sheet.columns().begin()->first);
        take(sheet.columns().rbegin()->first);
    }
    bool anyRow = !rows.empty();
    for (const auto& source : sheet.streamedRows()) {
        e.firstRow = anyRow ? std::min(e.firstRow, source->firstRow()) : source->firstRow();
        e.lastRow = anyRow ? std::max(e.lastRow, source->lastRow()) : source->lastRow();
        anyRow = true;
        take(source->firstColumn());
        take(source->lastColumn());
    }
    return e;
}

// Styles ---------------------------------------------------------------------------------------

void putHex2(std::string& out, unsigned value) {
    constexpr char digits[] = "0123456789abcdef";
    out.push_back(digits[(value >> 4) & 0xF]);
    out.push_back(digits[value & 0xF]);
}

void putFont(std::string& out, const Font& font) {
    out += "<font>";
    if (font.size > 0) {
        out += "<sz val=\"";
        appendGeneral17(out, font.size);
        out += "\" />";
    }
    if (!font.name.empty()) {
        out += "<name val=\"";
        cellText.append(out, font.name);
        out += "\" />";
    }
    if (font.style.has(FontStyle::Bold))
        out += "<b />";
    if (font.style.has(FontStyle::Italic))
        out += "<i />";
    if (font.style.has(FontStyle::Underline))
        out += "<u />";
    if (font.style.has(FontStyle::StrikeOut))
        out += "<strike />";
    if (font.colour != 0) {
        out += "<color rgb=\"FF";
        putHex2(out, font.colour & 0xFF);
        putHex2(out, (font.colour >> 8) & 0xFF);
        putHex2(out, (font.colour >> 16) & 0xFF);
        out += "\" />";
    }
    if (font.position == FontPosition::Superscript)
        out += "<vertAlign val=\"superscript\" />";
    else if (font.position == FontPosition::Subscript)
        out += "<vertAlign val=\"subscript\" />";
    out += "</font>";
}

void putFonts(std::string& out, const std::vector<Font>& fonts) {
    put(out, "<fonts count=\"", toString(std::int64_t(fonts.size())), "\">");
    for (const auto& font : fonts)
        putFont(out, font);
    out += "</fonts>";
}

void putFills(std::string& out) {
    out += "<fills count=\"2\"><fill><patternFill patternType=\"none\" /></fill>"
           "<fill><patternFill patternType=\"gray125\" /></fill></fills>";
}

void putBorders(std::string& out) {
    out += "<borders count=\"1\"><border><left /><right /><top /><bottom /><diagonal />"
           "</border></borders>";
}

std::string_view alignmentAttribute(const CellFormat& format) {
    switch (format.horizontal.value_or(HorizontalAlignment::Default)) {
    case HorizontalAlignment::Left:
        return "horizontal=\"left\" ";
    case HorizontalAlignment::Center:
        return "horizontal=\"center\" ";
    case HorizontalAlignment::Right:
        return "horizontal=\"right\" ";
    case HorizontalAlignment::Default:
        break;
    }
    return {};
}

void putCellFormat(std::string& out, const CellFormat& format) {
    const std::uint32_t font = format.font.value_or(0);
    const std::string_view alignment = alignmentAttribute(format);
    put(out, "<xf numFmtId=\"0\" fontId=\"", toString(font), "\" ");
    if (font > 0)
        out += "applyFont=\"1\" ";
    out += "xfId=\"0\" ";
    if (alignment.empty()) {
        out += " />";
        return;
    }
    put(out, "applyAlignment=\"1\" ><alignment ", alignment, "/></xf>");
}

void putCellFormats(std::string& out, const std::vector<CellFormat>& formats) {
    put(out, "<cellXfs count=\"", toString(std::int64_t(formats.size())), "\">");
    for (const auto& format : formats)
        putCellFormat(out, format);
    out += "</cellXfs>";
}

// Worksheets -----------------------------------------------------------------------------------

// The pieces of one range of streamed rows as its worker wrote them.
struct RangePieces {
    std::string cells;   // the rows of the worksheet part
    std::string strings; // their shared-string entries
    std::vector<std::string> errors;
};

// What every range of a worksheet's streamed rows is written with, made once per sheet.
struct RangeTexts {
    const std::vector<std::string>* columnNames;
    const std::vector<std::string>* formatAttributes; // `" s="N` for every format N
    std::string spans;                                // `" spans="a:b"`
};

// Counts the text cells a range gives.
class TextCounter : public RowSink {
public:
    void startRow(int, const RowRecord*) override {}
    void useFormat(std::uint32_t) override {}
    void number(int, double) override {}
    void text(int, std::string_view text) override { m_count += text.empty() ? 0 : 1; }
    void empty(int) override {}
    std::size_t count() const { return m_count; }

private:
    std::size_t m_count = 0;
};

std::string heightAttributes(const RowRecord& record) {
    std::string out = " ht=\"";
    appendFixed2(out, double(record.height) * pointsPerMillimetre);
    out += "\"";
    if (record.customHeight)
        out += " customHeight=\"1\"";
    return out;
}

// Writes a range of streamed rows into its own pieces, its text cells numbered from the
// count of text cells before the range: the same bytes whichever thread writes it.
class RangeWriter : public RowSink {
public:
    // Writes into the buffers given, emptied first: they keep the room of an earlier range.
    RangeWriter(const RangeTexts& texts, int first, std::size_t firstText, RangePieces buffers)
        : m_texts(texts), m_next(first), m_text(firstText), m_out(std::move(buffers)) {
        m_out.cells.clear();
        m_out.strings.clear();
        m_out.errors.clear();
        useFormat(0);
    }

    void startRow(int row, const RowRecord* record) override {
        closeRow();
        while (m_next < row)
            emptyRow(m_next++);
        setRowNumber(row);
        put(m_out.cells, "<row r=\"", m_rowNumber, m_texts.spans);
        if (record) {
            if (!m_heightRecord || m_heightRecord->height != record->height ||
                m_heightRecord->customHeight != record->customHeight) {
                m_heightRecord = *record;
                m_height = heightAttributes(*record);
            }
            m_out.cells += m_height;
        }
        m_out.cells += ">";
        m_open = true;
        m_next = row + 1;
    }
    void useFormat(std::uint32_t format) override {
        const std::string& attribute = m_texts.formatAttributes->at(format);
        m_attribute = &attribute;
        m_numberStart = attribute + "\" t=\"n\"><v>";
        m_textStart = attribute + "\" t=\"s\"><v>";
    }
    void number(int column, double value) override {
        put(m_out.cells, "<c r=\"", columnNameOf(column), m_rowNumber, m_numberStart);
        appendNumber15(m_out.cells, value);
        m_out.cells += "</v></c>";
    }
    void text(int column, std::string_view text) override {
        if (text.empty())
            return;
        const std::string& name = columnNameOf(column);
        put(m_out.cells, "<c r=\"", name, m_rowNumber, m_textStart);
        appendInteger(m_out.cells, std::int64_t(m_text++));
        m_out.cells += "</v></c>";
        m_out.strings += "<si><t xml:space=\"preserve\">";
        const auto result = cellText.append(m_out.strings, text, maxTextLength);
        m_out.strings += "</t></si>";
        const auto cell = [&] { return name + std::string(m_rowNumber); };
        if (result.truncated)
            m_out.errors.push_back(
                "Text value exceeds the " + toString(std::int64_t(maxTextLength)) +
                " character limit in cell " + cell() + " and has been truncated.");
        if (result.replaced)
            m_out.errors.push_back("Invalid character(s) in cell " + cell() + ".");
    }

    void empty(int column) override {
        put(m_out.cells, "<c r=\"", columnNameOf(column), m_rowNumber, *m_attribute,
            "\"><v></v></c>");
    }

    // Ends the range at row `last`, writing the rows it gave nothing for.
    RangePieces finish(int last) {
        closeRow();
        while (m_next <= last)
            emptyRow(m_next++);
        return std::move(m_out);
    }

private:
    const std::string& columnNameOf(int column) const {
        return m_texts.columnNames->at(std::size_t(column));
    }
    void setRowNumber(int row) {
        const auto end = std::to_chars(m_digits, m_digits + sizeof m_digits, row + 1).ptr;
        m_rowNumber = std::string_view(m_digits, std::size_t(end - m_digits));
    }
    void emptyRow(int row) {
        setRowNumber(row);
        put(m_out.cells, "<row r=\"", m_rowNumber, m_texts.spans, "></row>");
    }
    void closeRow() {
        if (m_open)
            m_out.cells += "</row>";
        m_open = false;
    }

    const RangeTexts& m_texts;
    int m_next;         // the first row not yet written
    std::size_t m_text; // the index of the next text cell
    bool m_open = false;
    char m_digits[16];
    std::string_view m_rowNumber;
    std::optional<RowRecord> m_heightRecord;
    std::string m_height;
    const std::string* m_attribute = nullptr; // `" s="N` of the format in use
    std::string m_numberStart;
    std::string m_textStart;
    RangePieces m_out;
};

// Streamed rows go out in ranges of this many rows, counted from the source's first row: the
// ranges never depend on the number of threads, and neither do the bytes.
constexpr int rowsPerRange = 1024;

struct RowRange {
    int first;
    int last;
};

std::vector<RowRange> rangesOf(const RowSource& source) {
    std::vector<RowRange> ranges;
    for (std::int64_t first = source.firstRow(); first <= source.lastRow(); first += rowsPerRange)
        ranges.push_back(
            {int(first), int(std::min<std::int64_t>(first + rowsPerRange - 1, source.lastRow()))});
    return ranges;
}

// Runs a job on the workers (or at once without them) and hands back its result.
template <typename Job> auto runOn(ooxml::zip::CompressionWorkers* workers, Job job) {
    using Result = decltype(job());
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(job));
    auto result = task->get_future();
    if (workers)
        workers->run([task] { (*task)(); });
    else
        (*task)();
    return result;
}

// Writes the worksheets and the shared strings in the same pass, so that the index of a text
// cell is simply the count of text cells written before it. Both go out in pieces of about
// pieceSize bytes into their sinks, so no part is ever held whole. Streamed rows are written on
// the workers, range by range, and joined in order.
class CellWriter {
public:
    CellWriter(Workbook& book, ooxml::zip::ContentSink& strings,
               ooxml::zip::CompressionWorkers* workers)
        : m_book(book), m_sink(strings), m_workers(workers) {
        m_formatAttributes.reserve(book.cellFormats().size());
        for (std::size_t i = 0; i < book.cellFormats().size(); ++i)
            m_formatAttributes.push_back("\" s=\"" + toString(std::int64_t(i)));
        startSharedStrings();
    }

    void worksheet(Worksheet& sheet, ooxml::zip::ContentSink& out, RowsAfterSaving rows);
    // Ends the shared-strings part; writes nothing when no text cell exists. Call once, last.
    void finishSharedStrings();
    std::size_t textCells() const { return m_textCells; }

private:
    void putColumns(std::string& out, const Worksheet& sheet, const Extent& extent) const;
    void putRows(std::string& out, ooxml::zip::ContentSink& sink, Worksheet& sheet,
                 const Extent& extent, RowsAfterSaving rows);
    void putStreamedRows(std::string& out, ooxml::zip::ContentSink& sink, const Worksheet& sheet,
                         std::size_t source, const RangeTexts& texts);
    void putCell(std::string& out, const Cell& cell, std::string_view column, std::string_view row);
    void putSharedString(const Cell& cell, std::string_view column, std::string_view row);
    void putPageMargins(std::string& out, const Worksheet& sheet) const;
    void startSharedStrings();

    // Hands the text to the sink once it has grown to a piece.
    static void spill(std::string& text, ooxml::zip::ContentSink& sink, std::size_t atLeast) {
        if (text.size() >= atLeast) {
            sink.write(text);
            text.clear();
        }
    }

    static constexpr std::size_t pieceSize = 256 * 1024;

    Workbook& m_book;
    ooxml::zip::ContentSink& m_sink; // the shared-strings part
    ooxml::zip::CompressionWorkers* m_workers;
    std::vector<std::string> m_formatAttributes; // `" s="N` for every format N
    std::string m_strings;                       // shared strings not yet handed to m_sink
    std::size_t m_textCount = 0;                 // text cells of the whole workbook
    std::size_t m_textCells = 0;                 // text cells written so far
    // The text cells of every range of streamed rows, by worksheet and source.
    std::vector<std::vector<std::vector<std::size_t>>> m_streamedTexts;
};

void CellWriter::worksheet(Worksheet& sheet, ooxml::zip::ContentSink& sink,
                           RowsAfterSaving rowsAfter) {
    const Extent extent = extentOf(sheet);
    const bool single =
        extent.firstRow == extent.lastRow && extent.firstColumn == extent.lastColumn;
    const bool selected = m_book.activeWorksheet() == &sheet;

    std::string out;
    out.reserve(pieceSize + 64 * 1024);

    put(out, declaration, "<worksheet xmlns=\"", mainNamespace, "\" xmlns:r=\"",
        documentRelationshipsNamespace, "\">");
    put(out, "<dimension ref=\"", cellName(extent.firstRow, extent.firstColumn));
    if (!single)
        put(out, ":", cellName(extent.lastRow, extent.lastColumn));
    out += "\" />";
    put(out, "<sheetViews><sheetView workbookViewId=\"0\"", selected ? " tabSelected=\"1\"" : "",
        "><selection activeCell=\"A1\" sqref=\"A1\" /></sheetView></sheetViews>");
    out += "<sheetFormatPr baseColWidth=\"10\" defaultColWidth=\"";
    appendFixed2(out, m_book.millimetresToCharacters(sheet.defaultColumnWidth()));
    out += "\" defaultRowHeight=\"";
    appendFixed2(out, double(sheet.defaultRowHeight()) * pointsPerMillimetre);
    out += "\" customHeight=\"true\" />";
    putColumns(out, sheet, extent);
    putRows(out, sink, sheet, extent, rowsAfter);
    putPageMargins(out, sheet);
    out += "<pageSetup paperSize=\"9\" scale=\"100\" orientation=\"portrait\" "
           "firstPageNumber=\"1\" />";
    out += "</worksheet>";
    sink.write(out);
}

void CellWriter::putColumns(std::string& out, const Worksheet& sheet, const Extent& extent) const {
    out += "<cols>";
    const auto& records = sheet.columns();
    auto record = records.begin();
    for (int c = 0; c <= extent.lastColumn; ++c) {
        while (record != records.end() && record->first < c)
            ++record;
        // A record's own width counts only when it is custom.
        const bool custom =
            record != records.end() && record->first == c && record->second.customWidth;
        const std::string number = toString(c + 1);
        put(out, "<col min=\"", number, "\" max=\"", number, "\" width=\"");
        appendFixed2(out, m_book.millimetresToCharacters(custom ? record->second.width
                                                                : sheet.defaultColumnWidth()));
        out += "\" ";
        if (custom)
            out += "customWidth=\"1\" ";
        out += " />";
    }
    out += "</cols>";
}

void CellWriter::putRows(std::string& out, ooxml::zip::ContentSink& sink, Worksheet& sheet,
                         const Extent& extent, RowsAfterSaving rowsAfter) {
    std::vector<std::string> columnNames;
    columnNames.reserve(std::size_t(extent.lastColumn + 1));
    for (int c = 0; c <= extent.lastColumn; ++c)
        columnNames.push_back(columnName(c));
    const std::string spans = "\" spans=\"" + toString(extent.firstColumn + 1) + ":" +
                              toString(extent.lastColumn + 1) + "\"";

    out += "<sheetData>";
    const auto& rows = sheet.rows();
    const auto& sources = sheet.streamedRows();
    auto source = sources.begin();
    auto next = rows.begin();
    char digits[16];
    for (int r = extent.firstRow; r <= extent.lastRow; ++r) {
        if (source != sources.end() && (*source)->firstRow() == r) {
            if (next != rows.end() && next->first <= (*source)->lastRow())
                throw WorkbookError("Worksheet \"" + sheet.name() +
                                    "\" holds rows where its streamed rows lie.");
            putStreamedRows(out, sink, sheet, std::size_t(source - sources.begin()),
                            RangeTexts{&columnNames, &m_formatAttributes, spans});
            r = (*source)->lastRow();
            ++source;
            continue;
        }
        const auto end = std::to_chars(digits, digits + sizeof digits, r + 1).ptr;
        const std::string_view number(digits, std::size_t(end - digits));
        put(out, "<row r=\"", number, spans);
        const WorksheetRow* row = nullptr;
        if (next != rows.end() && next->first == r) {
            row = &next->second;
            ++next;
        }
        if (row && row->record)
            out += heightAttributes(*row->record);
        out += ">";
        if (row)
            for (const auto& cell : row->cells)
                putCell(out, cell, columnNames[std::size_t(cell.column)], number);
        out += "</row>";
        spill(out, sink, pieceSize);
        if (row && rowsAfter == RowsAfterSaving::Released)
            sheet.releaseRowsBefore(r + 1); // `next` lies below, untouched
    }
    out += "</sheetData>";
}

void CellWriter::putStreamedRows(std::string& out, ooxml::zip::ContentSink& sink,
                                 const Worksheet& sheet, std::size_t sourceIndex,
                                 const RangeTexts& texts) {
    const RowSource& source = *sheet.streamedRows().at(sourceIndex);
    const std::vector<RowRange> ranges = rangesOf(source);
    const std::vector<std::size_t>& counts = m_streamedTexts.at(sheet.index()).at(sourceIndex);
    sink.write(out);
    out.clear();
    if (!m_strings.empty()) {
        m_sink.write(m_strings);
        m_strings.clear();
    }
    // A few ranges ahead of the one joined keep the workers busy (writing a range takes a
    // fraction of the time compressing it does); more would only hold memory.
    const std::size_t ahead = m_workers ? std::size_t(m_workers->threads()) / 4 + 2 : 1;
    // One range is waited for at once: written here rather than handed over.
    ooxml::zip::CompressionWorkers* const workers = ranges.size() > 1 ? m_workers : nullptr;
    std::deque<std::future<RangePieces>> inFlight;
    // The ranges under way refer to this frame: a failure waits for them before it leaves.
    struct Waiter {
        std::deque<std::future<RangePieces>>& futures;
        ~Waiter() {
            for (auto& future : futures)
                if (future.valid())
                    future.wait();
        }
    } waiter{inFlight};
    // Buffers of ranges already joined, handed to the next ones.
    std::vector<RangePieces> spare;
    std::size_t submitted = 0;
    std::size_t firstText = m_textCells;
    const auto submit = [&] {
        const RowRange range = ranges[submitted];
        RangePieces buffers;
        if (!spare.empty()) {
            buffers = std::move(spare.back());
            spare.pop_back();
        }
        inFlight.push_back(runOn(
            workers, [&source, &texts, range, firstText, buffers = std::move(buffers)]() mutable {
                RangeWriter writer(texts, range.first, firstText, std::move(buffers));
                source.emit(range.first, range.last, writer);
                return writer.finish(range.last);
            }));
        firstText += counts[submitted];
        ++submitted;
    };
    for (std::size_t joined = 0; joined < ranges.size(); ++joined) {
        while (submitted < ranges.size() && inFlight.size() < ahead)
            submit();
        RangePieces pieces = inFlight.front().get();
        inFlight.pop_front();
        sink.write(pieces.cells);
        if (!pieces.strings.empty())
            m_sink.write(pieces.strings);
        m_textCells += counts[joined];
        for (auto& error : pieces.errors)
            m_book.logError(std::move(error));
        spare.push_back(std::move(pieces));
    }
}

void CellWriter::putCell(std::string& out, const Cell& cell, std::string_view column,
                         std::string_view row) {
    put(out, "<c r=\"", column, row, m_formatAttributes.at(cell.format));
    switch (cell.content) {
    case CellContent::Empty:
        out += "\"><v></v></c>";
        break;
    case CellContent::Number:
        out += "\" t=\"n\"><v>";
        appendNumber15(out, cell.number);
        out += "</v></c>";
        break;
    case CellContent::Text:
        out += "\" t=\"s\"><v>";
        appendInteger(out, std::int64_t(m_textCells));
        out += "</v></c>";
        putSharedString(cell, column, row);
        break;
    }
}

void CellWriter::putSharedString(const Cell& cell, std::string_view column, std::string_view row) {
    m_strings += "<si><t xml:space=\"preserve\">";
    const auto result = cellText.append(m_strings, cell.text, maxTextLength);
    m_strings += "</t></si>";
    spill(m_strings, m_sink, pieceSize);
    ++m_textCells;
    const auto name = [&] { return std::string(column) + std::string(row); };
    if (result.truncated)
        m_book.logError("Text value exceeds the " + toString(std::int64_t(maxTextLength)) +
                        " character limit in cell " + name() + " and has been truncated.");
    if (result.replaced)
        m_book.logError("Invalid character(s) in cell " + name() + ".");
}

void CellWriter::putPageMargins(std::string& out, const Worksheet& sheet) const {
    // Millimetres back to inches at extended precision, then the double that prints.
    const auto inches = [](double millimetres) { return double(millimetres / 25.4L); };
    const PageMargins& m = sheet.pageMargins();
    const std::pair<std::string_view, double> margins[] = {
        {"left", m.left},     {"right", m.right},   {"top", m.top},
        {"bottom", m.bottom}, {"header", m.header}, {"footer", m.footer}};
    out += "<pageMargins";
    for (const auto& [name, millimetres] : margins) {
        put(out, " ", name, "=\"");
        appendGeneral17(out, inches(millimetres));
        out += "\"";
    }
    out += " />";
}

// The count of text cells comes first in the part, so it is taken before the sheets are
// written.
void CellWriter::startSharedStrings() {
    for (std::size_t i = 0; i < m_book.worksheetCount(); ++i)
        for (const auto& [index, row] : m_book.worksheet(i).rows())
            for (const auto& cell : row.cells)
                if (cell.content == CellContent::Text)
                    ++m_textCount;
    // The streamed rows are counted range by range on the workers, all ranges at once; rows
    // that all fit in one range are counted here, sooner than a thread would start.
    std::int64_t streamedRows = 0;
    for (std::size_t i = 0; i < m_book.worksheetCount(); ++i)
        for (const auto& source : m_book.worksheet(i).streamedRows())
            streamedRows += std::max<std::int64_t>(0, source->lastRow() - source->firstRow() + 1);
    ooxml::zip::CompressionWorkers* const workers =
        streamedRows > rowsPerRange ? m_workers : nullptr;
    std::vector<std::vector<std::vector<std::future<std::size_t>>>> counting(
        m_book.worksheetCount());
    for (std::size_t i = 0; i < m_book.worksheetCount(); ++i)
        for (const auto& source : m_book.worksheet(i).streamedRows()) {
            auto& ranges = counting[i].emplace_back();
            for (const RowRange range : rangesOf(*source))
                ranges.push_back(runOn(workers, [source = source.get(), range] {
                    TextCounter counter;
                    source->emit(range.first, range.last, counter);
                    return counter.count();
                }));
        }
    m_streamedTexts.resize(m_book.worksheetCount());
    for (std::size_t i = 0; i < counting.size(); ++i)
        for (auto& ranges : counting[i]) {
            auto& counts = m_streamedTexts[i].emplace_back();
            for (auto& count : ranges) {
                counts.push_back(count.get());
                m_textCount += counts.back();
            }
        }
    if (m_textCount == 0)
        return;
    const std::string count = toString(std::int64_t(m_textCount));
    m_strings.reserve(pieceSize + 64 * 1024);
    put(m_strings, declaration, "<sst xmlns=\"", mainNamespace, "\" count=\"", count,
        "\" uniqueCount=\"", count, "\">");
}

void CellWriter::finishSharedStrings() {
    if (m_textCount == 0)
        return;
    m_strings += "</sst>";
    m_sink.write(m_strings);
    m_strings.clear();
}

} // namespace

std::string contentTypesPart(const Workbook& book) {
    std::string out = packageStart();
    put(out, "<Types xmlns=\"", contentTypesNamespace, "\">", crlf);
    put(out,
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\" />",
        crlf);
    put(out, "<Default Extension=\"xml\" ContentType=\"application/xml\" />", crlf);
    put(out,
        "<Default Extension=\"vml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\" />",
        crlf);
    put(out,
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\" />",
        crlf);
    for (std::size_t n = 1; n <= book.worksheetCount(); ++n)
        put(out, "<Override PartName=\"/xl/worksheets/sheet", toString(std::int64_t(n)),
            ".xml\" "
            "ContentType=\"application/"
            "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\" />",
            crlf);
    put(out,
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\" "
        "/>",
        crlf);
    put(out,
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\" />",
        crlf);
    out += "<Override PartName=\"/docProps/core.xml\" "
           "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\" />";
    out += "</Types>";
    return out;
}

std::string packageRelationshipsPart() {
    std::string out = packageStart();
    put(out, "<Relationships xmlns=\"", packageRelationshipsNamespace, "\">", crlf);
    put(out, "<Relationship Id=\"rId1\" Target=\"xl/workbook.xml\" Type=\"", officeDocumentType,
        "\" />", crlf);
    put(out, "<Relationship Id=\"rId2\" Target=\"docProps/core.xml\" Type=\"", corePropertiesType,
        "\" />", crlf);
    out += "</Relationships>";
    return out;
}

std::string workbookRelationshipsPart(const Workbook& book, bool withSharedStrings) {
    std::string out = packageStart();
    put(out, "<Relationships xmlns=\"", packageRelationshipsNamespace, "\">", crlf);
    const std::int64_t sheets = std::int64_t(book.worksheetCount());
    for (std::int64_t n = 1; n <= sheets; ++n)
        put(out, "  <Relationship Id=\"rId", toString(n), "\" Target=\"worksheets/sheet",
            toString(n), ".xml\" Type=\"", worksheetType, "\" />", crlf);
    put(out, "  <Relationship Id=\"rId", toString(sheets + 1), "\" Target=\"styles.xml\" Type=\"",
        stylesType, "\" />", crlf);
    if (withSharedStrings)
        put(out, "  <Relationship Id=\"rId", toString(sheets + 2),
            "\" Target=\"sharedStrings.xml\" Type=\"", sharedStringsType, "\" />", crlf);
    out += "</Relationships>";
    return out;
}

std::string workbookPart(const Workbook& book) {
    std::string out(declaration);
    put(out, "<workbook xmlns=\"", mainNamespace, "\" xmlns:r=\"", documentRelationshipsNamespace,
        "\">");
    put(out, "<fileVersion appName=\"", applicationName, "\" />");
    out += "<workbookPr defaultThemeVersion=\"124226\" />";
    out += "<bookViews><workbookView xWindow=\"480\" yWindow=\"90\" windowWidth=\"15195\" "
           "windowHeight=\"12525\"";
    if (const Worksheet* active = book.activeWorksheet())
        put(out, " activeTab=\"", toString(std::int64_t(active->index())), "\"");
    out += "/></bookViews>";
    out += "<sheets>";
    for (std::size_t i = 0; i < book.worksheetCount(); ++i) {
        const std::string n = toString(std::int64_t(i + 1));
        out += "<sheet name=\"";
        cellText.append(out, book.worksheet(i).name());
        put(out, "\" sheetId=\"", n, "\" r:id=\"rId", n, "\" />");
    }
    out += "</sheets>";
    out += "<calcPr calcId=\"114210\" />";
    out += "</workbook>";
    return out;
}

std::string stylesPart(const Workbook& book) {
    std::string out(declaration);
    put(out, "<styleSheet xmlns=\"", mainNamespace, "\">");
    putFonts(out, book.fonts());
    putFills(out);
    putBorders(out);
    out += "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
           "borderId=\"0\" /></cellStyleXfs>";
    putCellFormats(out, book.cellFormats());
    out += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\" />"
           "</cellStyles>";
    out += "<dxfs count=\"0\" />";
    out += "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
           "defaultPivotStyle=\"PivotStyleLight16\" />";
    out += "</styleSheet>";
    return out;
}

std::string corePropertiesPart() {
    std::string out(declaration);
    put(out, "<cp:coreProperties xmlns:cp=\"", corePropertiesNamespace,
        "\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">");
    out += "</cp:coreProperties>";
    return out;
}

std::size_t writeCellParts(Workbook& book, const std::vector<ooxml::zip::ContentSink*>& worksheets,
                           ooxml::zip::ContentSink& sharedStrings, RowsAfterSaving rows,
                           ooxml::zip::CompressionWorkers* workers) {
    if (worksheets.size() != book.worksheetCount())
        throw WorkbookError("One sink per worksheet is needed");
    CellWriter writer(book, sharedStrings, workers);
    for (std::size_t i = 0; i < book.worksheetCount(); ++i)
        writer.worksheet(book.worksheet(i), *worksheets[i], rows);
    writer.finishSharedStrings();
    return writer.textCells();
}

CellParts cellParts(Workbook& book) {
    CellParts parts;
    parts.worksheets.resize(book.worksheetCount());
    std::vector<ooxml::zip::TextSink> sheetSinks;
    sheetSinks.reserve(parts.worksheets.size());
    std::vector<ooxml::zip::ContentSink*> sinks;
    for (auto& part : parts.worksheets)
        sinks.push_back(&sheetSinks.emplace_back(part));
    ooxml::zip::TextSink strings(parts.sharedStrings);
    parts.textCells = writeCellParts(book, sinks, strings);
    return parts;
}

// The earliest time a ZIP entry can carry, as a local time: libzip turns the time back into
// the entry's local date and time, so every entry reads 1980-01-01 00:00 in any time zone.
std::time_t earliestEntryTime() {
    std::tm start{};
    start.tm_year = 80;
    start.tm_mon = 0;
    start.tm_mday = 1;
    start.tm_isdst = -1;
    return std::mktime(&start);
}

namespace {

constexpr std::string_view sharedStringsName = "xl/sharedStrings.xml";

std::string worksheetName(std::size_t n) {
    return "xl/worksheets/sheet" + toString(std::int64_t(n)) + ".xml";
}

// The entries before the shared strings, and the one between them and the worksheets.
std::vector<ooxml::zip::Entry> leadingEntries(const Workbook& book, bool withSharedStrings) {
    std::vector<ooxml::zip::Entry> entries;
    entries.push_back({"[Content_Types].xml", contentTypesPart(book)});
    entries.push_back({"_rels/.rels", packageRelationshipsPart()});
    entries.push_back(
        {"xl/_rels/workbook.xml.rels", workbookRelationshipsPart(book, withSharedStrings)});
    entries.push_back({"xl/workbook.xml", workbookPart(book)});
    entries.push_back({"xl/styles.xml", stylesPart(book)});
    return entries;
}

} // namespace

std::vector<ooxml::zip::Entry> packageEntries(Workbook& book) {
    CellParts cells = cellParts(book);
    const bool withSharedStrings = cells.textCells > 0;
    std::vector<ooxml::zip::Entry> entries = leadingEntries(book, withSharedStrings);
    if (withSharedStrings)
        entries.push_back({std::string(sharedStringsName), std::move(cells.sharedStrings)});
    entries.push_back({"docProps/core.xml", corePropertiesPart()});
    for (std::size_t n = 0; n < cells.worksheets.size(); ++n)
        entries.push_back({worksheetName(n + 1), std::move(cells.worksheets[n])});
    return entries;
}

std::string package(Workbook& book, int level, unsigned threads, RowsAfterSaving rows) {
    using ooxml::zip::DeflatedEntry;
    using ooxml::zip::Deflater;
    const std::time_t time = earliestEntryTime();
    const auto whole = [&](ooxml::zip::Entry entry) {
        Deflater deflater(std::move(entry.name), level, time);
        deflater.write(entry.data);
        return deflater.finish();
    };
    try {
        // The cell parts are compressed while they are written, all at once: only their
        // compressed bytes are ever held.
        ooxml::zip::CompressionWorkers workers(threads);
        std::vector<std::unique_ptr<Deflater>> sheets;
        std::vector<ooxml::zip::ContentSink*> sinks;
        for (std::size_t n = 0; n < book.worksheetCount(); ++n) {
            sheets.push_back(
                std::make_unique<Deflater>(worksheetName(n + 1), level, time, &workers));
            sinks.push_back(sheets.back().get());
        }
        Deflater strings{std::string(sharedStringsName), level, time, &workers};
        const bool withSharedStrings = writeCellParts(book, sinks, strings, rows, &workers) > 0;

        std::vector<DeflatedEntry> entries;
        for (auto& entry : leadingEntries(book, withSharedStrings))
            entries.push_back(whole(std::move(entry)));
        if (withSharedStrings)
            entries.push_back(strings.finish());
        entries.push_back(whole({"docProps/core.xml", corePropertiesPart()}));
        for (auto& sheet : sheets)
            entries.push_back(sheet->finish());
        return ooxml::zip::writeDeflatedArchive(std::move(entries));
    } catch (const ooxml::zip::ArchiveError& e) {
        throw WorkbookError(e.what());
    }
}

} // namespace talvinor::xlsx

#include "reports/spreadsheet_report.h"

#include "reports/closing_record_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace talvinor::reports {

using xlsx::FontStyle;
using xlsx::HorizontalAlignment;
using xlsx::Workbook;
using xlsx::WorkbookFormat;
using xlsx::Worksheet;

namespace {

constexpr double rowHeight = 24;         // points
constexpr double cellFontSize = 16;      // points
constexpr double gridColumnWidth = 7.03; // line units
constexpr double labelColumnWidth = 3.4; // line units

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The TABs among the bytes, counted in steps of at most 255 bytes on a byte-wide counter: the
// compiler makes the step a few vector instructions, where a count as wide as the text would
// widen every comparison first (the item grid's rows are short and there are many of them).
std::size_t tabsIn(std::string_view bytes) {
    std::size_t tabs = 0;
    while (!bytes.empty()) {
        const std::size_t n = std::min<std::size_t>(bytes.size(), 255);
        std::uint8_t step = 0;
        for (std::size_t i = 0; i < n; ++i)
            step = std::uint8_t(step + (bytes[i] == '\t'));
        tabs += step;
        bytes.remove_prefix(n);
    }
    return tabs;
}

// A piece that reads as a number becomes a number cell, anything else a text cell.
void writePiece(Worksheet& sheet, int row, int column, std::string_view piece) {
    if (const auto number = readsAsNumber(piece))
        sheet.writeNumber(row, column, *number);
    else
        sheet.writeText(row, column, piece);
}

// The tab-grid placement shared by the item grid (with row heights) and the category blocks.
void placeTabGrid(Worksheet& sheet, std::string_view text, int& row, int& column, bool rowHeights) {
    std::size_t tab;
    while ((tab = text.find('\t')) != std::string_view::npos) {
        if (rowHeights)
            sheet.setRowHeight(row, rowHeight);
        sheet.setColumnWidth(column, gridColumnWidth);
        const auto piece = text.substr(0, tab);
        if (!piece.empty()) {
            writePiece(sheet, row, column, piece);
            sheet.setHorizontalAlignment(row, column, HorizontalAlignment::Right);
            sheet.setFontSize(row, column, cellFontSize);
        }
        text.remove_prefix(tab + 1);
        if (!text.empty() && text.front() == '\n') {
            ++row;
            column = -1;
            text.remove_prefix(1);
        }
        ++column;
    }
}

// A category's text below its heading, one cell per TAB-ended piece from column A, a new row
// at each LF; row is left on the last row written.
void placeCategoryText(Worksheet& sheet, std::string_view text, int& row) {
    int column = 0;
    placeTabGrid(sheet, text, row, column, false);
}

// A tab grid as rows of a sheet, read straight from its text as placeTabGrid lays it out: a
// row per line ("\t\n" ends one), a cell per TAB-ended piece from column A, a piece that reads
// as a number a number cell; every row 24 points high, every cell of one format. The item grid
// of the check sheet, and the category texts of the certification sheet, whose first columns
// are then empty cells of their own formats. Only where each row starts is kept.
class TabGridRows : public xlsx::RowSource {
public:
    // `leading`: the formats of the empty cells that the rows' first columns hold (the
    // certification sheet's labels); none for the item grid.
    TabGridRows(std::string_view text, int firstRow, std::vector<std::uint32_t> leading = {})
        : m_text(text), m_firstRow(firstRow), m_leading(std::move(leading)) {
        std::size_t start = 0;
        std::size_t tabs = 0;
        const auto endRow = [&](std::size_t end) {
            const std::size_t n = tabsIn(m_text.substr(start, end - start));
            if (n == 0)
                return false; // only the last line can lack a TAB; it places nothing
            for (std::size_t c = 0; c < std::min(n, m_leading.size()); ++c)
                m_leadingEmpty = m_leadingEmpty && m_text[start + c] == '\t';
            m_rowStarts.push_back(start);
            tabs = std::max(tabs, n);
            return true;
        };
        for (std::size_t at = m_text.find('\n'); at != std::string_view::npos;
             at = m_text.find('\n', at + 1))
            if (at > 0 && m_text[at - 1] == '\t') {
                endRow(at);
                start = at + 1;
                ++m_lineEnds;
            }
        // Where a row after the last would start: one past the line feed that ends it.
        m_rowStarts.push_back(endRow(m_text.size()) ? m_text.size() + 1 : start);
        m_columns = int(std::min<std::size_t>(tabs, std::size_t(xlsx::maxColumns) + 1));
    }

    // Rows and columns that placeTabGrid would touch; none when the text has no TAB.
    int rows() const { return int(m_rowStarts.size() - 1); }
    int columns() const { return m_columns; }
    // The line ends placeTabGrid moves down by.
    int lineEnds() const { return m_lineEnds; }
    // Whether every row's pieces in the leading columns are empty, as the rows are written.
    bool leadingEmpty() const { return m_leadingEmpty; }
    // Whether some piece is not empty, so that a cell exists.
    bool anyCell() const {
        for (std::size_t at = 0; (at = m_text.find('\t', at)) != std::string_view::npos; ++at)
            if (at > 0 && m_text[at - 1] != '\t' &&
                !(m_text[at - 1] == '\n' && at > 1 && m_text[at - 2] == '\t'))
                return true;
        return false;
    }

    void setFormat(std::uint32_t format) { m_format = format; }
    void setLeadingFormats(std::vector<std::uint32_t> leading) { m_leading = std::move(leading); }

    int firstRow() const override { return m_firstRow; }
    int lastRow() const override { return m_firstRow + rows() - 1; }
    int firstColumn() const override { return 0; }
    int lastColumn() const override { return std::max(m_columns, int(m_leading.size())) - 1; }

    void emit(int first, int last, xlsx::RowSink& sink) const override {
        for (int row = first; row <= last; ++row) {
            const auto index = std::size_t(row - m_firstRow);
            sink.startRow(row, &m_record);
            for (std::size_t c = 0; c < m_leading.size(); ++c) {
                sink.useFormat(m_leading[c]);
                sink.empty(int(c));
            }
            sink.useFormat(m_format);
            // The row's pieces, up to the TAB before the line feed that ends it.
            std::string_view line =
                m_text.substr(m_rowStarts[index], m_rowStarts[index + 1] - 1 - m_rowStarts[index]);
            int column = 0;
            for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos; ++column) {
                const std::string_view piece = line.substr(0, tab);
                if (!piece.empty()) {
                    if (const auto number = readsAsNumber(piece))
                        sink.number(column, *number);
                    else
                        sink.text(column, piece);
                }
                line.remove_prefix(tab + 1);
            }
        }
    }

private:
    std::string_view m_text;
    int m_firstRow;
    std::vector<std::uint32_t> m_leading;
    bool m_leadingEmpty = true;
    int m_columns = 0;
    int m_lineEnds = 0;
    std::vector<std::size_t> m_rowStarts; // every row's first byte, and one past the last row
    std::uint32_t m_format = 0;
    xlsx::RowRecord m_record = xlsx::customRowHeight(rowHeight);
};

// The format of a cell placeTabGrid writes.
std::uint32_t gridFormat(Workbook& book) {
    return book.formatWithFontSize(book.formatWithAlignment(0, HorizontalAlignment::Right),
                                   cellFontSize);
}

// Where the bar stands once each category of recordCategories is placed; 0: it stays.
constexpr int categoryProgress[] = {50, 60, 70, 80, 90, 0};

} // namespace

std::optional<double> readsAsNumber(std::string_view piece) {
    // Most pieces are plain numbers of the grid: their digits are the value, exactly.
    if (!piece.empty() && piece.size() <= 15) {
        std::int64_t whole = 0;
        std::size_t digits = 0;
        while (digits < piece.size() && isDigit(piece[digits]))
            whole = whole * 10 + (piece[digits++] - '0');
        if (digits == piece.size())
            return double(whole);
    }
    std::size_t i = 0;
    while (i < piece.size() && piece[i] == ' ')
        ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) {
        negative = piece[i] == '-';
        ++i;
    }
    const std::size_t digitsStart = i;
    while (i < piece.size() && isDigit(piece[i]))
        ++i;
    if (i == digitsStart)
        return std::nullopt;
    if (i < piece.size() && piece[i] == '.') {
        ++i;
        while (i < piece.size() && isDigit(piece[i]))
            ++i;
    }
    if (i < piece.size() && (piece[i] == 'e' || piece[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < piece.size() && (piece[j] == '+' || piece[j] == '-'))
            ++j;
        const std::size_t exponentDigits = j;
        while (j < piece.size() && isDigit(piece[j]))
            ++j;
        if (j == exponentDigits)
            return std::nullopt;
        i = j;
    }
    if (i != piece.size())
        return std::nullopt;
    // from_chars reads without any locale; it takes no plus sign, so the sign is ours.
    double value = 0;
    const char* first = piece.data() + digitsStart;
    const auto [end, error] = std::from_chars(first, piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size())
        return std::nullopt;
    return negative ? -value : value;
}

void fillReportWorkbook(Workbook& book, const ReportInputs& inputs,
                        const engine::EngineGlobals& globals, int year,
                        const std::function<void(int)>& progress, GridCells grid) {
    book.setDefaultFont("Times New Roman", 10);
    book.addWorksheet("Проверка наличия");
    book.addWorksheet("Заверитель");

    // Check sheet: the preview lines, then the item grid.
    Worksheet* sheet = book.findWorksheet("Проверка наличия");
    const int lines = static_cast<int>(inputs.preview.size());
    for (int i = 0; i < lines; ++i) {
        std::string_view line = inputs.preview[std::size_t(i)];
        sheet->setRowHeight(i, rowHeight);
        int column = 0;
        std::size_t tab;
        while ((tab = line.find('\t')) != std::string_view::npos) {
            sheet->setColumnWidth(column, gridColumnWidth);
            writePiece(*sheet, i, column, line.substr(0, tab));
            sheet->setHorizontalAlignment(i, column, HorizontalAlignment::Right);
            sheet->setFontSize(i, column, cellFontSize);
            line.remove_prefix(tab + 1);
            ++column;
        }
        sheet->setColumnWidth(column, gridColumnWidth);
        sheet->writeText(i, column, line);
        sheet->setFontSize(i, column, cellFontSize);
    }
    const int lastLine = lines - 1;
    sheet->setRowHeight(lastLine + 1, rowHeight);
    progress(25);
    int gridRow = lastLine + 2;
    if (grid == GridCells::Held) {
        int gridColumn = 0;
        placeTabGrid(*sheet, globals.gridtext, gridRow, gridColumn, true);
    } else {
        // The same widths and formats as the held cells would leave, in the same order.
        auto rows = std::make_unique<TabGridRows>(globals.gridtext, gridRow);
        for (int column = 0; column < rows->columns(); ++column)
            sheet->setColumnWidth(column, gridColumnWidth);
        if (rows->anyCell())
            rows->setFormat(gridFormat(book));
        if (rows->rows() > 0)
            sheet->streamRows(std::move(rows));
    }
    progress(35);

    // Certification sheet.
    sheet = book.findWorksheet("Заверитель");
    const std::string date = datePlaceholder(year);
    int row = 0;
    for (const auto& remark : closingRemarks(date)) {
        if (remark.startsGroup && row > 0)
            ++row;
        sheet->writeText(row++, 1, remark.text);
    }

    sheet->writeText(12, 0, totalLine(globals.presentcount));
    sheet->writeText(13, 0, rangeLine(inputs.delo, inputs.list));

    row = 15;
    std::vector<TabGridRows*> streamed; // the category blocks written straight from their text
    for (std::size_t i = 0; i < std::size(recordCategories); ++i) {
        const auto& category = recordCategories[i];
        const std::int32_t count = globals.*category.count;
        if (count > 0) {
            sheet->writeText(row, 0, categoryLine(category, count));
            ++row;
            // Streamed unless a piece stands where the labels' cells are (never so in the
            // engine's texts): those cells would take formats of their own.
            auto rows = grid == GridCells::Streamed
                            ? std::make_unique<TabGridRows>(globals.*category.text, row,
                                                            std::vector<std::uint32_t>(2, 0))
                            : nullptr;
            if (rows && rows->leadingEmpty()) {
                for (int column = 0; column < rows->columns(); ++column)
                    sheet->setColumnWidth(column, gridColumnWidth);
                if (rows->anyCell())
                    rows->setFormat(gridFormat(book));
                row += rows->lineEnds();
                if (rows->rows() > 0) {
                    streamed.push_back(rows.get());
                    sheet->streamRows(std::move(rows));
                }
            } else {
                placeCategoryText(*sheet, globals.*category.text, row);
            }
            row += 2;
        }
        if (categoryProgress[i] > 0)
            progress(categoryProgress[i]);
    }

    ++row;
    sheet->writeText(row, 1, chiefArchivistLine);
    ++row;
    sheet->writeText(row, 1, date);

    auto block = streamed.begin();
    for (int k = 0; k <= row; ++k) {
        // A streamed block's rows give their heights and label cells themselves.
        if (block != streamed.end() && (*block)->firstRow() == k) {
            k = (*block)->lastRow();
            ++block;
            continue;
        }
        sheet->setRowHeight(k, rowHeight);
        sheet->setFontSize(k, 0, cellFontSize);
        sheet->setFontSize(k, 1, cellFontSize);
        sheet->setFontStyle(k, 0, FontStyle::Bold);
    }
    if (!streamed.empty()) {
        const std::uint32_t label = book.formatWithFontSize(0, cellFontSize);
        const std::uint32_t boldLabel = book.formatWithFontStyle(label, FontStyle::Bold);
        for (TabGridRows* rows : streamed)
            rows->setLeadingFormats({boldLabel, label});
    }
    sheet->setColumnWidth(0, labelColumnWidth);
    sheet->setColumnWidth(1, labelColumnWidth);
}

void reporttoexcel(ReportHost& host, const ReportInputs& inputs,
                   const engine::EngineGlobals& globals) {
    ReportRun run(host, inputs);
    {
        Workbook book;
        fillReportWorkbook(
            book, inputs, globals, host.currentYear(),
            [&host](int position) { host.setProgressPosition(position); }, GridCells::Streamed);
        // The workbook goes right after: each row is released once it is written.
        book.writeToFile(run.documentPath(".xlsx"), WorkbookFormat::Xlsx, true, host.files(),
                         xlsx::RowsAfterSaving::Released);
    }
    run.finish(".xlsx");
}

} // namespace talvinor::reports

#include "reports/spreadsheet_report.h"

#include "reports/closing_record_text.h"

#include <charconv>
#include <functional>
#include <iterator>
#include <string>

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

// Where the bar stands once each category of recordCategories is placed; 0: it stays.
constexpr int categoryProgress[] = {50, 60, 70, 80, 90, 0};

} // namespace

std::optional<double> readsAsNumber(std::string_view piece) {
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
                        const std::function<void(int)>& progress) {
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
    int gridColumn = 0;
    placeTabGrid(*sheet, globals.gridtext, gridRow, gridColumn, true);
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
    for (std::size_t i = 0; i < std::size(recordCategories); ++i) {
        const auto& category = recordCategories[i];
        const std::int32_t count = globals.*category.count;
        if (count > 0) {
            sheet->writeText(row, 0, categoryLine(category, count));
            ++row;
            placeCategoryText(*sheet, globals.*category.text, row);
            row += 2;
        }
        if (categoryProgress[i] > 0)
            progress(categoryProgress[i]);
    }

    ++row;
    sheet->writeText(row, 1, chiefArchivistLine);
    ++row;
    sheet->writeText(row, 1, date);

    for (int k = 0; k <= row; ++k) {
        sheet->setRowHeight(k, rowHeight);
        sheet->setFontSize(k, 0, cellFontSize);
        sheet->setFontSize(k, 1, cellFontSize);
        sheet->setFontStyle(k, 0, FontStyle::Bold);
    }
    sheet->setColumnWidth(0, labelColumnWidth);
    sheet->setColumnWidth(1, labelColumnWidth);
}

void reporttoexcel(ReportHost& host, const ReportInputs& inputs,
                   const engine::EngineGlobals& globals) {
    ReportRun run(host, inputs);
    {
        Workbook book;
        fillReportWorkbook(book, inputs, globals, host.currentYear(),
                           [&host](int position) { host.setProgressPosition(position); });
        // The workbook goes right after: each row is released once it is written.
        book.writeToFile(run.documentPath(".xlsx"), WorkbookFormat::Xlsx, true, host.files(),
                         xlsx::RowsAfterSaving::Released);
    }
    run.finish(".xlsx");
}

} // namespace talvinor::reports

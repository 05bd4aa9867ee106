#include "reports/spreadsheet_report.h"

#include "engine/number_words.h"

#include <charconv>
#include <functional>
#include <string>

namespace talvinor::reports {

using xlsx::FontStyle;
using xlsx::HorizontalAlignment;
using xlsx::Workbook;
using xlsx::WorkbookFormat;
using xlsx::Worksheet;

namespace {

constexpr double kRowHeight = 24;         // points
constexpr double kCellFontSize = 16;      // points
constexpr double kGridColumnWidth = 7.03; // line units
constexpr double kLabelColumnWidth = 3.4; // line units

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
            sheet.setRowHeight(row, kRowHeight);
        sheet.setColumnWidth(column, kGridColumnWidth);
        const auto piece = text.substr(0, tab);
        if (!piece.empty()) {
            writePiece(sheet, row, column, piece);
            sheet.setHorizontalAlignment(row, column, HorizontalAlignment::Right);
            sheet.setFontSize(row, column, kCellFontSize);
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

struct SheetCategory {
    std::int32_t count;
    const std::string& text;
    const char* heading;
    int progressAfter; // 0: the bar stays where it is
};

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

void addnewpart(Worksheet& sheet, std::string_view text, int& row, int& column) {
    placeTabGrid(sheet, text, row, column, false);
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
        sheet->setRowHeight(i, kRowHeight);
        int column = 0;
        std::size_t tab;
        while ((tab = line.find('\t')) != std::string_view::npos) {
            sheet->setColumnWidth(column, kGridColumnWidth);
            writePiece(*sheet, i, column, line.substr(0, tab));
            sheet->setHorizontalAlignment(i, column, HorizontalAlignment::Right);
            sheet->setFontSize(i, column, kCellFontSize);
            line.remove_prefix(tab + 1);
            ++column;
        }
        sheet->setColumnWidth(column, kGridColumnWidth);
        sheet->writeText(i, column, line);
        sheet->setFontSize(i, column, kCellFontSize);
    }
    const int lastLine = lines - 1;
    sheet->setRowHeight(lastLine + 1, kRowHeight);
    progress(25);
    int gridRow = lastLine + 2;
    int gridColumn = 0;
    placeTabGrid(*sheet, globals.gridtext, gridRow, gridColumn, true);
    progress(35);

    // Certification sheet.
    sheet = book.findWorksheet("Заверитель");
    const std::string date = datePlaceholder(year);
    const std::string technicalAct =
        "Акт о технических ошибках в учетных документах от " + date + " № __.";
    const std::pair<int, std::string> fixedTexts[] = {
        {0, "Исправлены арифметические ошибки при подсчёте дел в"},
        {1, "предыдущие проверки наличия (__)."},
        {2, "Учтено как пропущенное дело № __."},
        {3, technicalAct},
        {5, "Поставлены на учет дела №№ __."},
        {6, "Акт об обнаружении архивных документов (неучтённых) от " + date + " № __."},
        {8, "Учтены как литерные и как выбывшие дела №№ __."},
        {9, technicalAct},
    };
    for (const auto& [row, text] : fixedTexts)
        sheet->writeText(row, 1, text);

    sheet->writeText(12, 0,
                     "Всего в опись внесена " + std::to_string(globals.presentcount) + " (" +
                         engine::Propis(globals.presentcount) + ") ед.хр.");
    sheet->writeText(13, 0, "с № " + inputs.delo + " по № " + inputs.list + ", в том числе:");

    const SheetCategory categories[] = {
        {globals.litercount, globals.litertext, "литерные: ", 50},
        {globals.passcount, globals.passtext, "пропущенные: ", 60},
        {globals.unocount, globals.unotext, "не принятые: ", 70},
        {globals.outcount, globals.outtext, "выбывшие: ", 80},
        {globals.obncount, globals.obntext, "обнаруженные: ", 90},
        {globals.neobncount, globals.neobntext, "не обнаруженные: ", 0},
    };
    int row = 15;
    for (const auto& category : categories) {
        if (category.count > 0) {
            sheet->writeText(row, 0, category.heading + std::to_string(category.count) + " ед.хр.");
            ++row;
            int column = 0;
            addnewpart(*sheet, category.text, row, column);
            row += 2;
        }
        if (category.progressAfter > 0)
            progress(category.progressAfter);
    }

    ++row;
    sheet->writeText(row, 1, "Главный архивист:");
    ++row;
    sheet->writeText(row, 1, date);

    for (int k = 0; k <= row; ++k) {
        sheet->setRowHeight(k, kRowHeight);
        sheet->setFontSize(k, 0, kCellFontSize);
        sheet->setFontSize(k, 1, kCellFontSize);
        sheet->setFontStyle(k, 0, FontStyle::Bold);
    }
    sheet->setColumnWidth(0, kLabelColumnWidth);
    sheet->setColumnWidth(1, kLabelColumnWidth);
}

void reporttoexcel(ReportHost& host, const ReportInputs& inputs,
                   const engine::EngineGlobals& globals) {
    ReportRun run(host, inputs);
    {
        Workbook book;
        fillReportWorkbook(book, inputs, globals, host.currentYear(),
                           [&host](int position) { host.setProgressPosition(position); });
        book.writeToFile(run.documentPath(".xlsx"), WorkbookFormat::Xlsx, true);
    }
    run.finish(".xlsx");
}

} // namespace talvinor::reports

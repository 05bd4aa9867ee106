#include "fake_report_host.h"
#include "reports/closing_record_text.h"
#include "reports/spreadsheet_report.h"
#include "store/file_writer.h"
#include "support/python_reader.h"
#include "support/temp_dir.h"
#include "xlsx/xlsx_writer.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>

namespace talvinor::reports {
namespace {

using test::CurrentDir;
using test::FakeReportHost;
using test::TempDir;
using namespace xlsx; // the workbook the report fills

// What a cell holds, in one comparable line: "n 12", "t 3а", "e" (empty), plus its format.
std::string describe(const Workbook& book, const Worksheet& sheet, int row, int column) {
    const Cell* cell = sheet.findCell(row, column);
    if (!cell)
        return "none";
    std::ostringstream out;
    switch (cell->content) {
    case CellContent::Empty:
        out << "e";
        break;
    case CellContent::Number:
        out << "n " << cell->number;
        break;
    case CellContent::Text:
        out << "t " << cell->text;
        break;
    }
    const CellFormat& format = book.cellFormats().at(cell->format);
    const Font& font = book.fonts().at(format.font.value_or(0));
    out << " | " << font.name << " " << font.size
        << (font.style.has(FontStyle::Bold) ? " bold" : "")
        << (format.horizontal == HorizontalAlignment::Right ? " right" : "");
    return out.str();
}

struct CellCase {
    int row;
    int column;
    std::string expected;
};

void expectCells(const Workbook& book, const char* sheetName, const std::vector<CellCase>& cases) {
    const Worksheet* sheet = book.findWorksheet(sheetName);
    ASSERT_NE(sheet, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(sheetName) + " row " + std::to_string(c.row) + " column " +
                     std::to_string(c.column));
        EXPECT_EQ(describe(book, *sheet, c.row, c.column), c.expected);
    }
}

std::size_t cellCount(const Worksheet& sheet) {
    std::size_t n = 0;
    for (const auto& [index, row] : sheet.rows())
        n += row.cells.size();
    return n;
}

TEST(ReadsAsNumber, WholePieceMustBeADecimalNumber) {
    const struct {
        const char* piece;
        std::optional<double> value;
    } cases[] = {
        {"12", 12},    {"05", 5},     {"  -3", -3}, {"+7", 7},  {"1.5", 1.5},
        {"2e3", 2000}, {"2E-1", 0.2}, {"7.", 7},    {"", {}},   {"12а", {}},
        {"п4", {}},    {"1,5", {}},   {"3 ", {}},   {"\n", {}}, {"e5", {}},
        {"1e", {}},    {"-", {}},     {".5", {}},   {"$A", {}}, {"1e400", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece);
        EXPECT_EQ(readsAsNumber(c.piece), c.value);
    }
}

TEST(SpreadsheetReport, WorkedExampleCheckSheet) {
    Workbook book;
    std::vector<int> progress;
    fillReportWorkbook(book, test::workedExampleTexts(), test::workedExampleResult().globals, 2026,
                       [&](int p) { progress.push_back(p); });
    EXPECT_EQ(progress, (std::vector<int>{25, 35, 50, 60, 70, 80, 90}));
    ASSERT_EQ(book.worksheetCount(), 2u);
    EXPECT_EQ(book.worksheet(0).name(), "Проверка наличия");
    EXPECT_EQ(book.worksheet(1).name(), "Заверитель");
    EXPECT_EQ(book.activeWorksheet(), &book.worksheet(0));

    const std::string grid = " | Times New Roman 16 right";
    const std::string tail = " | Times New Roman 16";
    expectCells(book, "Проверка наличия",
                {{0, 0, "e" + grid},
                 {0, 3, "e" + grid},
                 {0, 4, "t Фонд 12 опись 3" + tail},
                 {1, 0, "e" + tail},
                 {2, 3, "t Всего в наличии: 20 ед.хр." + tail},
                 {4, 1, "e" + grid},
                 {4, 2, "t Литерные: 3 ед.хр." + tail},
                 {9, 2, "t Не обнаруженные(н): 1 ед.хр." + tail},
                 {10, 0, "none"},
                 // The grid text begins with a line feed: a text cell of one LF in A12.
                 {11, 0, "t \n" + grid},
                 {11, 1, "n 1" + grid},
                 {11, 4, "t нп3а" + grid},
                 {11, 10, "t 7а" + grid},
                 {12, 0, "none"},
                 {12, 3, "t п10" + grid},
                 {13, 8, "n 25" + grid},
                 {13, 9, "none"}});
    const Worksheet& check = book.worksheet(0);
    for (int row = 0; row <= 13; ++row) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(check.rows().count(row));
        ASSERT_TRUE(check.rows().at(row).record.has_value());
        EXPECT_NEAR(check.rows().at(row).record->height, 24 * 25.4 / 72, 1e-4);
    }
    EXPECT_EQ(check.rows().size(), 14u);
    // Every column that received a piece is 7.03 line units wide: (7.03 + 0.3) * 10 pt.
    for (int column = 0; column <= 10; ++column)
        EXPECT_NEAR(check.columns().at(column).width, 73.3 * 25.4 / 72, 1e-3) << column;
}

TEST(SpreadsheetReport, WorkedExampleCertificationSheet) {
    Workbook book;
    fillReportWorkbook(book, test::workedExampleTexts(), test::workedExampleResult().globals, 2026,
                       [](int) {});
    const std::string label = " | Times New Roman 16 bold";
    const std::string plain = " | Times New Roman 16";
    const std::string grid = " | Times New Roman 16 right";
    expectCells(
        book, "Заверитель",
        {{0, 0, "e" + label},
         {0, 1, "t Исправлены арифметические ошибки при подсчёте дел в" + plain},
         {3, 1, "t Акт о технических ошибках в учетных документах от __.__.2026 № __." + plain},
         {6, 1,
          "t Акт об обнаружении архивных документов (неучтённых) от __.__.2026 № __." + plain},
         {4, 1, "e" + plain},
         {12, 0, "t Всего в опись внесена 20 (двадцать) ед.хр." + label},
         {13, 0, "t с № 1 по № 25, в том числе:" + label},
         {15, 0, "t литерные: 3 ед.хр." + label},
         {16, 2, "t 3а" + grid},
         {16, 4, "t 7а" + grid},
         {18, 0, "t пропущенные: 3 ед.хр." + label},
         {19, 2, "n 4" + grid},
         {19, 4, "n 10" + grid},
         {21, 0, "t не принятые: 2 ед.хр." + label},
         {24, 0, "t выбывшие: 2 ед.хр." + label},
         {27, 0, "t не обнаруженные: 1 ед.хр." + label},
         {28, 2, "n 6" + grid},
         {30, 0, "e" + label},
         {31, 1, "t Главный архивист:" + plain},
         {32, 1, "t __.__.2026" + plain},
         {33, 0, "none"}});
    const Worksheet& sheet = book.worksheet(1);
    EXPECT_EQ(sheet.rows().size(), 33u);
    EXPECT_NEAR(sheet.columns().at(0).width, 37.0 * 25.4 / 72, 1e-3);
    EXPECT_NEAR(sheet.columns().at(1).width, 37.0 * 25.4 / 72, 1e-3);
    EXPECT_NEAR(sheet.columns().at(2).width, 73.3 * 25.4 / 72, 1e-3);
}

TEST(SpreadsheetReport, BeforeAnyPreparation) {
    Workbook book;
    ReportInputs in;
    in.delo = "0";
    in.list = "0";
    fillReportWorkbook(book, in, engine::EngineGlobals{}, 2026, [](int) {});
    EXPECT_EQ(cellCount(book.worksheet(0)), 0u);
    const std::string label = " | Times New Roman 16 bold";
    const std::string plain = " | Times New Roman 16";
    expectCells(book, "Заверитель",
                {{12, 0, "t Всего в опись внесена 0 (ноль) ед.хр." + label},
                 {13, 0, "t с № 0 по № 0, в том числе:" + label},
                 {15, 0, "e" + label},
                 {16, 1, "t Главный архивист:" + plain},
                 {17, 1, "t __.__.2026" + plain},
                 {17, 0, "e" + label},
                 {18, 0, "none"}});
    EXPECT_EQ(cellCount(book.worksheet(1)), 36u);
}

TEST(SpreadsheetReport, CategoryOfExactlyTenItemsLeavesAnEmptyRow) {
    engine::EngineGlobals g;
    g.passcount = 10;
    g.passtext = "\t\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t\n\t\t";
    g.outcount = 1;
    g.outtext = "\t\t11\t";
    Workbook book;
    fillReportWorkbook(book, ReportInputs{}, g, 2026, [](int) {});
    const std::string grid = " | Times New Roman 16 right";
    expectCells(book, "Заверитель",
                {{15, 0, "t пропущенные: 10 ед.хр. | Times New Roman 16 bold"},
                 {16, 11, "n 10" + grid},
                 {17, 2, "none"},
                 {19, 0, "t выбывшие: 1 ед.хр. | Times New Roman 16 bold"},
                 {20, 2, "n 11" + grid}});
}

// The item grid written straight from the grid text gives the very bytes of the grid held as
// cells, whatever the number of threads, and the same messages about changed texts.
TEST(SpreadsheetReport, StreamedGridGivesTheBytesOfTheHeldOneOnAnyThreads) {
    const auto prepared = [](engine::PreparationInput in) {
        const auto result = engine::prepare(in);
        return std::pair{result.globals, result.preview};
    };
    const auto ranged = [](int last, std::string literalist, std::string passlist) {
        engine::PreparationInput in;
        in.delo = "1";
        in.list = std::to_string(last);
        in.literalist = std::move(literalist);
        in.passlist = std::move(passlist);
        return in;
    };
    const auto gridOnly = [](std::string grid) {
        engine::EngineGlobals g;
        g.gridtext = std::move(grid);
        return std::pair{g, std::vector<std::string>{}};
    };
    // The category counts and texts, in the order of the certification sheet.
    const auto categories = [](std::vector<std::pair<int, std::string>> blocks) {
        engine::EngineGlobals g;
        g.gridtext = "\n\t1\t";
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            g.*recordCategories[i].count = blocks[i].first;
            g.*recordCategories[i].text = blocks[i].second;
        }
        return std::pair{g, std::vector<std::string>{}};
    };
    const struct {
        const char* what;
        std::pair<engine::EngineGlobals, std::vector<std::string>> run;
    } cases[] = {
        {"worked example", prepared(test::workedExampleInput())},
        {"before any preparation", gridOnly("")},
        {"ten items: the grid ends on an empty row", prepared(ranged(10, "", ""))},
        // Rows past one range of the writer, letter-suffixed items with apostrophes among them.
        {"several ranges of rows", prepared(ranged(25'000,
                                                   "7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 "
                                                   "7 7 7 7 7 7 7 7 7 7 7 7 7 12000-12100",
                                                   "100-20000 7а"))},
        {"exactly 1,024 rows", prepared(ranged(10'230, "", ""))},
        // Every part many compression blocks long, every item a text cell.
        {"parts of many blocks", prepared(ranged(200'000, "", "1-200000"))},
        // Rows of long texts, so long that the writer makes them a few rows at a time, some
        // rows alone, some numbers among them.
        {"long texts", gridOnly([] {
             std::string grid = "\n";
             for (int row = 0; row < 700; ++row) {
                 grid += "\t";
                 for (int c = 0; c < 10; ++c)
                     grid +=
                         (c == 3 ? std::to_string(row)
                                 : std::string(std::size_t(row % 40 == 7 ? 16'000 : 90 + row % 50),
                                               char('a' + c))) +
                         "\t";
                 grid += "\n";
             }
             return grid;
         }())},
        {"odd grid text",
         gridOnly("\n\t\t-3\t1e2\t <&>\t\x01\t\n\n\t\t\t\n\t\t\n\tx\ty\tz\t\t\t\t\t\t\t\t\t\t\t\t"
                  "\n\t\n\tno tab at the end")},
        {"grid of empty pieces only", gridOnly("\t\t\n\t\t\t\n")},
        // More TABs in a row than a byte counts, most of them in a run.
        {"a row of 601 columns", gridOnly("\n" + std::string(600, '\t') + "5\t\n\t1\t\n")},
        // The certification sheet's category blocks, streamed beside held rows.
        {"category blocks of ten and of one item",
         categories({{10, "\t\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t\n\t\t"}, {1, "\t\t11\t"}})},
        {"category blocks of odd text", categories({{3, "\t\t <&>\t\x01\t\n\t\t3а\t\n\tno tab"},
                                                    {0, ""},
                                                    {2, ""},
                                                    {1, "\t\t\t\t\t\t\t\t\t\t\t\t\t\t5\t\n"}})},
        {"a piece where the labels stand", categories({{2, "x\t\t1\t\n\t\t2\t"}, {1, "\t7\t"}})},
        {"text after the last line ends", gridOnly("\n\t1\t\nrest")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReportInputs in;
        in.delo = "1";
        in.list = "25";
        in.preview = c.run.second;
        const auto& globals = c.run.first;
        Workbook held;
        fillReportWorkbook(held, in, globals, 2026, [](int) {});
        const std::string expected = package(held, compressionLevel, 1);
        for (const unsigned threads : {1u, 2u, 8u}) {
            SCOPED_TRACE(threads);
            Workbook streamed;
            fillReportWorkbook(streamed, in, globals, 2026, [](int) {}, GridCells::Streamed);
            EXPECT_TRUE(package(streamed, compressionLevel, threads, RowsAfterSaving::Released) ==
                        expected);
            EXPECT_EQ(streamed.errorLog(), held.errorLog());
        }
        // The parts themselves, for a readable difference when the bytes differ.
        Workbook streamed;
        fillReportWorkbook(streamed, in, globals, 2026, [](int) {}, GridCells::Streamed);
        const auto heldParts = cellParts(held);
        const auto streamedParts = cellParts(streamed);
        EXPECT_EQ(streamedParts.sharedStrings, heldParts.sharedStrings);
        EXPECT_EQ(streamedParts.worksheets, heldParts.worksheets);
        EXPECT_EQ(streamedParts.textCells, heldParts.textCells);
        EXPECT_EQ(held.errorLog().empty(), !std::string_view(c.what).starts_with("odd") &&
                                               !std::string_view(c.what).ends_with("odd text"));
    }
}

class SpreadsheetReportFile : public ::testing::Test {
protected:
    TempDir dir;
    CurrentDir cd{dir.path()};
    FakeReportHost host;
};

#ifndef _WIN32
// The Python readers run on Linux only (tests/windows reads the Windows build's files there).
TEST_F(SpreadsheetReportFile, WrittenReportReadsBackWithOpenpyxl) {
    std::filesystem::create_directory("data");
    reporttoexcel(host, test::workedExampleTexts(), test::workedExampleResult().globals);
    const auto xlsx = std::filesystem::current_path() / u8"_12_3_заверитель.xlsx";
    ASSERT_TRUE(std::filesystem::exists(xlsx));
    EXPECT_TRUE(std::filesystem::exists(u8"data/_12_3_заверитель.data"));
    EXPECT_EQ(host.positions, (std::vector<int>{5, 25, 35, 50, 60, 70, 80, 90, 100}));
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0],
              "Формирование отчета завершено.\r\n\r\nОтчет находится в файле:\r\n" + xlsx.string());
    ASSERT_EQ(host.documents.opened.size(), 1u);

    const auto read = test::readXlsx("cells", xlsx);
    ASSERT_EQ(read.exitCode, 0) << read.describe();
    const std::string& dump = read.output;
    for (const char* line : {
             "sheets: Проверка наличия, Заверитель; active: Проверка наличия",
             "Проверка наличия!E1 'Фонд 12 опись 3' str size=16.0 bold=False align=None",
             "Проверка наличия!A12 '\\n' str size=16.0 bold=False align=right",
             "Проверка наличия!B12 1 int size=16.0 bold=False align=right",
             "Проверка наличия!E12 'нп3а' str size=16.0 bold=False align=right",
             "Заверитель!A13 'Всего в опись внесена 20 (двадцать) ед.хр.' str size=16.0 bold=True",
             "Заверитель!C20 4 int size=16.0 bold=False align=right",
             "Заверитель!B33 '__.__.2026' str size=16.0 bold=False align=None",
             "Заверитель rows=33 heights=[24.0]",
         }) {
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n--- dump:\n" << dump;
    }
}
#endif

TEST_F(SpreadsheetReportFile, UnwritableTargetEndsBeforeTheNotice) {
    std::filesystem::create_directory("data");
    std::filesystem::create_directory(u8"_12_3_заверитель.xlsx");
    EXPECT_THROW(
        reporttoexcel(host, test::workedExampleTexts(), test::workedExampleResult().globals),
        store::WriteError);
    EXPECT_TRUE(host.notices.empty());
    EXPECT_TRUE(host.documents.opened.empty());
    EXPECT_TRUE(std::filesystem::exists(u8"data/_12_3_заверитель.data")) << "the snapshot stays";
}

TEST_F(SpreadsheetReportFile, SecondReportReplacesTheFirst) {
    reporttoexcel(host, test::workedExampleTexts(), engine::EngineGlobals{});
    const auto first = test::readFile(u8"_12_3_заверитель.xlsx");
    reporttoexcel(host, test::workedExampleTexts(), test::workedExampleResult().globals);
    EXPECT_NE(test::readFile(u8"_12_3_заверитель.xlsx"), first);
}

} // namespace
} // namespace talvinor::reports

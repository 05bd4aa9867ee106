#include "xlsx/workbook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace talvinor::xlsx {
namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;

Font font(std::string name, double size, FontStyles style = {}, std::uint32_t colour = 0) {
    Font f;
    f.name = std::move(name);
    f.size = size;
    f.style = style;
    f.colour = colour;
    return f;
}

CellFormat format(std::optional<std::uint32_t> fontIndex,
                  std::optional<HorizontalAlignment> alignment) {
    CellFormat f;
    f.font = fontIndex;
    f.horizontal = alignment;
    return f;
}

TEST(WorkbookFonts, NewWorkbookHasFourArialFonts) {
    Workbook book;
    const std::vector<Font> expected = {
        font("Arial", 10),
        font("Arial", 10, FontStyle::Underline, 0xFF0000),
        font("Arial", 10, FontStyle::Bold),
        font("Arial", 10, FontStyle::Italic),
    };
    EXPECT_EQ(book.fonts(), expected);
    ASSERT_EQ(book.cellFormats().size(), 1u);
    EXPECT_EQ(book.cellFormats()[0], CellFormat{});
}

TEST(WorkbookFonts, DefaultFontRenamesTheBuiltInsOnly) {
    Workbook book;
    auto& sheet = book.addWorksheet("S");
    sheet.setFontSize(0, 0, 16); // appends Arial 16
    book.setDefaultFont("Times New Roman", 12);
    const std::vector<Font> expected = {
        font("Times New Roman", 12),
        font("Times New Roman", 12, FontStyle::Underline, 0xFF0000),
        font("Times New Roman", 12, FontStyle::Bold),
        font("Times New Roman", 12, FontStyle::Italic),
        font("Arial", 16),
    };
    EXPECT_EQ(book.fonts(), expected);
}

// The order in which the spreadsheet report changes its cells: a grid cell (alignment, then
// size), a tail cell (size), a label (size, then bold).
TEST(WorkbookFormats, FollowTheOrderOfFirstUse) {
    Workbook book;
    book.setDefaultFont("Times New Roman", 10);
    auto& check = book.addWorksheet("Проверка наличия");
    auto& cert = book.addWorksheet("Заверитель");
    check.writeText(0, 0, "");
    check.setHorizontalAlignment(0, 0, HorizontalAlignment::Right);
    check.setFontSize(0, 0, 16);
    check.writeText(0, 4, "Фонд");
    check.setFontSize(0, 4, 16);
    cert.setFontSize(0, 0, 16);
    cert.setFontStyle(0, 0, FontStyle::Bold);
    cert.setFontSize(0, 1, 16);
    check.writeNumber(1, 0, 7);
    check.setHorizontalAlignment(1, 0, HorizontalAlignment::Right);
    check.setFontSize(1, 0, 16);

    EXPECT_EQ(book.fonts().size(), 6u);
    EXPECT_EQ(book.fonts()[4], font("Times New Roman", 16));
    EXPECT_EQ(book.fonts()[5], font("Times New Roman", 16, FontStyle::Bold));
    const std::vector<CellFormat> expected = {
        format(std::nullopt, std::nullopt),
        format(std::nullopt, HorizontalAlignment::Right),
        format(4, HorizontalAlignment::Right),
        format(4, std::nullopt),
        format(5, std::nullopt),
    };
    EXPECT_EQ(book.cellFormats(), expected);
    EXPECT_EQ(check.findCell(0, 0)->format, 2u);
    EXPECT_EQ(check.findCell(1, 0)->format, 2u);
    EXPECT_EQ(check.findCell(0, 4)->format, 3u);
    EXPECT_EQ(cert.findCell(0, 0)->format, 4u);
    EXPECT_EQ(cert.findCell(0, 1)->format, 3u);
}

TEST(WorkbookFormats, FontChangesKeepTheOtherProperties) {
    Workbook book;
    auto& sheet = book.addWorksheet("S");
    sheet.setFontStyle(0, 0, FontStyle::Italic | FontStyle::Underline);
    sheet.setFontSize(0, 0, 14);
    sheet.setHorizontalAlignment(0, 0, HorizontalAlignment::Center);
    sheet.setFontStyle(0, 0, FontStyle::Bold);
    const Cell* cell = sheet.findCell(0, 0);
    ASSERT_NE(cell, nullptr);
    const CellFormat& f = book.cellFormats().at(cell->format);
    ASSERT_TRUE(f.font);
    EXPECT_EQ(book.fonts().at(*f.font), font("Arial", 14, FontStyle::Bold));
    EXPECT_EQ(f.horizontal, HorizontalAlignment::Center);
}

TEST(WorkbookFormats, EqualFontIsFoundNotAppended) {
    Workbook book;
    auto& sheet = book.addWorksheet("S");
    sheet.setFontStyle(0, 0, FontStyle::Bold); // Arial 10 bold is built-in font 2
    EXPECT_EQ(book.fonts().size(), 4u);
    EXPECT_EQ(book.cellFormats().at(sheet.findCell(0, 0)->format).font, 2u);
}

TEST(WorkbookFormats, MemoOfChangesFollowsANewDefaultFont) {
    Workbook book;
    auto& sheet = book.addWorksheet("S");
    sheet.setFontSize(0, 0, 16); // Arial 16 appended as font 4
    book.setDefaultFont("Arial", 16);
    sheet.setFontSize(1, 0, 16); // now font 0 is Arial 16 and comes first
    EXPECT_EQ(book.cellFormats().at(sheet.findCell(1, 0)->format).font, 0u);
}

TEST(WorkbookCells, ContentsAndFormats) {
    Workbook book;
    auto& sheet = book.addWorksheet("S");
    sheet.writeNumber(2, 3, 1.5);
    sheet.writeText(2, 1, "п5");
    sheet.setFontSize(2, 2, 16); // creates an empty cell
    sheet.setHorizontalAlignment(5, 0, HorizontalAlignment::Right);
    sheet.writeText(5, 0, ""); // stays empty, keeps its format

    const auto& cells = sheet.rows().at(2).cells;
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].column, 1);
    EXPECT_EQ(cells[0].content, CellContent::Text);
    EXPECT_EQ(cells[0].text, "п5");
    EXPECT_EQ(cells[1].column, 2);
    EXPECT_EQ(cells[1].content, CellContent::Empty);
    EXPECT_EQ(cells[2].column, 3);
    EXPECT_EQ(cells[2].content, CellContent::Number);
    EXPECT_EQ(cells[2].number, 1.5);
    const Cell* empty = sheet.findCell(5, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->content, CellContent::Empty);
    EXPECT_EQ(book.cellFormats().at(empty->format).horizontal, HorizontalAlignment::Right);
    EXPECT_EQ(sheet.findCell(4, 0), nullptr);

    sheet.writeText(2, 3, "x"); // a number overwritten by a text
    EXPECT_EQ(sheet.findCell(2, 3)->content, CellContent::Text);
}

// A cell text in place (up to 15 bytes) or on the heap, written over by texts of every other
// length, by a copy and by a move, and by a part of itself.
TEST(WorkbookCells, TextsInPlaceAndOnTheHeap) {
    const std::string lengths[] = {"",
                                   "п5",
                                   "нп1234567а'",   // 14 bytes
                                   "нп12345678а'",  // 15: the longest in place
                                   "нп123456789а'", // 16: the shortest on the heap
                                   std::string(40, 'x') + "'",
                                   std::string(1000, 'y')};
    for (const auto& first : lengths)
        for (const auto& second : lengths) {
            SCOPED_TRACE(std::to_string(first.size()) + " then " + std::to_string(second.size()));
            CellText text;
            text.assign(first);
            EXPECT_EQ(text, first);
            text.assign(second);
            EXPECT_EQ(text, second);
            EXPECT_EQ(text.size(), second.size());

            CellText copy(text);
            CellText moved(std::move(copy));
            EXPECT_EQ(moved, second);
            EXPECT_EQ(copy, ""); // a moved-from text is empty
            CellText assigned;
            assigned.assign(first);
            assigned = moved;
            EXPECT_EQ(assigned, second);
            assigned = std::move(moved);
            EXPECT_EQ(assigned, second);

            // The tail of its own text, whichever form the text and the tail take.
            assigned.assign(first);
            assigned.assign(assigned.view().substr(first.size() / 2));
            EXPECT_EQ(assigned, std::string_view(first).substr(first.size() / 2));
        }
}

// Cells live in rows of a sheet that holds millions of them: 24 bytes each, a row of ten given
// two more cells in front (the report's finishing pass) keeps its cells in order.
TEST(WorkbookCells, RowGivenCellsInFrontKeepsThemInOrder) {
    Workbook book;
    auto& sheet = book.addWorksheet("S");
    for (int row = 0; row < 3; ++row)
        for (int column = 2; column < 12; ++column)
            sheet.writeText(row, column, "п" + std::to_string(row * 100 + column));
    for (int row = 0; row < 3; ++row) {
        sheet.setFontSize(row, 0, 16);
        sheet.writeText(row, 1, "нп" + std::string(20, char('a' + row)));
    }
    for (int row = 0; row < 3; ++row) {
        const auto& cells = sheet.rows().at(row).cells;
        ASSERT_EQ(cells.size(), 12u);
        EXPECT_EQ(cells[0].content, CellContent::Empty);
        EXPECT_EQ(cells[1].text, "нп" + std::string(20, char('a' + row)));
        for (int column = 2; column < 12; ++column) {
            EXPECT_EQ(cells[std::size_t(column)].column, column);
            EXPECT_EQ(cells[std::size_t(column)].text, "п" + std::to_string(row * 100 + column));
        }
    }
}

// A cell holds its number and its text in one place: writing one over the other, copying and
// moving cells of every kind keep what was written last.
TEST(WorkbookCells, NumberAndTextShareTheirPlace) {
    const std::string longText = "нп" + std::string(30, '7') + "а'";
    Cell cell;
    cell.setText(longText);
    cell.setNumber(12.5);
    EXPECT_EQ(cell.content, CellContent::Number);
    EXPECT_EQ(cell.number, 12.5);
    cell.setText("п5");
    EXPECT_EQ(cell.content, CellContent::Text);
    EXPECT_EQ(cell.text, "п5");
    cell.setText("");
    EXPECT_EQ(cell.content, CellContent::Empty);
    cell.setNumber(-3);
    cell.setText(longText);
    EXPECT_EQ(cell.text, longText);

    std::vector<Cell> cells(4);
    cells[0].setNumber(7);
    cells[1].setText(longText);
    cells[2].setText("в9");
    cells[3].setNumber(1);
    cells[3].setText("");         // empty again
    for (int i = 0; i < 100; ++i) // moved on every growth
        cells.push_back(cells[std::size_t(i % 4)]);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        switch (i % 4) {
        case 0:
            EXPECT_EQ(cells[i].number, 7);
            break;
        case 1:
            EXPECT_EQ(cells[i].text, longText);
            break;
        case 2:
            EXPECT_EQ(cells[i].text, "в9");
            break;
        default:
            EXPECT_EQ(cells[i].content, CellContent::Empty);
            EXPECT_EQ(cells[i].text, "");
        }
    }
    cells[1] = cells[0];
    EXPECT_EQ(cells[1].content, CellContent::Number);
    cells[0] = cells[5];
    EXPECT_EQ(cells[0].text, longText);
}

TEST(WorkbookCells, OutsideTheSheetIsRefused) {
    Workbook book;
    auto& sheet = book.addWorksheet("S");
    EXPECT_THROW(sheet.writeNumber(-1, 0, 1), WorkbookError);
    EXPECT_THROW(sheet.writeText(0, -1, "x"), WorkbookError);
    EXPECT_THROW(sheet.setFontSize(maxRows, 0, 16), WorkbookError);
    EXPECT_THROW(sheet.setColumnWidth(maxColumns, 3), WorkbookError);
    EXPECT_THROW(sheet.setRowHeight(-1, 24), WorkbookError);
    sheet.writeNumber(maxRows - 1, maxColumns - 1, 1);
    EXPECT_TRUE(sheet.rows().empty() == false);
}

TEST(WorkbookUnits, HeightsAndWidthsInMillimetresSinglePrecision) {
    Workbook book;
    book.setDefaultFont("Times New Roman", 10);
    auto& sheet = book.addWorksheet("S");
    sheet.setRowHeight(0, 24);
    sheet.setColumnWidth(0, 7.03);
    sheet.setColumnWidth(1, 3.4);
    EXPECT_EQ(sheet.rows().at(0).record->height, float(24 * 25.4 / 72));
    EXPECT_TRUE(sheet.rows().at(0).record->customHeight);
    EXPECT_EQ(sheet.columns().at(0).width, float(73.3 * 25.4 / 72));
    EXPECT_EQ(sheet.columns().at(1).width, float(37.0 * 25.4 / 72));
    EXPECT_NEAR(book.millimetresToCharacters(sheet.columns().at(0).width), 13.365, 1e-3);
    EXPECT_NEAR(book.millimetresToCharacters(sheet.defaultColumnWidth()), 13.128, 1e-3);
}

TEST(WorkbookSheets, FirstAddedIsActiveAndFoundByName) {
    Workbook book;
    EXPECT_EQ(book.activeWorksheet(), nullptr);
    auto& check = book.addWorksheet("Проверка наличия");
    auto& cert = book.addWorksheet("Заверитель");
    EXPECT_EQ(book.activeWorksheet(), &check);
    EXPECT_EQ(book.findWorksheet("Заверитель"), &cert);
    EXPECT_EQ(book.findWorksheet("заверитель"), &cert);
    EXPECT_EQ(book.findWorksheet("Заверите"), nullptr);
    EXPECT_EQ(cert.index(), 1u);
    book.setActiveWorksheet(cert);
    EXPECT_EQ(book.activeWorksheet(), &cert);
}

TEST(WorkbookSheets, RejectedNamesSayWhy) {
    struct Case {
        std::string name;
        std::string message;
    } cases[] = {
        {"Заверитель", "Duplicate worksheet \"Заверитель\"."},
        {"ЗАВЕРИТЕЛЬ", "Duplicate worksheet \"ЗАВЕРИТЕЛЬ\"."},
        {"Sheet", "Duplicate worksheet \"Sheet\"."},
        {"", "\"\" is not a valid worksheet name."},
        {"a/b", "\"a/b\" is not a valid worksheet name."},
        {"a[1]", "\"a[1]\" is not a valid worksheet name."},
        {"x:y", "\"x:y\" is not a valid worksheet name."},
        {"what?", "\"what?\" is not a valid worksheet name."},
        {"'quoted'", "\"'quoted'\" is not a valid worksheet name."},
        {"tab\there", "\"tab\there\" is not a valid worksheet name."},
        {std::string(32, 'x'), "\"" + std::string(32, 'x') + "\" is not a valid worksheet name."},
        {"bad\xFFutf8", "\"bad\xFFutf8\" is not a valid worksheet name."},
    };
    Workbook book;
    book.addWorksheet("Заверитель");
    book.addWorksheet("sheet");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT([&] { book.addWorksheet(c.name); },
                    ThrowsMessage<WorkbookError>(testing::StrEq(c.message)));
    }
    EXPECT_EQ(book.worksheetCount(), 2u);
    // 31 Cyrillic characters are 62 bytes and still a valid name; apostrophes inside are fine.
    std::string longest;
    for (int i = 0; i < 31; ++i)
        longest += "ж";
    EXPECT_NO_THROW(book.addWorksheet(longest));
    EXPECT_NO_THROW(book.addWorksheet("Bob's & <co>"));
}

} // namespace
} // namespace talvinor::xlsx

// Whole parts of the package against literal documents, reporting the first differing byte.
#include "support/text_difference.h"
#include "xlsx/workbook.h"
#include "xlsx/xlsx_text.h"
#include "xlsx/xlsx_writer.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace talvinor::xlsx {
namespace {

const std::string declaration = R"(<?xml version="1.0" encoding="utf-8" ?>)";

const std::string worksheetStart =
    declaration +
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)";

const std::string selectedView =
    R"(<sheetViews><sheetView workbookViewId="0" tabSelected="1"><selection activeCell="A1" sqref="A1" /></sheetView></sheetViews>)";
const std::string plainView =
    R"(<sheetViews><sheetView workbookViewId="0"><selection activeCell="A1" sqref="A1" /></sheetView></sheetViews>)";
const std::string sheetFormat =
    R"(<sheetFormatPr baseColWidth="10" defaultColWidth="13.13" defaultRowHeight="15.00" customHeight="true" />)";

const std::string worksheetEnd =
    R"(<pageMargins left="0.69999999999999996" right="0.69999999999999996" top="0.78740157499999996" bottom="0.78740157499999996" header="0.29999999999999999" footer="0.29999999999999999" />)"
    R"(<pageSetup paperSize="9" scale="100" orientation="portrait" firstPageNumber="1" />)"
    "</worksheet>";

// The calls the spreadsheet report makes, in its order, on a few cells: a grid cell, a tail
// cell and a label.
void prepareReport(Workbook& book) {
    book.setDefaultFont("Times New Roman", 10);
    auto& check = book.addWorksheet("Проверка наличия");
    auto& cert = book.addWorksheet("Заверитель");
    check.setRowHeight(0, 24);
    check.setColumnWidth(0, 7.03);
    check.writeText(0, 0, "");
    check.setHorizontalAlignment(0, 0, HorizontalAlignment::Right);
    check.setFontSize(0, 0, 16);
    check.setColumnWidth(1, 7.03);
    check.writeText(0, 1, "Фонд 12");
    check.setFontSize(0, 1, 16);
    cert.writeText(0, 1, "Главный архивист:");
    cert.setRowHeight(0, 24);
    cert.setFontSize(0, 0, 16);
    cert.setFontSize(0, 1, 16);
    cert.setFontStyle(0, 0, FontStyle::Bold);
    cert.setColumnWidth(0, 3.4);
    cert.setColumnWidth(1, 3.4);
}

TEST(XlsxParts, StylesOfAPreparedReport) {
    Workbook book;
    prepareReport(book);
    EXPECT_PART_EQ(
        declaration +
            R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
            R"(<fonts count="6">)"
            R"(<font><sz val="10" /><name val="Times New Roman" /></font>)"
            R"(<font><sz val="10" /><name val="Times New Roman" /><u /><color rgb="FF0000ff" /></font>)"
            R"(<font><sz val="10" /><name val="Times New Roman" /><b /></font>)"
            R"(<font><sz val="10" /><name val="Times New Roman" /><i /></font>)"
            R"(<font><sz val="16" /><name val="Times New Roman" /></font>)"
            R"(<font><sz val="16" /><name val="Times New Roman" /><b /></font>)"
            R"(</fonts>)"
            R"(<fills count="2"><fill><patternFill patternType="none" /></fill><fill><patternFill patternType="gray125" /></fill></fills>)"
            R"(<borders count="1"><border><left /><right /><top /><bottom /><diagonal /></border></borders>)"
            R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" /></cellStyleXfs>)"
            R"(<cellXfs count="5">)"
            R"(<xf numFmtId="0" fontId="0" xfId="0"  />)"
            R"(<xf numFmtId="0" fontId="0" xfId="0" applyAlignment="1" ><alignment horizontal="right" /></xf>)"
            R"(<xf numFmtId="0" fontId="4" applyFont="1" xfId="0" applyAlignment="1" ><alignment horizontal="right" /></xf>)"
            R"(<xf numFmtId="0" fontId="4" applyFont="1" xfId="0"  />)"
            R"(<xf numFmtId="0" fontId="5" applyFont="1" xfId="0"  />)"
            R"(</cellXfs>)"
            R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0" /></cellStyles>)"
            R"(<dxfs count="0" />)"
            R"(<tableStyles count="0" defaultTableStyle="TableStyleMedium9" defaultPivotStyle="PivotStyleLight16" />)"
            R"(</styleSheet>)",
        stylesPart(book));
}

TEST(XlsxParts, FontElementsOfEveryProperty) {
    Workbook book;
    auto& sheet = book.addWorksheet("S");
    sheet.setFontStyle(
        0, 0, FontStyle::Bold | FontStyle::Italic | FontStyle::Underline | FontStyle::StrikeOut);
    sheet.setFontSize(1, 0, 10.5);
    sheet.setHorizontalAlignment(2, 0, HorizontalAlignment::Left);
    sheet.setHorizontalAlignment(3, 0, HorizontalAlignment::Center);
    const std::string styles = stylesPart(book);
    EXPECT_NE(
        styles.find(R"(<font><sz val="10" /><name val="Arial" /><b /><i /><u /><strike /></font>)"),
        std::string::npos)
        << styles;
    EXPECT_NE(styles.find(R"(<font><sz val="10.5" /><name val="Arial" /></font>)"),
              std::string::npos);
    EXPECT_NE(styles.find(R"(applyAlignment="1" ><alignment horizontal="left" /></xf>)"),
              std::string::npos);
    EXPECT_NE(styles.find(R"(applyAlignment="1" ><alignment horizontal="center" /></xf>)"),
              std::string::npos);
}

// A cell format names its font and applies it unless it is the default one: the built-in bold
// and italic fonts as much as one added for a size.
TEST(XlsxParts, CellFormatsApplyEveryFontButTheDefault) {
    struct Case {
        const char* name;
        std::function<void(Worksheet&)> format;
        std::string xf;
    } cases[] = {
        {"DefaultFont",
         [](Worksheet& s) { s.setHorizontalAlignment(0, 0, HorizontalAlignment::Right); },
         R"(<xf numFmtId="0" fontId="0" xfId="0" applyAlignment="1" ><alignment horizontal="right" /></xf>)"},
        {"BuiltInBold", [](Worksheet& s) { s.setFontStyle(0, 0, FontStyle::Bold); },
         R"(<xf numFmtId="0" fontId="2" applyFont="1" xfId="0"  />)"},
        {"BuiltInItalic", [](Worksheet& s) { s.setFontStyle(0, 0, FontStyle::Italic); },
         R"(<xf numFmtId="0" fontId="3" applyFont="1" xfId="0"  />)"},
        {"AddedFont", [](Worksheet& s) { s.setFontSize(0, 0, 16); },
         R"(<xf numFmtId="0" fontId="4" applyFont="1" xfId="0"  />)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workbook book;
        c.format(book.addWorksheet("S"));
        const std::string styles = stylesPart(book);
        const auto begin = styles.find("<cellXfs");
        const auto end = styles.find("</cellXfs>");
        ASSERT_NE(end, std::string::npos) << styles;
        EXPECT_EQ(styles.substr(begin, end - begin),
                  R"(<cellXfs count="2"><xf numFmtId="0" fontId="0" xfId="0"  />)" + c.xf);
    }
}

TEST(XlsxParts, PackageFilesOfTheTwoSheetReport) {
    Workbook book;
    prepareReport(book);
    EXPECT_PART_EQ(
        declaration + "\r\n" +
            R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
            "\r\n"
            R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml" />)"
            "\r\n"
            R"(<Default Extension="xml" ContentType="application/xml" />)"
            "\r\n"
            R"(<Default Extension="vml" ContentType="application/vnd.openxmlformats-officedocument.vmlDrawing" />)"
            "\r\n"
            R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml" />)"
            "\r\n"
            R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml" />)"
            "\r\n"
            R"(<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml" />)"
            "\r\n"
            R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml" />)"
            "\r\n"
            R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml" />)"
            "\r\n"
            R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml" />)"
            "</Types>",
        contentTypesPart(book));
    EXPECT_PART_EQ(
        declaration + "\r\n" +
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            "\r\n"
            R"(<Relationship Id="rId1" Target="xl/workbook.xml" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" />)"
            "\r\n"
            R"(<Relationship Id="rId2" Target="docProps/core.xml" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" />)"
            "\r\n"
            "</Relationships>",
        packageRelationshipsPart());
    const std::string relationshipsStart =
        declaration + "\r\n" +
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        "\r\n"
        R"(  <Relationship Id="rId1" Target="worksheets/sheet1.xml" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" />)"
        "\r\n"
        R"(  <Relationship Id="rId2" Target="worksheets/sheet2.xml" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" />)"
        "\r\n"
        R"(  <Relationship Id="rId3" Target="styles.xml" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" />)"
        "\r\n";
    EXPECT_PART_EQ(
        relationshipsStart +
            R"(  <Relationship Id="rId4" Target="sharedStrings.xml" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" />)"
            "\r\n"
            "</Relationships>",
        workbookRelationshipsPart(book, true));
    EXPECT_PART_EQ(relationshipsStart + "</Relationships>", workbookRelationshipsPart(book, false));
    EXPECT_PART_EQ(
        declaration +
            R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:dcmitype="http://purl.org/dc/dcmitype/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"></cp:coreProperties>)",
        corePropertiesPart());
}

TEST(XlsxParts, WorkbookNamesTheSheetsAndTheActiveTab) {
    Workbook book;
    prepareReport(book);
    const std::string start =
        declaration +
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<fileVersion appName="talvinor" /><workbookPr defaultThemeVersion="124226" />)"
        R"(<bookViews><workbookView xWindow="480" yWindow="90" windowWidth="15195" windowHeight="12525")";
    const std::string sheets =
        R"(<sheets><sheet name="Проверка наличия" sheetId="1" r:id="rId1" /><sheet name="Заверитель" sheetId="2" r:id="rId2" /></sheets>)"
        R"(<calcPr calcId="114210" /></workbook>)";
    EXPECT_PART_EQ(start + R"( activeTab="0"/></bookViews>)" + sheets, workbookPart(book));

    book.setActiveWorksheet(*book.findWorksheet("Заверитель"));
    EXPECT_PART_EQ(start + R"( activeTab="1"/></bookViews>)" + sheets, workbookPart(book));
    const auto parts = cellParts(book);
    EXPECT_EQ(parts.worksheets[0].find("tabSelected"), std::string::npos);
    EXPECT_NE(parts.worksheets[1].find(selectedView), std::string::npos);
}

TEST(XlsxParts, WorkbookWithoutSheetsHasNoActiveTab) {
    Workbook book;
    const std::string part = workbookPart(book);
    EXPECT_NE(part.find(R"(windowHeight="12525"/></bookViews><sheets></sheets>)"),
              std::string::npos)
        << part;
}

TEST(XlsxParts, SheetNamesAreEscaped) {
    Workbook book;
    book.addWorksheet("Bob's <&> \"50%\"");
    EXPECT_NE(
        workbookPart(book).find(
            R"(<sheet name="Bob&apos;s &lt;&amp;&gt; &quot;50&#37;&quot;" sheetId="1" r:id="rId1" />)"),
        std::string::npos);
}

struct WorksheetCase {
    const char* name;
    void (*fill)(Worksheet&);
    std::string expected;
};

void PrintTo(const WorksheetCase& c, std::ostream* os) {
    *os << c.name;
}

class XlsxWorksheet : public testing::TestWithParam<WorksheetCase> {};

TEST_P(XlsxWorksheet, Part) {
    Workbook book;
    book.setDefaultFont("Times New Roman", 10);
    GetParam().fill(book.addWorksheet("S"));
    const auto parts = cellParts(book);
    ASSERT_EQ(parts.worksheets.size(), 1u);
    EXPECT_PART_EQ(GetParam().expected, parts.worksheets[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XlsxWorksheet,
    testing::Values(
        WorksheetCase{"Empty", [](Worksheet&) {},
                      worksheetStart + R"(<dimension ref="A1" />)" + selectedView + sheetFormat +
                          R"(<cols><col min="1" max="1" width="13.13"  /></cols>)"
                          R"(<sheetData><row r="1" spans="1:1"></row></sheetData>)" +
                          worksheetEnd},
        WorksheetCase{
            "OnlyARowRecord", [](Worksheet& s) { s.setRowHeight(0, 24); },
            worksheetStart + R"(<dimension ref="A1" />)" + selectedView + sheetFormat +
                R"(<cols><col min="1" max="1" width="13.13"  /></cols>)"
                R"(<sheetData><row r="1" spans="1:1" ht="24.00" customHeight="1"></row></sheetData>)" +
                worksheetEnd},
        WorksheetCase{
            "RowsWithoutCellsInsideTheExtent",
            [](Worksheet& s) {
                s.writeNumber(1, 1, 12);
                s.writeNumber(3, 2, 7);
            },
            worksheetStart + R"(<dimension ref="B2:C4" />)" + selectedView + sheetFormat +
                R"(<cols><col min="1" max="1" width="13.13"  /><col min="2" max="2" width="13.13"  /><col min="3" max="3" width="13.13"  /></cols>)"
                R"(<sheetData>)"
                R"(<row r="2" spans="2:3"><c r="B2" s="0" t="n"><v>12</v></c></row>)"
                R"(<row r="3" spans="2:3"></row>)"
                R"(<row r="4" spans="2:3"><c r="C4" s="0" t="n"><v>7</v></c></row>)"
                R"(</sheetData>)" +
                worksheetEnd},
        WorksheetCase{
            "WidthsAndHeights",
            [](Worksheet& s) {
                s.setColumnWidth(0, 3.4);
                s.setColumnWidth(2, 7.03);
                s.setRowHeight(0, 24);
                s.writeNumber(1, 1, 24);
            },
            worksheetStart + R"(<dimension ref="A1:C2" />)" + selectedView + sheetFormat +
                R"(<cols><col min="1" max="1" width="6.75" customWidth="1"  /><col min="2" max="2" width="13.13"  /><col min="3" max="3" width="13.37" customWidth="1"  /></cols>)"
                R"(<sheetData>)"
                R"(<row r="1" spans="1:3" ht="24.00" customHeight="1"></row>)"
                R"(<row r="2" spans="1:3"><c r="B2" s="0" t="n"><v>24</v></c></row>)"
                R"(</sheetData>)" +
                worksheetEnd},
        WorksheetCase{
            "NumbersWith15Digits",
            [](Worksheet& s) {
                s.writeNumber(0, 0, 12);
                s.writeNumber(0, 1, 1.5);
                s.writeNumber(0, 2, 1.0 / 3);
                s.writeNumber(0, 3, 123456789012345678.0);
                s.writeNumber(0, 4, -0.25);
                s.writeNumber(0, 5, 1e-7);
            },
            worksheetStart + R"(<dimension ref="A1:F1" />)" + selectedView + sheetFormat +
                R"(<cols><col min="1" max="1" width="13.13"  /><col min="2" max="2" width="13.13"  /><col min="3" max="3" width="13.13"  /><col min="4" max="4" width="13.13"  /><col min="5" max="5" width="13.13"  /><col min="6" max="6" width="13.13"  /></cols>)"
                R"(<sheetData><row r="1" spans="1:6">)"
                R"(<c r="A1" s="0" t="n"><v>12</v></c>)"
                R"(<c r="B1" s="0" t="n"><v>1.5</v></c>)"
                R"(<c r="C1" s="0" t="n"><v>0.333333333333333</v></c>)"
                R"(<c r="D1" s="0" t="n"><v>1.23456789012346e+17</v></c>)"
                R"(<c r="E1" s="0" t="n"><v>-0.25</v></c>)"
                R"(<c r="F1" s="0" t="n"><v>1e-07</v></c>)"
                R"(</row></sheetData>)" +
                worksheetEnd},
        WorksheetCase{
            "EmptyCellsKeepTheirFormat",
            [](Worksheet& s) {
                s.writeText(0, 0, "");
                s.setHorizontalAlignment(0, 0, HorizontalAlignment::Right);
                s.setFontSize(0, 1, 16);
            },
            worksheetStart + R"(<dimension ref="A1:B1" />)" + selectedView + sheetFormat +
                R"(<cols><col min="1" max="1" width="13.13"  /><col min="2" max="2" width="13.13"  /></cols>)"
                R"(<sheetData><row r="1" spans="1:2"><c r="A1" s="1"><v></v></c><c r="B1" s="2"><v></v></c></row></sheetData>)" +
                worksheetEnd}),
    [](const testing::TestParamInfo<WorksheetCase>& c) { return c.param.name; });

TEST(XlsxParts, SharedStringsInCellOrderNotPooled) {
    Workbook book;
    auto& first = book.addWorksheet("A");
    auto& second = book.addWorksheet("B");
    second.writeText(0, 0, "second sheet");
    first.writeText(1, 0, "same");
    first.writeText(0, 2, "\n");
    first.writeText(0, 0, "\"%&'<>");
    first.writeText(0, 1, "&amp; &lt;");
    first.writeText(1, 1, "");
    first.writeNumber(1, 2, 5);
    first.writeText(2, 0, "same");
    first.writeText(2, 1,
                    "a\x01"
                    "b");

    const auto parts = cellParts(book);
    EXPECT_EQ(parts.textCells, 7u);
    EXPECT_PART_EQ(
        declaration +
            R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="7" uniqueCount="7">)"
            R"(<si><t xml:space="preserve">&quot;&#37;&amp;&apos;&lt;&gt;</t></si>)"
            R"(<si><t xml:space="preserve">&amp; &lt;</t></si>)"
            "<si><t xml:space=\"preserve\">\n</t></si>"
            R"(<si><t xml:space="preserve">same</t></si>)"
            R"(<si><t xml:space="preserve">same</t></si>)"
            R"(<si><t xml:space="preserve">a⎕b</t></si>)"
            R"(<si><t xml:space="preserve">second sheet</t></si>)"
            R"(</sst>)",
        parts.sharedStrings);
    EXPECT_PART_EQ(
        worksheetStart + R"(<dimension ref="A1:C3" />)" + selectedView + sheetFormat +
            R"(<cols><col min="1" max="1" width="13.13"  /><col min="2" max="2" width="13.13"  /><col min="3" max="3" width="13.13"  /></cols>)"
            R"(<sheetData>)"
            R"(<row r="1" spans="1:3"><c r="A1" s="0" t="s"><v>0</v></c><c r="B1" s="0" t="s"><v>1</v></c><c r="C1" s="0" t="s"><v>2</v></c></row>)"
            R"(<row r="2" spans="1:3"><c r="A2" s="0" t="s"><v>3</v></c><c r="B2" s="0"><v></v></c><c r="C2" s="0" t="n"><v>5</v></c></row>)"
            R"(<row r="3" spans="1:3"><c r="A3" s="0" t="s"><v>4</v></c><c r="B3" s="0" t="s"><v>5</v></c></row>)"
            R"(</sheetData>)" +
            worksheetEnd,
        parts.worksheets[0]);
    EXPECT_NE(parts.worksheets[1].find(R"(<c r="A1" s="0" t="s"><v>6</v></c>)"), std::string::npos);
    EXPECT_EQ(book.errorLog(), std::vector<std::string>{"Invalid character(s) in cell B3."});
}

TEST(XlsxParts, LongTextIsCutAndLogged) {
    Workbook book;
    auto& sheet = book.addWorksheet("S");
    std::string text;
    for (std::size_t i = 0; i < maxTextLength + 10; ++i)
        text += "ж";
    sheet.writeText(4, 3, text + "\x02");
    sheet.writeText(0, 0, std::string(maxTextLength, 'a')); // at the limit: not cut
    const auto parts = cellParts(book);
    const std::string kept = text.substr(0, 2 * maxTextLength);
    EXPECT_NE(parts.sharedStrings.find(">" + kept + "</t>"), std::string::npos);
    EXPECT_NE(parts.sharedStrings.find(">" + std::string(maxTextLength, 'a') + "</t>"),
              std::string::npos);
    EXPECT_EQ(book.errorLog(),
              std::vector<std::string>{"Text value exceeds the 32767 character limit in cell D5 "
                                       "and has been truncated."});
}

TEST(XlsxParts, TextInEveryCellOfALargeSheetKeepsItsIndex) {
    Workbook book;
    auto& sheet = book.addWorksheet("S");
    for (int r = 0; r < 300; ++r)
        for (int c = 0; c < 10; ++c)
            sheet.writeText(r, c, "п" + std::to_string(r * 10 + c));
    const auto parts = cellParts(book);
    EXPECT_EQ(parts.textCells, 3000u);
    EXPECT_NE(parts.worksheets[0].find(R"(<c r="J300" s="0" t="s"><v>2999</v></c>)"),
              std::string::npos);
    EXPECT_NE(parts.sharedStrings.find(R"(<si><t xml:space="preserve">п2999</t></si></sst>)"),
              std::string::npos);
}

// Parts far larger than the pieces they are written in, against documents built here cell by
// cell: every piece lands once and in its place, in the sheet and in the shared strings alike.
TEST(XlsxParts, LargeSheetAndSharedStringsWholeAcrossPieces) {
    Workbook book;
    auto& sheet = book.addWorksheet("S");
    constexpr int rows = 40'000;
    std::string expectedRows;
    std::string expectedStrings;
    for (int r = 0; r < rows; ++r) {
        const std::string n = std::to_string(r + 1);
        const std::string text =
            "п" + std::to_string(r) + "а" + std::string(std::size_t(r % 4), '\'');
        sheet.writeText(r, 0, text);
        sheet.writeNumber(r, 1, r);
        expectedRows += R"(<row r=")" + n + R"(" spans="1:2"><c r="A)" + n +
                        R"(" s="0" t="s"><v>)" + std::to_string(r) + R"(</v></c><c r="B)" + n +
                        R"(" s="0" t="n"><v>)" + std::to_string(r) + "</v></c></row>";
        std::string escapedText = "п" + std::to_string(r) + "а";
        for (int k = 0; k < r % 4; ++k)
            escapedText += "&apos;";
        expectedStrings += R"(<si><t xml:space="preserve">)" + escapedText + "</t></si>";
    }
    const auto parts = cellParts(book);
    ASSERT_GT(parts.worksheets[0].size(), 2'000'000u);
    EXPECT_PART_EQ(
        worksheetStart + R"(<dimension ref="A1:B40000" />)" + selectedView + sheetFormat +
            R"(<cols><col min="1" max="1" width="13.13"  /><col min="2" max="2" width="13.13"  /></cols>)"
            "<sheetData>" +
            expectedRows + "</sheetData>" + worksheetEnd,
        parts.worksheets[0]);
    EXPECT_PART_EQ(
        declaration +
            R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="40000" uniqueCount="40000">)" +
            expectedStrings + "</sst>",
        parts.sharedStrings);
}

} // namespace
} // namespace talvinor::xlsx

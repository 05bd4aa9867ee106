// Inputs the fuzzers found (tests/fuzz/xlsx_fuzzer.cpp).
#include "xlsx/workbook.h"
#include "xlsx/xlsx_text.h"
#include "zip_reader.h"

#include <gtest/gtest.h>
#include <string>

namespace talvinor::xlsx {
namespace {

// A text cut at the length limit inside a reference that the escaping keeps ("&amp;" in the
// text stays "&amp;"): the cut text no longer holds that reference, so its ampersand must be
// escaped like any other, or the part ends in a bare "&am" that no XML reader accepts.
TEST(XlsxFuzzRegression, CutInsideAKeptReferenceEscapesTheAmpersand) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t limit;
        std::string written;
        bool truncated;
    } cases[] = {
        {"CutAfterTheAmpersand", "ab&amp;", 3, "ab&amp;", true},
        {"CutInsideTheName", "ab&amp;", 4, "ab&amp;a", true},
        {"CutBeforeTheSemicolon", "&quot;x", 5, "&amp;quot", true},
        {"ReferenceJustFits", "ab&amp;x", 7, "ab&amp;", true},
        {"PercentReferenceJustFits", "&#37;", 5, "&#37;", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        const auto result = cellText.append(out, c.text, c.limit);
        EXPECT_EQ(out, c.written);
        EXPECT_EQ(result.truncated, c.truncated);
    }
}

TEST(XlsxFuzzRegression, LongCellTextOfReferencesStaysWellFormed) {
    Workbook book;
    std::string text;
    while (text.size() < maxTextLength + 5)
        text += "&amp;"; // the cut falls after "&a" of the last kept one
    book.addWorksheet("Лист1").writeText(0, 0, text);
    const std::string strings =
        test::zipEntry(book.saveToBuffer(WorkbookFormat::Xlsx), "xl/sharedStrings.xml");
    const std::string tail = "&amp;a</t></si></sst>";
    ASSERT_GE(strings.size(), tail.size());
    EXPECT_EQ(strings.substr(strings.size() - tail.size()), tail);
}

} // namespace
} // namespace talvinor::xlsx

// Streamed rows (Worksheet::streamRows) against the same cells held by a workbook: the bytes,
// the order in which their pieces reach the sinks, and the failures met on the way.
#include "support/text_difference.h"
#include "xlsx/workbook.h"
#include "xlsx/xlsx_text.h"
#include "xlsx/xlsx_writer.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace talvinor::xlsx {
namespace {

using ooxml::zip::CompressionWorkers;

// Rows of a number in column A and, in two rows of three, a text in column C (none where the
// texts' prefix is empty): what a source of streamed rows gives, or the same cells written
// into a sheet.
class NumberedRows : public RowSource {
public:
    NumberedRows(int first, int last, std::string textPrefix = "строка ")
        : m_first(first), m_last(last), m_prefix(std::move(textPrefix)) {}

    int firstRow() const override { return m_first; }
    int lastRow() const override { return m_last; }
    int firstColumn() const override { return 0; }
    int lastColumn() const override { return m_prefix.empty() ? 0 : 2; }
    void emit(int first, int last, RowSink& sink) const override {
        if (beforeEmit)
            beforeEmit(first, last);
        for (int row = first; row <= last; ++row) {
            sink.startRow(row, nullptr);
            sink.number(0, row);
            if (row % 3 != 1 && !m_prefix.empty())
                sink.text(2, textOf(row));
        }
    }

    void writeInto(Worksheet& sheet) const {
        for (int row = m_first; row <= m_last; ++row) {
            sheet.writeNumber(row, 0, row);
            if (row % 3 != 1 && !m_prefix.empty())
                sheet.writeText(row, 2, textOf(row));
        }
    }

    // Called on whichever thread asks for rows, before they are given.
    std::function<void(int first, int last)> beforeEmit;

private:
    std::string textOf(int row) const { return m_prefix + std::to_string(row); }

    int m_first;
    int m_last;
    std::string m_prefix;
};

// A sink that keeps what it is given and says when it is first given a piece made on demand.
class RecordingSink : public ooxml::zip::ContentSink {
public:
    void write(std::string_view piece) override { text.append(piece); }
    void writeMade(std::shared_ptr<const ooxml::zip::ContentMaker> piece) override {
        if (onMade)
            onMade();
        ContentSink::writeMade(std::move(piece)); // made at once, here
    }

    std::string text;
    std::function<void()> onMade;
};

// The first pieces of streamed rows go to their sink while later ranges are still measured:
// the measure of the last range waits (at most a while) for the sheet's sink to be given a
// piece, which only happens when the pieces are handed over as their measures come in.
TEST(StreamedRows, FirstPiecesReachTheirSinkWhileLaterRangesAreStillMeasured) {
    constexpr int lastRow = 1999; // many ranges of rows
    std::mutex mutex;
    std::condition_variable given;
    bool pieceGiven = false;
    bool lastMeasured = false;
    bool pieceBeforeLastMeasured = false;

    Workbook book;
    auto rows = std::make_unique<NumberedRows>(0, lastRow);
    rows->beforeEmit = [&](int, int last) {
        std::unique_lock lock(mutex);
        if (last != lastRow || lastMeasured)
            return;
        lastMeasured = true; // the first call for the last rows: their measure
        pieceBeforeLastMeasured =
            given.wait_for(lock, std::chrono::seconds(10), [&] { return pieceGiven; });
    };
    book.addWorksheet("Rows").streamRows(std::move(rows));
    RecordingSink sheet;
    sheet.onMade = [&] {
        std::lock_guard lock(mutex);
        pieceGiven = true;
        given.notify_all();
    };
    RecordingSink strings;
    CompressionWorkers workers(4);
    const std::size_t texts =
        writeCellParts(book, {&sheet}, strings, RowsAfterSaving::Kept, &workers);
    EXPECT_TRUE(pieceBeforeLastMeasured);

    Workbook held;
    NumberedRows(0, lastRow).writeInto(held.addWorksheet("Rows"));
    const CellParts expected = cellParts(held);
    EXPECT_PART_EQ(expected.worksheets.at(0), sheet.text);
    EXPECT_PART_EQ(expected.sharedStrings, strings.text);
    EXPECT_EQ(texts, expected.textCells);
}

// Workbooks with streamed rows give the bytes of the same cells held, on any number of
// threads: held text cells before, between and after the streamed rows, in one sheet or in
// the one before, so many that their strings are written before the streamed rows are all
// measured, and texts that have to be changed.
TEST(StreamedRows, PackageOfStreamedRowsIsThatOfTheCellsHeld) {
    const auto manyTexts = [](Worksheet& sheet, int first, int count) {
        for (int row = first; row < first + count; ++row)
            sheet.writeText(row, 1, "текст ячейки, что лежит в памяти " + std::to_string(row));
    };
    const struct {
        const char* what;
        // Fills the workbook; `stream` adds the rows, streamed or held.
        std::function<void(Workbook&, const std::function<void(Worksheet&, NumberedRows)>&)> fill;
    } cases[] = {
        {"streamed rows alone",
         [](Workbook& book, const auto& stream) {
             stream(book.addWorksheet("A"), NumberedRows(0, 5000));
         }},
        {"held texts around two sources in one sheet",
         [&](Workbook& book, const auto& stream) {
             Worksheet& sheet = book.addWorksheet("A");
             manyTexts(sheet, 0, 300);
             stream(sheet, NumberedRows(300, 3000));
             manyTexts(sheet, 3001, 10);
             stream(sheet, NumberedRows(3011, 4000, "вторая "));
             manyTexts(sheet, 4001, 5);
         }},
        // More than a megabyte of held strings before the streamed rows of the next sheet.
        {"a sheet of held texts before a sheet of streamed rows",
         [&](Workbook& book, const auto& stream) {
             manyTexts(book.addWorksheet("A"), 0, 30'000);
             stream(book.addWorksheet("B"), NumberedRows(0, 3000));
             manyTexts(book.addWorksheet("C"), 0, 10);
         }},
        {"texts that are changed and logged",
         [&](Workbook& book, const auto& stream) {
             Worksheet& sheet = book.addWorksheet("A");
             sheet.writeText(0, 0, std::string("held \x01"));
             stream(sheet, NumberedRows(1, 700, std::string("\x02 streamed ")));
             sheet.writeText(701, 0, std::string(maxTextLength + 5, 'x'));
         }},
        {"no text cell at all",
         [](Workbook& book, const auto& stream) {
             Worksheet& sheet = book.addWorksheet("A");
             sheet.writeNumber(0, 0, 1);
             stream(sheet, NumberedRows(1, 2000, ""));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Workbook held;
        c.fill(held, [](Worksheet& sheet, NumberedRows rows) { rows.writeInto(sheet); });
        const std::string expected = package(held, compressionLevel, 1);
        for (const unsigned threads : {1u, 2u, 8u}) {
            SCOPED_TRACE(threads);
            Workbook streamed;
            c.fill(streamed, [](Worksheet& sheet, NumberedRows rows) {
                sheet.streamRows(std::make_unique<NumberedRows>(std::move(rows)));
            });
            EXPECT_TRUE(package(streamed, compressionLevel, threads) == expected);
            EXPECT_EQ(streamed.errorLog(), held.errorLog());
        }
    }
}

// A failure while the rows are measured or written comes out of the writer once, whatever the
// number of threads, and nothing of the writer runs on after it: the sources die with it.
TEST(StreamedRows, FailureWhileMeasuresAreUnderWayIsThrownAndEndsThem) {
    const struct {
        const char* what;
        std::function<void(Workbook&)> fill;
        std::string message;
    } cases[] = {
        {"a source that fails on its late rows",
         [](Workbook& book) {
             auto rows = std::make_unique<NumberedRows>(0, 5000);
             rows->beforeEmit = [](int, int last) {
                 if (last > 3000)
                     throw std::runtime_error("the rows are gone");
             };
             book.addWorksheet("A").streamRows(std::move(rows));
         },
         "the rows are gone"},
        {"held rows where streamed rows lie, in the sheet before more streamed rows",
         [](Workbook& book) {
             Worksheet& first = book.addWorksheet("A");
             first.writeNumber(10, 0, 1);
             first.streamRows(std::make_unique<NumberedRows>(0, 3000));
             book.addWorksheet("B").streamRows(std::make_unique<NumberedRows>(0, 5000));
         },
         "Worksheet \"A\" holds rows where its streamed rows lie."},
    };
    for (const auto& c : cases)
        for (const unsigned threads : {1u, 8u}) {
            SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
            std::string caught;
            {
                Workbook book;
                c.fill(book);
                try {
                    package(book, compressionLevel, threads);
                } catch (const std::exception& e) {
                    caught = e.what();
                }
            }
            EXPECT_EQ(caught, c.message);
        }
}

} // namespace
} // namespace talvinor::xlsx

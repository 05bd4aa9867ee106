// The package as a ZIP archive and as a file, read back with libzip and with openpyxl.
#include "store/file_writer.h"
#include "store/utf8_path.h"
#include "support/failing_file_writer.h"
#include "support/python_reader.h"
#include "support/temp_dir.h"
#include "support/text_difference.h"
#include "xlsx/workbook.h"
#include "xlsx/xlsx_writer.h"
#include "zip_reader.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <zip.h>
#include <zlib.h>

namespace talvinor::xlsx {
namespace {

using test::readFile;
using test::readZip;
using test::TempDir;
using test::writeFile;
using test::zipEntry;
using testing::HasSubstr;
using testing::ThrowsMessage;

// A small closing-record workbook made with the calls the spreadsheet report uses.
void fillReport(Workbook& book) {
    book.setDefaultFont("Times New Roman", 10);
    auto& check = book.addWorksheet("Проверка наличия");
    book.addWorksheet("Заверитель");
    for (int c = 0; c < 4; ++c) {
        check.setColumnWidth(c, 7.03);
        check.writeText(0, c, "");
        check.setHorizontalAlignment(0, c, HorizontalAlignment::Right);
        check.setFontSize(0, c, 16);
    }
    check.setRowHeight(0, 24);
    check.setColumnWidth(4, 7.03);
    check.writeText(0, 4, "Фонд 12, опись 3");
    check.setFontSize(0, 4, 16);
    check.setRowHeight(2, 24);
    const char* items[] = {"1", "2", "п3", "4а", "1.5"};
    for (int c = 0; c < 5; ++c) {
        check.setColumnWidth(c + 1, 7.03);
        if (c == 4 || items[c][0] == '1' || items[c][0] == '2')
            check.writeNumber(2, c + 1, c == 4 ? 1.5 : c + 1.0);
        else
            check.writeText(2, c + 1, items[c]);
        check.setHorizontalAlignment(2, c + 1, HorizontalAlignment::Right);
        check.setFontSize(2, c + 1, 16);
    }

    auto& cert = *book.findWorksheet("Заверитель");
    cert.writeText(0, 1, "Учтено как пропущенное дело № __.");
    cert.writeText(2, 0, "Всего в опись внесена 25 (двадцать пять) ед.хр.");
    for (int k = 0; k <= 2; ++k) {
        cert.setRowHeight(k, 24);
        cert.setFontSize(k, 0, 16);
        cert.setFontSize(k, 1, 16);
        cert.setFontStyle(k, 0, FontStyle::Bold);
    }
    cert.setColumnWidth(0, 3.4);
    cert.setColumnWidth(1, 3.4);
}

TEST(XlsxPackage, EntriesInTheirOrderAllDeflatedWithoutFolders) {
    Workbook book;
    fillReport(book);
    const std::string bytes = book.saveToBuffer(WorkbookFormat::Xlsx);
    const auto entries = readZip(bytes);
    std::vector<std::string> names;
    for (const auto& e : entries) {
        names.push_back(e.name);
        EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels",
                                               "xl/_rels/workbook.xml.rels", "xl/workbook.xml",
                                               "xl/styles.xml", "xl/sharedStrings.xml",
                                               "docProps/core.xml", "xl/worksheets/sheet1.xml",
                                               "xl/worksheets/sheet2.xml"}));

    // What comes out of the archive is exactly what the part writers make.
    Workbook same;
    fillReport(same);
    const auto parts = xlsx::packageEntries(same);
    ASSERT_EQ(parts.size(), entries.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(parts[i].name);
        EXPECT_PART_EQ(parts[i].data, entries[i].data);
    }
    EXPECT_EQ(parts[4].data, xlsx::stylesPart(same));
}

TEST(XlsxPackage, TinyEntriesAreDeflatedToo) {
    Workbook book;
    book.addWorksheet("S"); // no text cell: no shared strings
    const auto entries = readZip(book.saveToBuffer(WorkbookFormat::Xlsx));
    ASSERT_EQ(entries.size(), 7u);
    for (const auto& e : entries) {
        EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
        EXPECT_NE(e.name.back(), '/');
    }
    EXPECT_EQ(entries[5].name, "docProps/core.xml");
    EXPECT_EQ(entries[6].name, "xl/worksheets/sheet1.xml");
    EXPECT_THAT(entries[2].data, testing::Not(HasSubstr("sharedStrings")));
    EXPECT_THAT(entries[0].data, HasSubstr("/xl/sharedStrings.xml"));
}

TEST(XlsxPackage, SameWorkbookGivesTheSameBytesAndA1980Date) {
    Workbook a, b;
    fillReport(a);
    fillReport(b);
    const std::string first = a.saveToBuffer(WorkbookFormat::Xlsx);
    EXPECT_TRUE(first == b.saveToBuffer(WorkbookFormat::Xlsx));
    for (const auto& e : readZip(first)) {
        std::tm local{};
#ifdef _WIN32
        localtime_s(&local, &e.mtime);
#else
        localtime_r(&e.mtime, &local);
#endif
        EXPECT_EQ(local.tm_year, 80) << e.name;
        EXPECT_EQ(local.tm_yday, 0) << e.name;
    }
}

// A workbook whose worksheets and shared strings run to several pieces of the writer, with
// every kind of cell and texts that need escaping.
void fillLargeReport(Workbook& book) {
    fillReport(book);
    auto& check = *book.findWorksheet("Проверка наличия");
    auto& cert = *book.findWorksheet("Заверитель");
    for (int i = 0; i < 60'000; ++i) {
        const int row = 4 + i / 10;
        const int column = 1 + i % 10;
        if (i % 3 == 0)
            check.writeNumber(row, column, i);
        else
            check.writeText(row, column, "п" + std::to_string(i) + (i % 7 ? "" : "а'''"));
        check.setFontSize(row, column, 16);
        if (i % 5 == 0)
            cert.writeText(16 + i / 10, 2 + i % 10, std::to_string(i) + "б'");
    }
}

std::string wholePartsPackage(Workbook& book, int level) {
    auto entries = packageEntries(book);
    for (auto& entry : entries) {
        entry.level = level;
        entry.modified = earliestEntryTime();
    }
    return ooxml::zip::writeArchive(entries);
}

// Compressing the parts while they are written, block by block on any number of threads,
// gives the same XML in every entry, every entry Deflate, and the same bytes for every thread
// count; a package whose parts fit one block is byte for byte what libzip makes of the whole
// parts. (At levels other than the one in use libzip also notes the level in two flag bits of
// each header when it compresses itself.)
TEST(XlsxPackage, StreamedPackageHoldsTheWholePartsWhateverTheThreads) {
    Workbook small;
    fillReport(small);
    EXPECT_TRUE(package(small, compressionLevel, 1) == wholePartsPackage(small, compressionLevel));
    EXPECT_TRUE(package(small, compressionLevel, 8) == wholePartsPackage(small, compressionLevel));

    Workbook large;
    fillLargeReport(large);
    const auto parts = packageEntries(large);
    ASSERT_GT(parts[5].data.size(), 2 * ooxml::zip::Deflater::blockSize);
    for (const int level : {compressionLevel, 1, 9}) {
        SCOPED_TRACE(level);
        const std::string oneThread = package(large, level, 1);
        for (const unsigned threads : {2u, 3u, 8u}) {
            SCOPED_TRACE(threads);
            EXPECT_TRUE(package(large, level, threads) == oneThread);
        }
        const auto read = readZip(oneThread);
        ASSERT_EQ(read.size(), parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            SCOPED_TRACE(parts[i].name);
            EXPECT_EQ(read[i].method, ZIP_CM_DEFLATE);
            EXPECT_PART_EQ(parts[i].data, read[i].data);
        }
        // Saved a last time, row by row released as written, it is the same package.
        Workbook released;
        fillLargeReport(released);
        EXPECT_TRUE(package(released, level, 3, RowsAfterSaving::Released) == oneThread);
        EXPECT_TRUE(released.worksheet(0).rows().empty());
        EXPECT_TRUE(released.worksheet(1).rows().empty());
        // Blocks cost little: within a percent of one stream for the whole part.
        EXPECT_LT(double(oneThread.size()), 1.01 * double(wholePartsPackage(large, level).size()));
    }
}

TEST(ZipDeflater, SameContentInAnyPiecesGivesTheSameStreamAndCrc) {
    std::string content;
    for (int i = 0; i < 200'000; ++i)
        content += "<c r=\"B" + std::to_string(i) + "\" s=\"2\" t=\"n\"><v>" +
                   std::to_string(i * 7) + "</v></c>";
    const auto deflate = [&](std::size_t pieceSize, unsigned threads = 0) {
        ooxml::zip::CompressionWorkers workers(threads);
        ooxml::zip::Deflater deflater("part.xml", 4, 0, &workers);
        for (std::size_t at = 0; at < content.size(); at += pieceSize)
            deflater.write(std::string_view(content).substr(at, pieceSize));
        return deflater.finish();
    };
    const auto whole = deflate(content.size());
    EXPECT_EQ(whole.size, content.size());
    EXPECT_EQ(whole.crc, crc32(0, reinterpret_cast<const Bytef*>(content.data()),
                               static_cast<uInt>(content.size())));
    EXPECT_LT(whole.deflated.size(), content.size() / 4);
    ASSERT_GT(content.size(), 3 * ooxml::zip::Deflater::blockSize);
    for (const auto& [pieceSize, threads] : {std::pair{std::size_t(1), 0u},
                                             {std::size_t(4093), 0u},
                                             {std::size_t(65536), 0u},
                                             {std::size_t(4093), 2u},
                                             {std::size_t(65536), 5u},
                                             {content.size(), 16u}}) {
        SCOPED_TRACE(std::to_string(pieceSize) + " bytes a piece, threads " +
                     std::to_string(threads));
        const auto pieces = deflate(pieceSize, threads);
        EXPECT_TRUE(pieces.deflated == whole.deflated);
        EXPECT_EQ(pieces.crc, whole.crc);
        EXPECT_EQ(pieces.size, whole.size);
    }
    // Content of a whole number of blocks ends with an empty last block.
    const std::string all = content;
    content.resize(2 * ooxml::zip::Deflater::blockSize);
    auto blocks = deflate(100'000, 3);
    EXPECT_EQ(blocks.size, content.size());
    blocks.name = "blocks.xml";

    // Every stream reads back, an empty one as empty.
    ooxml::zip::Deflater empty("empty.xml", 4, 0);
    const auto entries = readZip(ooxml::zip::writeDeflatedArchive({empty.finish(), whole, blocks}));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].data, "");
    EXPECT_EQ(entries[0].method, ZIP_CM_DEFLATE);
    EXPECT_TRUE(entries[1].data == all);
    EXPECT_TRUE(entries[2].data == content);
    EXPECT_THROW(empty.write("more"), ooxml::zip::ArchiveError);
}

// A stretch of some content, made on demand as the deflater asks; `slip` makes it one byte
// short of what it states.
class ContentStretch : public ooxml::zip::ContentMaker {
public:
    ContentStretch(const std::string& content, std::size_t at, std::size_t size, bool slip = false)
        : m_bytes(std::string_view(content).substr(at, size)), m_slip(slip) {}
    std::size_t size() const override { return m_bytes.size(); }
    void make(std::string& out) const override {
        out.append(m_bytes.substr(0, m_bytes.size() - (m_slip ? 1 : 0)));
    }

private:
    std::string_view m_bytes;
    bool m_slip;
};

// Pieces made on demand, of any size, held pieces between them, across block boundaries and
// the priming before each block, give the stream and CRC of the same content written whole.
TEST(ZipDeflater, MadePiecesGiveTheStreamOfTheWrittenContent) {
    std::string content;
    for (int i = 0; i < 150'000; ++i)
        content +=
            "<c r=\"C" + std::to_string(i) + "\" t=\"s\"><v>" + std::to_string(i * 3) + "</v></c>";
    ASSERT_GT(content.size(), 3 * ooxml::zip::Deflater::blockSize);
    const auto deflate = [&](const std::vector<std::size_t>& sizes, unsigned threads) {
        ooxml::zip::CompressionWorkers workers(threads);
        ooxml::zip::Deflater deflater("part.xml", 4, 0, &workers);
        std::size_t at = 0;
        for (std::size_t i = 0; at < content.size(); ++i) {
            const std::size_t size = std::min(sizes[i % sizes.size()], content.size() - at);
            if (i % 3 == 1) // every third piece written, the others made
                deflater.write(std::string_view(content).substr(at, size));
            else
                deflater.writeMade(std::make_shared<ContentStretch>(content, at, size));
            at += size;
        }
        return deflater.finish();
    };
    const auto whole = deflate({content.size()}, 0);
    const auto written = [&] {
        ooxml::zip::Deflater deflater("part.xml", 4, 0);
        deflater.write(content);
        return deflater.finish();
    }();
    EXPECT_TRUE(whole.deflated == written.deflated);
    EXPECT_EQ(whole.crc, written.crc);
    const std::size_t block = ooxml::zip::Deflater::blockSize;
    const struct {
        const char* what;
        std::vector<std::size_t> sizes;
        unsigned threads;
    } cases[] = {
        {"small pieces", {1, 4093, 0, 30'000}, 0},
        {"small pieces on workers", {1, 4093, 0, 30'000}, 5},
        {"pieces larger than a block", {block + 17, 5, 2 * block - 1}, 3},
        {"pieces that end where a block does", {block, block / 2, block / 2}, 2},
        {"a piece just past the priming", {block - 40'000, 40'001, 7}, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pieces = deflate(c.sizes, c.threads);
        EXPECT_TRUE(pieces.deflated == written.deflated);
        EXPECT_EQ(pieces.crc, written.crc);
        EXPECT_EQ(pieces.size, content.size());
    }

    // A made piece whose bytes fall short of its stated size stops the entry.
    for (const unsigned threads : {0u, 4u}) {
        ooxml::zip::CompressionWorkers workers(threads);
        ooxml::zip::Deflater deflater("short.xml", 4, 0, &workers);
        deflater.write(std::string_view(content).substr(0, 1000));
        EXPECT_THROW(
            {
                deflater.writeMade(
                    std::make_shared<ContentStretch>(content, 1000, 3 * block, true));
                deflater.finish();
            },
            ooxml::zip::ArchiveError);
    }
}

// A thread is started only for work that would otherwise wait: a part of one block, which the
// writer waits for at once, is compressed by the writer itself, and jobs that all block start
// a thread each, never more than the limit.
TEST(CompressionWorkers, StartThreadsOnlyForWorkThatWouldWait) {
    {
        ooxml::zip::CompressionWorkers workers(8);
        ooxml::zip::Deflater part("small.xml", 4, 0, &workers);
        part.write(std::string(10'000, 'x'));
        ooxml::zip::Deflater alone("alone.xml", 4, 0);
        alone.write(std::string(10'000, 'x'));
        EXPECT_TRUE(part.finish().deflated == alone.finish().deflated);
        EXPECT_EQ(workers.threads(), 8u);
        EXPECT_EQ(workers.started(), 0u);
    }
    for (const unsigned limit : {2u, 3u, 8u}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        std::atomic<int> done = 0;
        {
            ooxml::zip::CompressionWorkers workers(limit);
            for (int i = 0; i < 3; ++i)
                workers.run([released, &done] {
                    released.wait();
                    ++done;
                });
            EXPECT_EQ(workers.started(), std::min(limit, 3u));
            release.set_value();
        }
        EXPECT_EQ(done, 3);
    }
}

// The application sets the process locale from the user's environment; Russian writes a
// decimal comma with printf.
TEST(XlsxPackage, SameBytesUnderALocaleWithADecimalComma) {
    Workbook reference;
    fillReport(reference);
    const std::string expected = reference.saveToBuffer(WorkbookFormat::Xlsx);

    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "ru_RU.UTF-8"))
        GTEST_SKIP() << "locale ru_RU.UTF-8 is not installed";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 1.5);
    Workbook book;
    fillReport(book);
    const std::string actual = book.saveToBuffer(WorkbookFormat::Xlsx);
    std::setlocale(LC_ALL, previous.c_str());

    EXPECT_STREQ(probe, "1,50"); // the locale really is in force
    EXPECT_TRUE(expected == actual);
    EXPECT_PART_EQ(zipEntry(expected, "xl/worksheets/sheet1.xml"),
                   zipEntry(actual, "xl/worksheets/sheet1.xml"));
    EXPECT_THAT(zipEntry(actual, "xl/worksheets/sheet1.xml"),
                HasSubstr(R"(<c r="F3" s="2" t="n"><v>1.5</v></c>)"));
}

TEST(XlsxFile, WritesAndReplaces) {
    TempDir dir;
    const auto file = dir / "_12_3_заверитель.xlsx";
    Workbook book;
    fillReport(book);
    book.writeToFile(file, WorkbookFormat::Xlsx, false);
    const std::string written = readFile(file);
    EXPECT_EQ(written, book.saveToBuffer(WorkbookFormat::Xlsx));

    Workbook other;
    other.addWorksheet("S");
    other.writeToFile(file, WorkbookFormat::Xlsx, true);
    EXPECT_EQ(readFile(file), other.saveToBuffer(WorkbookFormat::Xlsx));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(XlsxFile, ExistingFileWithoutReplaceIsAnErrorAndStays) {
    TempDir dir;
    const auto file = dir.path() / store::pathFromUtf8("_12_3_заверитель.xlsx");
    writeFile(file, "old");
    Workbook book;
    fillReport(book);
    EXPECT_THAT([&] { book.writeToFile(file, WorkbookFormat::Xlsx, false); },
                ThrowsMessage<WorkbookError>(
                    testing::StrEq("File \"" + store::utf8FromPath(file) + "\" already exists.")));
    EXPECT_EQ(readFile(file), "old");
}

TEST(XlsxFile, FileThatCannotBeCreatedNamesItAndTheReason) {
    TempDir dir;
    const auto file = dir / "missing folder" / "report.xlsx";
    Workbook book;
    fillReport(book);
    EXPECT_THAT([&] { book.writeToFile(file, WorkbookFormat::Xlsx, true); },
                ThrowsMessage<store::WriteError>(
                    testing::AllOf(HasSubstr(file.string()), HasSubstr("No such file"))));
}

TEST(XlsxFile, FailedWriteKeepsTheOldFile) {
    TempDir dir;
    const auto file = dir / "report.xlsx";
    writeFile(file, "old");
    const test::FailingFileWriter writer(test::FailingFileWriter::at(store::WriteStep::Write));
    Workbook book;
    fillReport(book);
    EXPECT_THROW(book.writeToFile(file, WorkbookFormat::Xlsx, true, writer), store::WriteError);
    EXPECT_EQ(readFile(file), "old");
}

// Faults inside the write of the file's bytes: short writes, interruptions, a full disk.
TEST(XlsxFile, FaultsWhileTheBytesAreWrittenLeaveTheWholeNewFileOrTheOldOne) {
    Workbook reference;
    fillLargeReport(reference);
    const std::string expected = reference.saveToBuffer(WorkbookFormat::Xlsx);
    ASSERT_GT(expected.size(), 20000u);
    using Faults = test::FailingFileWriter::ByteFaults;
    struct Case {
        const char* what;
        Faults faults; // most bytes a call (0: all), fail after that many, error, EINTRs
        bool whole;    // the new file is written whole; else the old one stays
        RowsAfterSaving rows;
    };
    const Case cases[] = {
        {"short writes of 64 KB", Faults{65536, std::nullopt, 0, 0}, true, RowsAfterSaving::Kept},
        {"short writes and interruptions, rows released", Faults{10000, std::nullopt, 0, 7}, true,
         RowsAfterSaving::Released},
        {"a full disk part-way", Faults{4096, 10000, ENOSPC, 0}, false, RowsAfterSaving::Kept},
        {"a full disk part-way, rows released", Faults{0, 5000, ENOSPC, 1}, false,
         RowsAfterSaving::Released},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto file = dir / "report.xlsx";
        writeFile(file, "old");
        const test::FailingFileWriter writer(c.faults);
        Workbook book;
        fillLargeReport(book);
        if (c.whole) {
            book.writeToFile(file, WorkbookFormat::Xlsx, true, writer, c.rows);
            EXPECT_TRUE(readFile(file) == expected) << "the file differs from the workbook's bytes";
            EXPECT_GT(writer.callsOfLastFile(), 5u);
        } else {
            EXPECT_THAT([&] { book.writeToFile(file, WorkbookFormat::Xlsx, true, writer, c.rows); },
                        ThrowsMessage<store::WriteError>(HasSubstr("report.xlsx")));
            EXPECT_EQ(readFile(file), "old");
        }
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
            ++entries;
        EXPECT_EQ(entries, 1u) << "no temporary file is left";
    }
}

#ifndef _WIN32
// The Python readers run on Linux only (tests/windows reads the Windows build's files there).
// openpyxl, an independent reader, sees the values and formats the report asked for.
TEST(XlsxFile, OpenpyxlReadsValuesFontsAlignmentAndSizes) {
    TempDir dir;
    const auto file = dir / "report.xlsx";
    Workbook book;
    fillReport(book);
    book.writeToFile(file, WorkbookFormat::Xlsx, true);
    const auto read = test::readXlsx("workbook", file);
    ASSERT_EQ(read.exitCode, 0) << read.describe();
    const std::string expected = R"(sheets: Проверка наличия, Заверитель
active: 0
Проверка наличия
  A1 None font=Times New Roman 16.0 bold=False align=right
  B1 None font=Times New Roman 16.0 bold=False align=right
  C1 None font=Times New Roman 16.0 bold=False align=right
  D1 None font=Times New Roman 16.0 bold=False align=right
  E1 'Фонд 12, опись 3' font=Times New Roman 16.0 bold=False align=None
  B3 1 font=Times New Roman 16.0 bold=False align=right
  C3 2 font=Times New Roman 16.0 bold=False align=right
  D3 'п3' font=Times New Roman 16.0 bold=False align=right
  E3 '4а' font=Times New Roman 16.0 bold=False align=right
  F3 1.5 font=Times New Roman 16.0 bold=False align=right
  row 1 height=24.0
  row 3 height=24.0
  columns A:A width=13.37 custom=True
  columns B:B width=13.37 custom=True
  columns C:C width=13.37 custom=True
  columns D:D width=13.37 custom=True
  columns E:E width=13.37 custom=True
  columns F:F width=13.37 custom=True
Заверитель
  A1 None font=Times New Roman 16.0 bold=True align=None
  B1 'Учтено как пропущенное дело № __.' font=Times New Roman 16.0 bold=False align=None
  A2 None font=Times New Roman 16.0 bold=True align=None
  B2 None font=Times New Roman 16.0 bold=False align=None
  A3 'Всего в опись внесена 25 (двадцать пять) ед.хр.' font=Times New Roman 16.0 bold=True align=None
  B3 None font=Times New Roman 16.0 bold=False align=None
  row 1 height=24.0
  row 2 height=24.0
  row 3 height=24.0
  columns A:A width=6.75 custom=True
  columns B:B width=6.75 custom=True
)";
    EXPECT_PART_EQ(expected, read.output);
}
#endif

} // namespace
} // namespace talvinor::xlsx

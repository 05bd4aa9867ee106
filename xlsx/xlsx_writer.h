#pragma once

#include "ooxml/zip_archive.h"
#include "xlsx/workbook.h"

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// The .xlsx writer: each part of the package as one function, and the package built from them.
namespace talvinor::xlsx {

// The application name in the workbook part's fileVersion element.
inline constexpr std::string_view applicationName = "talvinor";

// Deflate level of every entry, chosen on the check sheet of a 10^6-item inventory (66 MB of
// XML, bench/xlsx): level 4 makes 6.2 MB in about 0.55 s; level 1 is 0.3 s but 28 % larger,
// level 6 (zlib's default) 5 % smaller but twice as slow, and 8 or 9 ten times as slow.
inline constexpr int compressionLevel = 4;

std::string contentTypesPart(const Workbook& book);
std::string packageRelationshipsPart();
std::string workbookRelationshipsPart(const Workbook& book, bool withSharedStrings);
std::string workbookPart(const Workbook& book);
std::string stylesPart(const Workbook& book);
std::string corePropertiesPart();

// The worksheet parts and the shared-strings part their text cells refer to. Texts are not
// pooled: every text cell has its own entry, numbered worksheet by worksheet, row by row,
// column by column. A text that had to be changed (a character no XML text may hold, or more
// than maxTextLength characters) is logged in the workbook's error log.
struct CellParts {
    std::vector<std::string> worksheets;
    std::string sharedStrings; // empty when no text cell exists
    std::size_t textCells = 0;
};
CellParts cellParts(Workbook& book);
// The same parts written in pieces into one sink per worksheet and one for the shared strings
// (which gets nothing when no text cell exists), so that no part is ever held whole; returns
// the number of text cells. The streamed rows of the sheets (Worksheet::streamRows) are
// measured range by range (on the workers, when given) and handed to the sinks as pieces made
// on demand (ContentSink::writeMade), one per range and part, each numbering its text cells
// from the count before it, as soon as every range before it is measured: the first pieces
// are compressed while later ranges are still measured. The shared-strings part, which starts
// with the count of all text cells, is given nothing until every range is measured. The bytes
// are the same with any number of workers.
std::size_t writeCellParts(Workbook& book, const std::vector<ooxml::zip::ContentSink*>& worksheets,
                           ooxml::zip::ContentSink& sharedStrings,
                           RowsAfterSaving rows = RowsAfterSaving::Kept,
                           ooxml::zip::CompressionWorkers* workers = nullptr);

// 1 January 1980, 00:00 local time: the date of every entry, the earliest a ZIP entry holds.
std::time_t earliestEntryTime();

// The package entries in their fixed order, as the parts make them.
std::vector<ooxml::zip::Entry> packageEntries(Workbook& book);
// The whole .xlsx file: every entry Deflate-compressed at the level and dated 1 January 1980,
// so the same workbook always gives the same bytes, whatever the number of threads. The
// worksheets and shared strings are compressed while they are written, never held whole, in
// blocks of ooxml::zip::Deflater::blockSize that `threads` workers compress side by side, the
// streamed rows written by the worker that compresses the block they fall in; a part of at
// most one block has the bytes that writeArchive makes of packageEntries. Throws
// WorkbookError when compressing or libzip fails.
// With RowsAfterSaving::Released every row of the worksheets is dropped once it is written.
std::string package(Workbook& book, int level = compressionLevel,
                    unsigned threads = ooxml::zip::CompressionWorkers::defaultThreads(),
                    RowsAfterSaving rows = RowsAfterSaving::Kept);
// The same bytes laid out onto the output as the entries are finished (each as soon as it and
// every one before it are), so that most of the file is out while the last part is compressed.
// Throws WorkbookError as package() does, and whatever the output throws.
void package(Workbook& book, ooxml::zip::ContainerOutput& out, int level = compressionLevel,
             unsigned threads = ooxml::zip::CompressionWorkers::defaultThreads(),
             RowsAfterSaving rows = RowsAfterSaving::Kept);

} // namespace talvinor::xlsx

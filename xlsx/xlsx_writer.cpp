#include "xlsx/xlsx_writer.h"

#include "xlsx/xlsx_text.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <ctime>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>

namespace talvinor::xlsx {

namespace {

constexpr std::string_view declaration = R"(<?xml version="1.0" encoding="utf-8" ?>)";
constexpr std::string_view crlf = "\r\n";

constexpr std::string_view mainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view documentRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view packageRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view contentTypesNamespace =
    "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr std::string_view corePropertiesNamespace =
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
constexpr std::string_view officeDocumentType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr std::string_view corePropertiesType =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
constexpr std::string_view worksheetType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr std::string_view stylesType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr std::string_view sharedStringsType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";

// Appends the pieces one after another.
template <typename... Pieces> void put(std::string& out, const Pieces&... pieces) {
    (out.append(pieces), ...);
}

std::string toString(std::int64_t value) {
    std::string out;
    appendInteger(out, value);
    return out;
}

std::string packageStart() {
    return std::string(declaration) + std::string(crlf);
}

// The rectangle the worksheet is written for: cells and records, (0, 0) where there are none.
struct Extent {
    int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
};

Extent extentOf(const Worksheet& sheet) {
    Extent e;
    const auto& rows = sheet.rows();
    if (!rows.empty()) {
        e.firstRow = rows.begin()->first;
        e.lastRow = rows.rbegin()->first;
    }
    bool anyColumn = false;
    const auto take = [&](int column) {
        if (!anyColumn) {
            e.firstColumn = e.lastColumn = column;
            anyColumn = true;
        } else {
            e.firstColumn = std::min(e.firstColumn, column);
            e.lastColumn = std::max(e.lastColumn, column);
        }
    };
    for (const auto& [index, row] : rows)
        if (!row.cells.empty()) {
            take(row.cells.front().column);
            take(row.cells.back().column);
        }
    if (!sheet.columns().empty()) {
        take(sheet.columns().begin()->first);
        take(sheet.columns().rbegin()->first);
    }
    bool anyRow = !rows.empty();
    for (const auto& source : sheet.streamedRows()) {
        e.firstRow = anyRow ? std::min(e.firstRow, source->firstRow()) : source->firstRow();
        e.lastRow = anyRow ? std::max(e.lastRow, source->lastRow()) : source->lastRow();
        anyRow = true;
        take(source->firstColumn());
        take(source->lastColumn());
    }
    return e;
}

// Styles ---------------------------------------------------------------------------------------

void putHex2(std::string& out, unsigned value) {
    constexpr char digits[] = "0123456789abcdef";
    out.push_back(digits[(value >> 4) & 0xF]);
    out.push_back(digits[value & 0xF]);
}

void putFont(std::string& out, const Font& font) {
    out += "<font>";
    if (font.size > 0) {
        out += "<sz val=\"";
        appendGeneral17(out, font.size);
        out += "\" />";
    }
    if (!font.name.empty()) {
        out += "<name val=\"";
        cellText.append(out, font.name);
        out += "\" />";
    }
    if (font.style.has(FontStyle::Bold))
        out += "<b />";
    if (font.style.has(FontStyle::Italic))
        out += "<i />";
    if (font.style.has(FontStyle::Underline))
        out += "<u />";
    if (font.style.has(FontStyle::StrikeOut))
        out += "<strike />";
    if (font.colour != 0) {
        out += "<color rgb=\"FF";
        putHex2(out, font.colour & 0xFF);
        putHex2(out, (font.colour >> 8) & 0xFF);
        putHex2(out, (font.colour >> 16) & 0xFF);
        out += "\" />";
    }
    if (font.position == FontPosition::Superscript)
        out += "<vertAlign val=\"superscript\" />";
    else if (font.position == FontPosition::Subscript)
        out += "<vertAlign val=\"subscript\" />";
    out += "</font>";
}

void putFonts(std::string& out, const std::vector<Font>& fonts) {
    put(out, "<fonts count=\"", toString(std::int64_t(fonts.size())), "\">");
    for (const auto& font : fonts)
        putFont(out, font);
    out += "</fonts>";
}

void putFills(std::string& out) {
    out += "<fills count=\"2\"><fill><patternFill patternType=\"none\" /></fill>"
           "<fill><patternFill patternType=\"gray125\" /></fill></fills>";
}

void putBorders(std::string& out) {
    out += "<borders count=\"1\"><border><left /><right /><top /><bottom /><diagonal />"
           "</border></borders>";
}

std::string_view alignmentAttribute(const CellFormat& format) {
    switch (format.horizontal.value_or(HorizontalAlignment::Default)) {
    case HorizontalAlignment::Left:
        return "horizontal=\"left\" ";
    case HorizontalAlignment::Center:
        return "horizontal=\"center\" ";
    case HorizontalAlignment::Right:
        return "horizontal=\"right\" ";
    case HorizontalAlignment::Default:
        break;
    }
    return {};
}

void putCellFormat(std::string& out, const CellFormat& format) {
    const std::uint32_t font = format.font.value_or(0);
    const std::string_view alignment = alignmentAttribute(format);
    put(out, "<xf numFmtId=\"0\" fontId=\"", toString(font), "\" ");
    if (font > 0)
        out += "applyFont=\"1\" ";
    out += "xfId=\"0\" ";
    if (alignment.empty()) {
        out += " />";
        return;
    }
    put(out, "applyAlignment=\"1\" ><alignment ", alignment, "/></xf>");
}

void putCellFormats(std::string& out, const std::vector<CellFormat>& formats) {
    put(out, "<cellXfs count=\"", toString(std::int64_t(formats.size())), "\">");
    for (const auto& format : formats)
        putCellFormat(out, format);
    out += "</cellXfs>";
}

// Worksheets -----------------------------------------------------------------------------------

// What every range of a worksheet's streamed rows is written with, made once per sheet and
// shared by the pieces that write its ranges later on the workers.
struct RangeTexts {
    std::vector<std::string> columnNames;
    // For every format N: `" s="N`, and the same followed by what opens a number and a text
    // cell's value.
    std::shared_ptr<const std::vector<std::string>> formatAttributes;
    std::shared_ptr<const std::vector<std::string>> numberStarts;
    std::shared_ptr<const std::vector<std::string>> textStarts;
    std::string spans; // `" spans="a:b"`
};

std::string heightAttributes(const RowRecord& record) {
    std::string out = " ht=\"";
    appendFixed2(out, double(record.height) * pointsPerMillimetre);
    out += "\"";
    if (record.customHeight)
        out += " customHeight=\"1\"";
    return out;
}

// Writes a range of streamed rows, its text cells numbered from the count of text cells before
// the range: the same bytes whichever thread writes it. Either part may be left out (null):
// the rows of the worksheet part, or their shared-string entries with the messages about
// texts that had to be changed.
// The bytes of rows whose size alone is wanted: what the rows' text would take.
struct ByteCount {
    std::size_t bytes = 0;
    void append(std::string_view piece) { bytes += piece.size(); }
    std::size_t size() const { return bytes; }
};

template <typename... Pieces> void put(ByteCount& out, const Pieces&... pieces) {
    (out.append(std::string_view(pieces)), ...);
}

void appendNumberTo(std::string& out, double value) {
    appendNumber15(out, value);
}
void appendNumberTo(ByteCount& out, double value) {
    thread_local std::string number;
    number.clear();
    appendNumber15(number, value);
    out.bytes += number.size();
}
void appendIndexTo(std::string& out, std::size_t index) {
    appendInteger(out, std::int64_t(index));
}
void appendIndexTo(ByteCount& out, std::size_t index) {
    std::size_t digits = 1;
    for (; index >= 10; index /= 10)
        ++digits;
    out.bytes += digits;
}

template <typename CellsOut> class RangeWriter : public RowSink {
public:
    RangeWriter(const RangeTexts& texts, int first, std::size_t firstText, CellsOut* cells,
                std::string* strings, std::vector<std::string>* errors)
        : m_texts(texts), m_next(first), m_text(firstText), m_cells(cells), m_strings(strings),
          m_errors(errors) {
        useFormat(0);
    }

    // Keeps only the count of the bytes written, so that what is written is never held whole.
    void tally() { m_tally = true; }
    std::size_t cellBytes() const { return m_talliedCells + (m_cells ? m_cells->size() : 0); }
    std::size_t stringBytes() const {
        return m_talliedStrings + (m_strings ? m_strings->size() : 0);
    }

    void startRow(int row, const RowRecord* record) override {
        closeRow();
        if constexpr (std::is_same_v<CellsOut, std::string>)
            if (m_tally && m_cells && m_cells->size() >= tallyStep) {
                m_talliedCells += m_cells->size();
                m_cells->clear();
            }
        if (!m_cells) {
            m_next = row + 1;
            return;
        }
        while (m_next < row)
            emptyRow(m_next++);
        setRowNumber(row);
        put(*m_cells, "<row r=\"", m_rowNumber, m_texts.spans);
        if (record) {
            if (!m_heightRecord || m_heightRecord->height != record->height ||
                m_heightRecord->customHeight != record->customHeight) {
                m_heightRecord = *record;
                m_height = heightAttributes(*record);
            }
            m_cells->append(m_height);
        }
        m_cells->append(">");
        m_open = true;
        m_next = row + 1;
    }
    void useFormat(std::uint32_t format) override {
        m_attribute = &m_texts.formatAttributes->at(format);
        m_numberStart = &(*m_texts.numberStarts)[format];
        m_textStart = &(*m_texts.textStarts)[format];
    }
    void number(int column, double value) override {
        if (!m_cells)
            return;
        put(*m_cells, "<c r=\"", columnNameOf(column), m_rowNumber, *m_numberStart);
        appendNumberTo(*m_cells, value);
        m_cells->append("</v></c>");
    }
    void text(int column, std::string_view text) override {
        if (text.empty())
            return;
        const std::size_t index = m_text++;
        if (m_cells) {
            put(*m_cells, "<c r=\"", columnNameOf(column), m_rowNumber, *m_textStart);
            appendIndexTo(*m_cells, index);
            m_cells->append("</v></c>");
        }
        if (!m_strings)
            return;
        *m_strings += "<si><t xml:space=\"preserve\">";
        const auto result = cellText.append(*m_strings, text, maxTextLength);
        *m_strings += "</t></si>";
        if (m_tally && m_strings->size() >= tallyStep) {
            m_talliedStrings += m_strings->size();
            m_strings->clear();
        }
        if (!m_errors || (!result.truncated && !result.replaced))
            return;
        std::string cell = columnNameOf(column);
        const auto end = std::to_chars(m_digits, m_digits + sizeof m_digits, m_next).ptr;
        cell.append(m_digits, end);
        if (result.truncated)
            m_errors->push_back("Text value exceeds the " + toString(std::int64_t(maxTextLength)) +
                                " character limit in cell " + cell + " and has been truncated.");
        if (result.replaced)
            m_errors->push_back("Invalid character(s) in cell " + cell + ".");
    }

    void empty(int column) override {
        if (m_cells)
            put(*m_cells, "<c r=\"", columnNameOf(column), m_rowNumber, *m_attribute,
                "\"><v></v></c>");
    }

    // Ends the range at row `last`, writing the rows it gave nothing for; the text cells it
    // gave.
    std::size_t finish(int last, std::size_t firstText) {
        closeRow();
        if (m_cells)
            while (m_next <= last)
                emptyRow(m_next++);
        return m_text - firstText;
    }

private:
    const std::string& columnNameOf(int column) const {
        return m_texts.columnNames.at(std::size_t(column));
    }
    void setRowNumber(int row) {
        const auto end = std::to_chars(m_digits, m_digits + sizeof m_digits, row + 1).ptr;
        m_rowNumber = std::string_view(m_digits, std::size_t(end - m_digits));
    }
    void emptyRow(int row) {
        setRowNumber(row);
        put(*m_cells, "<row r=\"", m_rowNumber, m_texts.spans, "></row>");
    }
    void closeRow() {
        if (m_open)
            m_cells->append("</row>");
        m_open = false;
    }

    static constexpr std::size_t tallyStep = 64 * 1024;

    const RangeTexts& m_texts;
    int m_next;         // the first row not yet written; past the row that is open
    std::size_t m_text; // the index of the next text cell
    CellsOut* m_cells;
    std::string* m_strings;
    std::vector<std::string>* m_errors;
    bool m_tally = false;
    std::size_t m_talliedCells = 0;
    std::size_t m_talliedStrings = 0;
    bool m_open = false;
    char m_digits[16];
    std::string_view m_rowNumber;
    std::optional<RowRecord> m_heightRecord;
    std::string m_height;
    const std::string* m_attribute = nullptr;   // `" s="N` of the format in use
    const std::string* m_numberStart = nullptr; // the same, opening a number's value
    const std::string* m_textStart = nullptr;   // the same, opening a text's index
};

// Streamed rows are written in ranges of this many rows, counted from the source's first row:
// the ranges never depend on the number of threads (and the bytes depend on neither). A block
// of compressed content makes the ranges it falls in whole, so they are kept small beside it.
constexpr int rowsPerRange = 128;

struct RowRange {
    int first;
    int last;
};

std::vector<RowRange> rangesOf(const RowSource& source) {
    std::vector<RowRange> ranges;
    for (std::int64_t first = source.firstRow(); first <= source.lastRow(); first += rowsPerRange)
        ranges.push_back(
            {int(first), int(std::min<std::int64_t>(first + rowsPerRange - 1, source.lastRow()))});
    return ranges;
}

// Runs a job on the workers (or at once without them) and hands back its result.
template <typename Job> auto runOn(ooxml::zip::CompressionWorkers* workers, Job job) {
    using Result = decltype(job());
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(job));
    auto result = task->get_future();
    if (workers)
        workers->run([task] { (*task)(); });
    else
        (*task)();
    return result;
}

// The digits of the numbers from `first` up to `end`, not included.
std::size_t digitsBetween(std::size_t first, std::size_t end) {
    std::size_t digits = 0;
    std::size_t width = 1;
    for (std::size_t low = 0, high = 10; first < end; ++width, low = high, high *= 10) {
        if (first >= high)
            continue;
        const std::size_t top = std::min(end, high);
        digits += (top - std::max(first, low)) * width;
        first = top;
    }
    return digits;
}

// What some rows of streamed rows give, taken before anything is written: their text cells,
// the bytes of the rows with their texts numbered from 0 and of their shared strings, the
// messages about texts that had to be changed.
struct RangeMeasure {
    RowRange rows;
    std::size_t texts = 0;
    std::size_t cells = 0;
    std::size_t strings = 0;
    std::vector<std::string> errors;
};

RangeMeasure measureRows(const RowSource& source, const RowRange rows, const RangeTexts& texts) {
    thread_local std::string strings;
    strings.clear();
    ByteCount cells;
    RangeMeasure measure;
    measure.rows = rows;
    RangeWriter<ByteCount> writer(texts, rows.first, 0, &cells, &strings, &measure.errors);
    writer.tally();
    source.emit(rows.first, rows.last, writer);
    measure.texts = writer.finish(rows.last, 0);
    measure.cells = writer.cellBytes();
    measure.strings = writer.stringBytes();
    return measure;
}

// The most bytes of either part that one piece of streamed rows makes, unless one row makes
// more: a block of compressed content makes each piece it falls in whole, and the next block
// the last of them again for its priming.
constexpr std::size_t largestPiece = 128 * 1024;

// A range of streamed rows in the pieces it is made in: whole, or where its rows are long
// (long texts), rows joined while they stay within largestPiece.
std::vector<RangeMeasure> measureRange(const RowSource& source, const RowRange range,
                                       const RangeTexts& texts) {
    RangeMeasure whole = measureRows(source, range, texts);
    if (std::max(whole.cells, whole.strings) <= largestPiece || range.first == range.last)
        return {std::move(whole)};
    std::vector<RangeMeasure> pieces;
    for (int row = range.first; row <= range.last; ++row) {
        RangeMeasure one = measureRows(source, {row, row}, texts);
        if (!pieces.empty()) {
            RangeMeasure& last = pieces.back();
            // Joined, the row's texts are numbered on from the piece's.
            const std::size_t cells = last.cells + one.cells - digitsBetween(0, one.texts) +
                                      digitsBetween(last.texts, last.texts + one.texts);
            if (std::max(cells, last.strings + one.strings) <= largestPiece) {
                last.rows.last = row;
                last.cells = cells;
                last.strings += one.strings;
                last.texts += one.texts;
                for (auto& error : one.errors)
                    last.errors.push_back(std::move(error));
                continue;
            }
        }
        pieces.push_back(std::move(one));
    }
    return pieces;
}

// One range's rows or its shared strings, made where the compression needs them.
class RangePart : public ooxml::zip::ContentMaker {
public:
    enum class Which { Cells, Strings };
    RangePart(std::shared_ptr<const RangeTexts> texts, const RowSource& source, RowRange range,
              std::size_t firstText, std::size_t size, Which which)
        : m_texts(std::move(texts)), m_source(source), m_range(range), m_firstText(firstText),
          m_size(size), m_which(which) {}

    std::size_t size() const override { return m_size; }
    void make(std::string& out) const override {
        RangeWriter<std::string> writer(*m_texts, m_range.first, m_firstText,
                                        m_which == Which::Cells ? &out : nullptr,
                                        m_which == Which::Strings ? &out : nullptr, nullptr);
        m_source.emit(m_range.first, m_range.last, writer);
        writer.finish(m_range.last, m_firstText);
    }

private:
    std::shared_ptr<const RangeTexts> m_texts;
    const RowSource& m_source;
    RowRange m_range;
    std::size_t m_firstText;
    std::size_t m_size;
    Which m_which;
};

// The measures of every range of streamed rows in the workbook, in the order they are written:
// taken on the workers, each range by the first worker free, and handed over one by one as
// soon as each is in, so that the pieces of the first ranges go to their sinks and are
// compressed while later ranges are still measured. A range that no worker has taken yet is
// measured by the thread that asks for it rather than waited for; that thread measures no
// other, so that it is never held up by a range it does not need yet.
class RangeMeasures {
public:
    struct Range {
        const RowSource* source;
        RowRange rows;
        std::shared_ptr<const RangeTexts> texts;
    };

    // The workers measure only where there are more rows than one range holds: rows that all
    // fit in one (a small report's few blocks of them) are measured sooner on the thread that
    // asks for them than a worker would start.
    RangeMeasures(std::vector<Range> ranges, ooxml::zip::CompressionWorkers* workers)
        : m_state(std::make_shared<State>(std::move(ranges))) {
        const std::size_t count = m_state->ranges.size();
        std::int64_t rows = 0;
        for (const Range& range : m_state->ranges)
            rows += range.rows.last - range.rows.first + 1;
        if (!workers || workers->threads() == 0 || rows <= rowsPerRange)
            return;
        // One job per worker, each taking the ranges one after another: a job for every range
        // would cost the workers more in handing over than the measures take.
        for (std::size_t i = 0; i < std::min<std::size_t>(workers->threads(), count); ++i)
            m_jobs.push_back(runOn(workers, [state = m_state] {
                while (state->measureNext()) {
                }
            }));
    }
    // The jobs still under way refer to the row sources: they stop taking ranges and are
    // waited for.
    ~RangeMeasures() {
        m_state->next.store(m_state->ranges.size());
        for (auto& job : m_jobs)
            job.wait();
    }
    RangeMeasures(const RangeMeasures&) = delete;
    RangeMeasures& operator=(const RangeMeasures&) = delete;

    std::size_t size() const { return m_state->ranges.size(); }
    // The text cells of range k; rethrows what its measure threw.
    std::size_t texts(std::size_t k) { return measured(k).texts; }
    // The pieces of range k, handed over once: they are not held after.
    std::vector<RangeMeasure> take(std::size_t k) { return std::move(measured(k).pieces); }

private:
    struct Slot {
        std::vector<RangeMeasure> pieces;
        std::size_t texts = 0;
        std::exception_ptr failure;
        std::atomic<bool> done{false};
        std::promise<void> doneSignal;
        std::future<void> doneFuture = doneSignal.get_future();
    };
    struct State {
        explicit State(std::vector<Range> r) : ranges(std::move(r)), slots(ranges.size()) {}
        // Takes the next range no one has taken and measures it; false when none is left.
        bool measureNext() {
            const std::size_t k = next.fetch_add(1);
            if (k >= ranges.size())
                return false;
            measure(k);
            return true;
        }
        // Range k, unless someone has taken it.
        void measureIfFree(std::size_t k) {
            std::size_t expected = k;
            if (next.compare_exchange_strong(expected, k + 1))
                measure(k);
        }
        void measure(std::size_t k) {
            Slot& slot = slots[k];
            try {
                const Range& range = ranges[k];
                slot.pieces = measureRange(*range.source, range.rows, *range.texts);
                for (const RangeMeasure& piece : slot.pieces)
                    slot.texts += piece.texts;
            } catch (...) {
                slot.failure = std::current_exception();
            }
            slot.done.store(true, std::memory_order_release);
            slot.doneSignal.set_value();
        }

        std::vector<Range> ranges;
        std::vector<Slot> slots;
        std::atomic<std::size_t> next{0}; // the first range not yet taken
    };

    Slot& measured(std::size_t k) {
        Slot& slot = m_state->slots.at(k);
        if (!slot.done.load(std::memory_order_acquire)) {
            if (m_jobs.empty()) // measured here, in order, up to this one
                while (!slot.done.load(std::memory_order_acquire) && m_state->measureNext()) {
                }
            else
                m_state->measureIfFree(k);
            slot.doneFuture.wait();
        }
        if (slot.failure)
            std::rethrow_exception(slot.failure);
        return slot;
    }

    std::shared_ptr<State> m_state;
    std::vector<std::future<void>> m_jobs;
};

// Writes the worksheets and the shared strings in the same pass, so that the index of a text
// cell is simply the count of text cells written before it. Both go out in pieces of about
// pieceSize bytes into their sinks, so no part is ever held whole. Streamed rows are written on
// the workers, range by range, and joined in order.
class CellWriter {
public:
    CellWriter(Workbook& book, ooxml::zip::ContentSink& strings,
               ooxml::zip::CompressionWorkers* workers)
        : m_book(book), m_sink(strings), m_workers(workers) {
        auto attributes = std::make_shared<std::vector<std::string>>();
        auto numberStarts = std::make_shared<std::vector<std::string>>();
        auto textStarts = std::make_shared<std::vector<std::string>>();
        for (std::size_t i = 0; i < book.cellFormats().size(); ++i) {
            attributes->push_back("\" s=\"" + toString(std::int64_t(i)));
            numberStarts->push_back(attributes->back() + "\" t=\"n\"><v>");
            textStarts->push_back(attributes->back() + "\" t=\"s\"><v>");
        }
        m_formatAttributes = attributes;
        for (std::size_t i = 0; i < book.worksheetCount(); ++i) {
            SheetPlan& plan = m_sheets.emplace_back();
            plan.extent = extentOf(book.worksheet(i));
            auto texts = std::make_shared<RangeTexts>();
            for (int c = 0; c <= plan.extent.lastColumn; ++c)
                texts->columnNames.push_back(columnName(c));
            texts->formatAttributes = attributes;
            texts->numberStarts = numberStarts;
            texts->textStarts = textStarts;
            texts->spans = "\" spans=\"" + toString(plan.extent.firstColumn + 1) + ":" +
                           toString(plan.extent.lastColumn + 1) + "\"";
            plan.texts = std::move(texts);
        }
        startSharedStrings();
    }

    void worksheet(Worksheet& sheet, ooxml::zip::ContentSink& out, RowsAfterSaving rows);
    // Ends the shared-strings part; writes nothing when no text cell exists. Call once, last.
    void finishSharedStrings();
    std::size_t textCells() const { return m_textCells; }

private:
    void putColumns(std::string& out, const Worksheet& sheet, const Extent& extent) const;
    void putRows(std::string& out, ooxml::zip::ContentSink& sink, Worksheet& sheet,
                 const Extent& extent, RowsAfterSaving rows);
    void putStreamedRows(std::string& out, ooxml::zip::ContentSink& sink, const Worksheet& sheet,
                         std::size_t source);
    void putCell(std::string& out, const Cell& cell, std::string_view column, std::string_view row);
    void putSharedString(const Cell& cell, std::string_view column, std::string_view row);
    void putPageMargins(std::string& out, const Worksheet& sheet) const;
    void startSharedStrings();
    // Counts the text cells of the ranges measured in order from the first not yet counted on,
    // up to range `end`; once all are counted, starts the shared-strings part.
    void countTexts(std::size_t end);
    void startSharedStringsPart();
    // Hands the shared strings held to their sink (or keeps them for it) once they have grown
    // to `atLeast` bytes.
    void spillStrings(std::size_t atLeast);
    void writeStringsMade(std::shared_ptr<const ooxml::zip::ContentMaker> piece);

    // Hands the text to the sink once it has grown to a piece.
    static void spill(std::string& text, ooxml::zip::ContentSink& sink, std::size_t atLeast) {
        if (text.size() >= atLeast) {
            sink.write(text);
            text.clear();
        }
    }

    static constexpr std::size_t pieceSize = 256 * 1024;

    // A worksheet's extent and what its streamed rows are written with, taken before any
    // sheet is written; where the ranges of each of its sources lie among the measures.
    struct SheetPlan {
        Extent extent;
        std::shared_ptr<const RangeTexts> texts;
        std::vector<std::pair<std::size_t, std::size_t>> ranges; // first and end, by source
    };

    // What the shared-strings part is given before its start can be written, which holds the
    // count of every text cell: held, or made on demand.
    struct HeldStrings {
        std::string bytes;
        std::shared_ptr<const ooxml::zip::ContentMaker> made;
    };
    // The most bytes of shared strings kept so: past it the count is waited for.
    static constexpr std::size_t mostHeldStrings = 4 * pieceSize;

    Workbook& m_book;
    ooxml::zip::ContentSink& m_sink; // the shared-strings part
    ooxml::zip::CompressionWorkers* m_workers;
    std::shared_ptr<const std::vector<std::string>> m_formatAttributes; // `" s="N` for format N
    std::vector<SheetPlan> m_sheets;
    std::string m_strings;       // shared strings not yet handed to m_sink
    std::size_t m_textCount = 0; // text cells of the whole workbook, once all are counted
    std::size_t m_textCells = 0; // text cells written so far
    std::optional<RangeMeasures> m_measures; // of every range of streamed rows, in order
    std::size_t m_counted = 0;               // ranges whose text cells m_textCount holds
    bool m_stringsStarted = false;           // whether the part's start went to m_sink
    std::vector<HeldStrings> m_heldStrings;  // what comes after it, until then
    std::size_t m_heldStringBytes = 0;
};

void CellWriter::worksheet(Worksheet& sheet, ooxml::zip::ContentSink& sink,
                           RowsAfterSaving rowsAfter) {
    const Extent extent = m_sheets.at(sheet.index()).extent;
    const bool single =
        extent.firstRow == extent.lastRow && extent.firstColumn == extent.lastColumn;
    const bool selected = m_book.activeWorksheet() == &sheet;

    std::string out;
    out.reserve(pieceSize + 64 * 1024);

    put(out, declaration, "<worksheet xmlns=\"", mainNamespace, "\" xmlns:r=\"",
        documentRelationshipsNamespace, "\">");
    put(out, "<dimension ref=\"", cellName(extent.firstRow, extent.firstColumn));
    if (!single)
        put(out, ":", cellName(extent.lastRow, extent.lastColumn));
    out += "\" />";
    put(out, "<sheetViews><sheetView workbookViewId=\"0\"", selected ? " tabSelected=\"1\"" : "",
        "><selection activeCell=\"A1\" sqref=\"A1\" /></sheetView></sheetViews>");
    out += "<sheetFormatPr baseColWidth=\"10\" defaultColWidth=\"";
    appendFixed2(out, m_book.millimetresToCharacters(sheet.defaultColumnWidth()));
    out += "\" defaultRowHeight=\"";
    appendFixed2(out, double(sheet.defaultRowHeight()) * pointsPerMillimetre);
    out += "\" customHeight=\"true\" />";
    putColumns(out, sheet, extent);
    putRows(out, sink, sheet, extent, rowsAfter);
    putPageMargins(out, sheet);
    out += "<pageSetup paperSize=\"9\" scale=\"100\" orientation=\"portrait\" "
           "firstPageNumber=\"1\" />";
    out += "</worksheet>";
    sink.write(out);
}

void CellWriter::putColumns(std::string& out, const Worksheet& sheet, const Extent& extent) const {
    out += "<cols>";
    const auto& records = sheet.columns();
    auto record = records.begin();
    for (int c = 0; c <= extent.lastColumn; ++c) {
        while (record != records.end() && record->first < c)
            ++record;
        // A record's own width counts only when it is custom.
        const bool custom =
            record != records.end() && record->first == c && record->second.customWidth;
        const std::string number = toString(c + 1);
        put(out, "<col min=\"", number, "\" max=\"", number, "\" width=\"");
        appendFixed2(out, m_book.millimetresToCharacters(custom ? record->second.width
                                                                : sheet.defaultColumnWidth()));
        out += "\" ";
        if (custom)
            out += "customWidth=\"1\" ";
        out += " />";
    }
    out += "</cols>";
}

void CellWriter::putRows(std::string& out, ooxml::zip::ContentSink& sink, Worksheet& sheet,
                         const Extent& extent, RowsAfterSaving rowsAfter) {
    const std::vector<std::string>& columnNames = m_sheets.at(sheet.index()).texts->columnNames;
    const std::string& spans = m_sheets.at(sheet.index()).texts->spans;

    out += "<sheetData>";
    const auto& rows = sheet.rows();
    const auto& sources = sheet.streamedRows();
    auto source = sources.begin();
    auto next = rows.begin();
    char digits[16];
    for (int r = extent.firstRow; r <= extent.lastRow; ++r) {
        if (source != sources.end() && (*source)->firstRow() == r) {
            if (next != rows.end() && next->first <= (*source)->lastRow())
                throw WorkbookError("Worksheet \"" + sheet.name() +
                                    "\" holds rows where its streamed rows lie.");
            putStreamedRows(out, sink, sheet, std::size_t(source - sources.begin()));
            r = (*source)->lastRow();
            ++source;
            continue;
        }
        const auto end = std::to_chars(digits, digits + sizeof digits, r + 1).ptr;
        const std::string_view number(digits, std::size_t(end - digits));
        put(out, "<row r=\"", number, spans);
        const WorksheetRow* row = nullptr;
        if (next != rows.end() && next->first == r) {
            row = &next->second;
            ++next;
        }
        if (row && row->record)
            out += heightAttributes(*row->record);
        out += ">";
        if (row)
            for (const auto& cell : row->cells)
                putCell(out, cell, columnNames[std::size_t(cell.column)], number);
        out += "</row>";
        spill(out, sink, pieceSize);
        if (row && rowsAfter == RowsAfterSaving::Released)
            sheet.releaseRowsBefore(r + 1); // `next` lies below, untouched
    }
    out += "</sheetData>";
}

// The streamed rows go to the sinks as pieces that the compression makes range by range on
// the workers, their sizes and text cells known from the measures.
void CellWriter::putStreamedRows(std::string& out, ooxml::zip::ContentSink& sink,
                                 const Worksheet& sheet, std::size_t sourceIndex) {
    const RowSource& source = *sheet.streamedRows().at(sourceIndex);
    const SheetPlan& plan = m_sheets.at(sheet.index());
    const auto [first, end] = plan.ranges.at(sourceIndex);
    sink.write(out);
    out.clear();
    spillStrings(0);
    using Which = RangePart::Which;
    for (std::size_t k = first; k < end; ++k) {
        for (const RangeMeasure& measure : m_measures->take(k)) {
            // Measured with its texts numbered from 0; they are numbered from here.
            const std::size_t cells = measure.cells +
                                      digitsBetween(m_textCells, m_textCells + measure.texts) -
                                      digitsBetween(0, measure.texts);
            sink.writeMade(std::make_shared<RangePart>(plan.texts, source, measure.rows,
                                                       m_textCells, cells, Which::Cells));
            if (measure.strings > 0)
                writeStringsMade(std::make_shared<RangePart>(plan.texts, source, measure.rows,
                                                             m_textCells, measure.strings,
                                                             Which::Strings));
            m_textCells += measure.texts;
            for (const auto& error : measure.errors)
                m_book.logError(error);
        }
        countTexts(k + 1);
    }
}

void CellWriter::putCell(std::string& out, const Cell& cell, std::string_view column,
                         std::string_view row) {
    put(out, "<c r=\"", column, row, m_formatAttributes->at(cell.format));
    switch (cell.content) {
    case CellContent::Empty:
        out += "\"><v></v></c>";
        break;
    case CellContent::Number:
        out += "\" t=\"n\"><v>";
        appendNumber15(out, cell.number);
        out += "</v></c>";
        break;
    case CellContent::Text:
        out += "\" t=\"s\"><v>";
        appendInteger(out, std::int64_t(m_textCells));
        out += "</v></c>";
        putSharedString(cell, column, row);
        break;
    }
}

void CellWriter::putSharedString(const Cell& cell, std::string_view column, std::string_view row) {
    m_strings += "<si><t xml:space=\"preserve\">";
    const auto result = cellText.append(m_strings, cell.text, maxTextLength);
    m_strings += "</t></si>";
    spillStrings(pieceSize);
    ++m_textCells;
    const auto name = [&] { return std::string(column) + std::string(row); };
    if (result.truncated)
        m_book.logError("Text value exceeds the " + toString(std::int64_t(maxTextLength)) +
                        " character limit in cell " + name() + " and has been truncated.");
    if (result.replaced)
        m_book.logError("Invalid character(s) in cell " + name() + ".");
}

void CellWriter::putPageMargins(std::string& out, const Worksheet& sheet) const {
    // Millimetres back to inches at extended precision, then the double that prints.
    const auto inches = [](double millimetres) { return double(millimetres / 25.4L); };
    const PageMargins& m = sheet.pageMargins();
    const std::pair<std::string_view, double> margins[] = {
        {"left", m.left},     {"right", m.right},   {"top", m.top},
        {"bottom", m.bottom}, {"header", m.header}, {"footer", m.footer}};
    out += "<pageMargins";
    for (const auto& [name, millimetres] : margins) {
        put(out, " ", name, "=\"");
        appendGeneral17(out, inches(millimetres));
        out += "\"";
    }
    out += " />";
}

// The count of text cells comes first in the part: the held cells are counted before the
// sheets are written, the streamed rows range by range as their measures come in, and the
// part is given nothing until all are counted.
void CellWriter::startSharedStrings() {
    for (std::size_t i = 0; i < m_book.worksheetCount(); ++i)
        for (const auto& [index, row] : m_book.worksheet(i).rows())
            for (const auto& cell : row.cells)
                if (cell.content == CellContent::Text)
                    ++m_textCount;
    if (m_textCount > 0) // the held cells' strings gather here, the streamed ones are made
        m_strings.reserve(pieceSize + 64 * 1024);
    std::vector<RangeMeasures::Range> ranges;
    for (std::size_t i = 0; i < m_book.worksheetCount(); ++i)
        for (const auto& source : m_book.worksheet(i).streamedRows()) {
            const std::size_t first = ranges.size();
            for (const RowRange range : rangesOf(*source))
                ranges.push_back({source.get(), range, m_sheets[i].texts});
            m_sheets[i].ranges.emplace_back(first, ranges.size());
        }
    m_measures.emplace(std::move(ranges), m_workers);
    // Without workers every range is measured here and now, as it would be when asked for.
    if (!m_workers || m_workers->threads() == 0)
        countTexts(m_measures->size());
    else
        countTexts(0);
}

void CellWriter::countTexts(std::size_t end) {
    for (; m_counted < end; ++m_counted)
        m_textCount += m_measures->texts(m_counted);
    if (m_stringsStarted || m_counted < m_measures->size())
        return;
    startSharedStringsPart();
}

void CellWriter::startSharedStringsPart() {
    m_stringsStarted = true;
    if (m_textCount == 0)
        return;
    const std::string count = toString(std::int64_t(m_textCount));
    std::string start;
    put(start, declaration, "<sst xmlns=\"", mainNamespace, "\" count=\"", count,
        "\" uniqueCount=\"", count, "\">");
    m_sink.write(start);
    for (HeldStrings& held : m_heldStrings)
        held.made ? m_sink.writeMade(std::move(held.made)) : m_sink.write(held.bytes);
    std::vector<HeldStrings>().swap(m_heldStrings);
    m_heldStringBytes = 0;
}

void CellWriter::spillStrings(std::size_t atLeast) {
    if (m_strings.empty() || m_strings.size() < atLeast)
        return;
    if (m_stringsStarted) {
        m_sink.write(m_strings);
        m_strings.clear();
        return;
    }
    m_heldStringBytes += m_strings.size();
    m_heldStrings.push_back({std::move(m_strings), nullptr});
    m_strings = std::string();
    m_strings.reserve(pieceSize + 64 * 1024);
    if (m_heldStringBytes > mostHeldStrings)
        countTexts(m_measures->size());
}

void CellWriter::writeStringsMade(std::shared_ptr<const ooxml::zip::ContentMaker> piece) {
    if (m_stringsStarted)
        m_sink.writeMade(std::move(piece));
    else
        m_heldStrings.push_back({{}, std::move(piece)});
}

void CellWriter::finishSharedStrings() {
    countTexts(m_measures->size());
    if (m_textCount == 0)
        return;
    m_strings += "</sst>";
    m_sink.write(m_strings);
    m_strings.clear();
}

} // namespace

std::string contentTypesPart(const Workbook& book) {
    std::string out = packageStart();
    put(out, "<Types xmlns=\"", contentTypesNamespace, "\">", crlf);
    put(out,
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\" />",
        crlf);
    put(out, "<Default Extension=\"xml\" ContentType=\"application/xml\" />", crlf);
    put(out,
        "<Default Extension=\"vml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\" />",
        crlf);
    put(out,
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\" />",
        crlf);
    for (std::size_t n = 1; n <= book.worksheetCount(); ++n)
        put(out, "<Override PartName=\"/xl/worksheets/sheet", toString(std::int64_t(n)),
            ".xml\" "
            "ContentType=\"application/"
            "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\" />",
            crlf);
    put(out,
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\" "
        "/>",
        crlf);
    put(out,
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\" />",
        crlf);
    out += "<Override PartName=\"/docProps/core.xml\" "
           "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\" />";
    out += "</Types>";
    return out;
}

std::string packageRelationshipsPart() {
    std::string out = packageStart();
    put(out, "<Relationships xmlns=\"", packageRelationshipsNamespace, "\">", crlf);
    put(out, "<Relationship Id=\"rId1\" Target=\"xl/workbook.xml\" Type=\"", officeDocumentType,
        "\" />", crlf);
    put(out, "<Relationship Id=\"rId2\" Target=\"docProps/core.xml\" Type=\"", corePropertiesType,
        "\" />", crlf);
    out += "</Relationships>";
    return out;
}

std::string workbookRelationshipsPart(const Workbook& book, bool withSharedStrings) {
    std::string out = packageStart();
    put(out, "<Relationships xmlns=\"", packageRelationshipsNamespace, "\">", crlf);
    const std::int64_t sheets = std::int64_t(book.worksheetCount());
    for (std::int64_t n = 1; n <= sheets; ++n)
        put(out, "  <Relationship Id=\"rId", toString(n), "\" Target=\"worksheets/sheet",
            toString(n), ".xml\" Type=\"", worksheetType, "\" />", crlf);
    put(out, "  <Relationship Id=\"rId", toString(sheets + 1), "\" Target=\"styles.xml\" Type=\"",
        stylesType, "\" />", crlf);
    if (withSharedStrings)
        put(out, "  <Relationship Id=\"rId", toString(sheets + 2),
            "\" Target=\"sharedStrings.xml\" Type=\"", sharedStringsType, "\" />", crlf);
    out += "</Relationships>";
    return out;
}

std::string workbookPart(const Workbook& book) {
    std::string out(declaration);
    put(out, "<workbook xmlns=\"", mainNamespace, "\" xmlns:r=\"", documentRelationshipsNamespace,
        "\">");
    put(out, "<fileVersion appName=\"", applicationName, "\" />");
    out += "<workbookPr defaultThemeVersion=\"124226\" />";
    out += "<bookViews><workbookView xWindow=\"480\" yWindow=\"90\" windowWidth=\"15195\" "
           "windowHeight=\"12525\"";
    if (const Worksheet* active = book.activeWorksheet())
        put(out, " activeTab=\"", toString(std::int64_t(active->index())), "\"");
    out += "/></bookViews>";
    out += "<sheets>";
    for (std::size_t i = 0; i < book.worksheetCount(); ++i) {
        const std::string n = toString(std::int64_t(i + 1));
        out += "<sheet name=\"";
        cellText.append(out, book.worksheet(i).name());
        put(out, "\" sheetId=\"", n, "\" r:id=\"rId", n, "\" />");
    }
    out += "</sheets>";
    out += "<calcPr calcId=\"114210\" />";
    out += "</workbook>";
    return out;
}

std::string stylesPart(const Workbook& book) {
    std::string out(declaration);
    put(out, "<styleSheet xmlns=\"", mainNamespace, "\">");
    putFonts(out, book.fonts());
    putFills(out);
    putBorders(out);
    out += "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
           "borderId=\"0\" /></cellStyleXfs>";
    putCellFormats(out, book.cellFormats());
    out += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\" />"
           "</cellStyles>";
    out += "<dxfs count=\"0\" />";
    out += "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
           "defaultPivotStyle=\"PivotStyleLight16\" />";
    out += "</styleSheet>";
    return out;
}

std::string corePropertiesPart() {
    std::string out(declaration);
    put(out, "<cp:coreProperties xmlns:cp=\"", corePropertiesNamespace,
        "\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">");
    out += "</cp:coreProperties>";
    return out;
}

std::size_t writeCellParts(Workbook& book, const std::vector<ooxml::zip::ContentSink*>& worksheets,
                           ooxml::zip::ContentSink& sharedStrings, RowsAfterSaving rows,
                           ooxml::zip::CompressionWorkers* workers) {
    if (worksheets.size() != book.worksheetCount())
        throw WorkbookError("One sink per worksheet is needed");
    CellWriter writer(book, sharedStrings, workers);
    for (std::size_t i = 0; i < book.worksheetCount(); ++i)
        writer.worksheet(book.worksheet(i), *worksheets[i], rows);
    writer.finishSharedStrings();
    return writer.textCells();
}

CellParts cellParts(Workbook& book) {
    CellParts parts;
    parts.worksheets.resize(book.worksheetCount());
    std::vector<ooxml::zip::TextSink> sheetSinks;
    sheetSinks.reserve(parts.worksheets.size());
    std::vector<ooxml::zip::ContentSink*> sinks;
    for (auto& part : parts.worksheets)
        sinks.push_back(&sheetSinks.emplace_back(part));
    ooxml::zip::TextSink strings(parts.sharedStrings);
    parts.textCells = writeCellParts(book, sinks, strings);
    return parts;
}

// The earliest time a ZIP entry can carry, as a local time: libzip turns the time back into
// the entry's local date and time, so every entry reads 1980-01-01 00:00 in any time zone.
std::time_t earliestEntryTime() {
    std::tm start{};
    start.tm_year = 80;
    start.tm_mon = 0;
    start.tm_mday = 1;
    start.tm_isdst = -1;
    return std::mktime(&start);
}

namespace {

constexpr std::string_view sharedStringsName = "xl/sharedStrings.xml";

std::string worksheetName(std::size_t n) {
    return "xl/worksheets/sheet" + toString(std::int64_t(n)) + ".xml";
}

// The entries before the shared strings, and the one between them and the worksheets.
std::vector<ooxml::zip::Entry> leadingEntries(const Workbook& book, bool withSharedStrings) {
    std::vector<ooxml::zip::Entry> entries;
    entries.push_back({"[Content_Types].xml", contentTypesPart(book)});
    entries.push_back({"_rels/.rels", packageRelationshipsPart()});
    entries.push_back(
        {"xl/_rels/workbook.xml.rels", workbookRelationshipsPart(book, withSharedStrings)});
    entries.push_back({"xl/workbook.xml", workbookPart(book)});
    entries.push_back({"xl/styles.xml", stylesPart(book)});
    return entries;
}

} // namespace

std::vector<ooxml::zip::Entry> packageEntries(Workbook& book) {
    CellParts cells = cellParts(book);
    const bool withSharedStrings = cells.textCells > 0;
    std::vector<ooxml::zip::Entry> entries = leadingEntries(book, withSharedStrings);
    if (withSharedStrings)
        entries.push_back({std::string(sharedStringsName), std::move(cells.sharedStrings)});
    entries.push_back({"docProps/core.xml", corePropertiesPart()});
    for (std::size_t n = 0; n < cells.worksheets.size(); ++n)
        entries.push_back({worksheetName(n + 1), std::move(cells.worksheets[n])});
    return entries;
}

namespace {

// Hands the package's entries in their order to layOut while the cell parts are still being
// compressed on the workers: the parts before them whole, each cell part with its deflater.
template <typename LayOut>
auto layOutPackage(Workbook& book, int level, unsigned threads, RowsAfterSaving rows,
                   LayOut layOut) {
    using ooxml::zip::ArchiveEntry;
    using ooxml::zip::Deflater;
    const std::time_t time = earliestEntryTime();
    const auto whole = [&](ooxml::zip::Entry entry) {
        Deflater deflater(std::move(entry.name), level, time);
        deflater.write(entry.data);
        return ArchiveEntry{deflater.finish(), nullptr};
    };
    try {
        // The cell parts are compressed while they are written, all at once: only their
        // compressed bytes are ever held.
        ooxml::zip::CompressionWorkers workers(threads);
        std::vector<std::unique_ptr<Deflater>> sheets;
        std::vector<ooxml::zip::ContentSink*> sinks;
        for (std::size_t n = 0; n < book.worksheetCount(); ++n) {
            sheets.push_back(
                std::make_unique<Deflater>(worksheetName(n + 1), level, time, &workers));
            sinks.push_back(sheets.back().get());
        }
        Deflater strings{std::string(sharedStringsName), level, time, &workers};
        const bool withSharedStrings = writeCellParts(book, sinks, strings, rows, &workers) > 0;

        std::vector<ArchiveEntry> entries;
        for (auto& entry : leadingEntries(book, withSharedStrings))
            entries.push_back(whole(std::move(entry)));
        if (withSharedStrings)
            entries.push_back({{}, &strings});
        entries.push_back(whole({"docProps/core.xml", corePropertiesPart()}));
        for (auto& sheet : sheets)
            entries.push_back({{}, sheet.get()});
        return layOut(std::move(entries));
    } catch (const ooxml::zip::ArchiveError& e) {
        throw WorkbookError(e.what());
    }
}

} // namespace

std::string package(Workbook& book, int level, unsigned threads, RowsAfterSaving rows) {
    return layOutPackage(book, level, threads, rows,
                         [](std::vector<ooxml::zip::ArchiveEntry> entries) {
                             std::vector<ooxml::zip::DeflatedEntry> finished;
                             for (auto& entry : entries)
                                 finished.push_back(entry.deflater ? entry.deflater->finish()
                                                                   : std::move(entry.finished));
                             return ooxml::zip::writeDeflatedArchive(std::move(finished));
                         });
}

void package(Workbook& book, ooxml::zip::ContainerOutput& out, int level, unsigned threads,
             RowsAfterSaving rows) {
    layOutPackage(book, level, threads, rows,
                  [&out](std::vector<ooxml::zip::ArchiveEntry> entries) {
                      ooxml::zip::writeDeflatedArchive(std::move(entries), out);
                  });
}

} // namespace talvinor::xlsx

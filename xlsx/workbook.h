#pragma once

#include "store/file_writer.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talvinor::xlsx {

// An operation the workbook refuses: a rejected sheet name, a cell outside the sheet, a file
// that already exists, a package that could not be built. The message says which.
class WorkbookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Lengths inside the model are millimetres; these convert the units the operations take.
inline constexpr double millimetresPerPoint = 25.4 / 72.0;
inline constexpr double pointsPerMillimetre = 72.0 / 25.4;
// One character of column width, in multiples of the default font's size.
inline constexpr double characterWidthPerFontPoint = 0.5484375;
// One line unit of column width is this much wider than a plain multiple of the font size.
inline constexpr double lineUnitPadding = 0.3;

// The largest sheet the file format can hold.
inline constexpr int maxRows = 1048576;
inline constexpr int maxColumns = 16384;

enum class FontStyle : std::uint8_t { Bold = 1, Italic = 2, StrikeOut = 4, Underline = 8 };

// A set of font styles: FontStyles() is regular, FontStyle::Bold | FontStyle::Italic both.
class FontStyles {
public:
    constexpr FontStyles() = default;
    constexpr FontStyles(FontStyle style) : m_bits(std::uint8_t(style)) {}
    constexpr bool has(FontStyle style) const { return (m_bits & std::uint8_t(style)) != 0; }
    constexpr FontStyles operator|(FontStyles other) const {
        return fromBits(m_bits | other.m_bits);
    }
    constexpr bool operator==(const FontStyles&) const = default;

private:
    static constexpr FontStyles fromBits(int bits) {
        FontStyles s;
        s.m_bits = std::uint8_t(bits);
        return s;
    }
    std::uint8_t m_bits = 0;
};

constexpr FontStyles operator|(FontStyle a, FontStyle b) {
    return FontStyles(a) | b;
}

enum class FontPosition : std::uint8_t { Normal, Superscript, Subscript };

struct Font {
    std::string name;
    double size = 10; // points
    FontStyles style;
    std::uint32_t colour = 0; // 24-bit, red in the low byte, blue in the high byte; 0 is black
    FontPosition position = FontPosition::Normal;

    bool operator==(const Font&) const = default;
};

enum class HorizontalAlignment : std::uint8_t { Default, Left, Center, Right };

// A cell format records only the properties it sets.
struct CellFormat {
    std::optional<std::uint32_t> font; // index into the font list
    std::optional<HorizontalAlignment> horizontal;
    bool locked = true; // protection; not written while the sheet is unprotected

    bool operator==(const CellFormat&) const = default;
};

// Four bytes wide although three values fit one: the cell packs it into one word with the
// column, and the Windows ABI packs bit-fields only when their types are of one size.
enum class CellContent : std::uint32_t { Empty, Number, Text };

// A cell's text in 16 bytes: up to 15 bytes in place (an item such as «нп1234567а» fits), a
// longer text on the heap. A report holds millions of them.
class CellText {
public:
    CellText() { m_bytes[tagAt] = 0; }
    CellText(const CellText& other) : CellText() { assign(other.view()); }
    CellText(CellText&& other) noexcept {
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        other.m_bytes[tagAt] = 0;
    }
    CellText& operator=(const CellText& other) {
        if (this != &other)
            assign(other.view());
        return *this;
    }
    CellText& operator=(CellText&& other) noexcept {
        if (this != &other) {
            release();
            std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
            other.m_bytes[tagAt] = 0;
        }
        return *this;
    }
    ~CellText() { release(); }

    // Throws WorkbookError for a text of 4 GiB or more.
    void assign(std::string_view text);
    void clear() {
        release();
        m_bytes[tagAt] = 0;
    }

    std::string_view view() const {
        if (!onHeap())
            return {m_bytes, std::size_t(std::uint8_t(m_bytes[tagAt]))};
        return {heapBytes(), heapSize()};
    }
    operator std::string_view() const { return view(); }
    bool empty() const { return view().empty(); }
    std::size_t size() const { return view().size(); }

    friend bool operator==(const CellText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const CellText& a, const CellText& b) { return a.view() == b.view(); }
    friend std::string operator+(std::string a, const CellText& b) { return a.append(b.view()); }
    friend std::string operator+(const CellText& a, std::string_view b) {
        return std::string(a.view()).append(b);
    }
    template <typename Stream> friend Stream& operator<<(Stream& out, const CellText& text) {
        out << text.view();
        return out;
    }

private:
    // The last byte tells the form: the length of a text in place, or onHeapTag; on the heap
    // the first eight bytes hold the pointer and the next four the length.
    static constexpr std::size_t tagAt = 15;
    static constexpr char onHeapTag = char(0xFF);

    bool onHeap() const { return m_bytes[tagAt] == onHeapTag; }
    char* heapBytes() const {
        char* bytes;
        std::memcpy(&bytes, m_bytes, sizeof bytes);
        return bytes;
    }
    std::uint32_t heapSize() const {
        std::uint32_t size;
        std::memcpy(&size, m_bytes + 8, sizeof size);
        return size;
    }
    void release() {
        if (onHeap())
            delete[] heapBytes();
    }

    alignas(8) char m_bytes[16];
};

// 24 bytes a cell: the column and the content share a word, the number and the text a place.
struct Cell {
    int column : 24 = 0;
    CellContent content : 8 = CellContent::Empty;
    std::uint32_t format = 0; // index into the cell-format list
    union {
        double number; // while the content is Number
        CellText text; // otherwise; UTF-8 as written, escaped and checked only when written out
    };

    Cell() : text() {}
    Cell(const Cell& other) : column(other.column), content(other.content), format(other.format) {
        if (content == CellContent::Number)
            number = other.number;
        else
            new (&text) CellText(other.text);
    }
    Cell(Cell&& other) noexcept
        : column(other.column), content(other.content), format(other.format) {
        if (content == CellContent::Number)
            number = other.number;
        else
            new (&text) CellText(std::move(other.text));
    }
    Cell& operator=(Cell other) noexcept {
        this->~Cell();
        return *new (this) Cell(std::move(other));
    }
    ~Cell() {
        if (content != CellContent::Number)
            text.~CellText();
    }

    void setNumber(double value) {
        if (content != CellContent::Number)
            text.~CellText();
        content = CellContent::Number;
        number = value;
    }
    // An empty text makes an empty cell.
    void setText(std::string_view value) {
        if (content == CellContent::Number)
            new (&text) CellText();
        text.assign(value);
        content = value.empty() ? CellContent::Empty : CellContent::Text;
    }
};
static_assert(sizeof(Cell) == 24);

// Heights and widths are kept in millimetres, single precision, as the model states them.
struct RowRecord {
    float height = 0;
    bool customHeight = true;
};

// The record Worksheet::setRowHeight gives a row of that many points.
RowRecord customRowHeight(double points);

struct ColumnRecord {
    float width = 0;
    bool customWidth = true;
};

// The cells of one row in column order, and the row's record when it has one. A row exists in
// the sheet only once it holds a cell or a record.
struct WorksheetRow {
    std::vector<Cell> cells;
    std::optional<RowRecord> record;
};

// Page margins in millimetres, kept as doubles.
struct PageMargins {
    double left;
    double right;
    double top;
    double bottom;
    double header;
    double footer;
};

class Workbook;

// Where a row source hands its cells: rows in ascending order, the cells of a row in
// ascending column order, each cell in the format set last.
class RowSink {
public:
    virtual ~RowSink() = default;
    // Opens the row; the record, when not null, is the row's height.
    virtual void startRow(int row, const RowRecord* record) = 0;
    // The format of the cells that follow (an index into the cell-format list); 0 until set.
    virtual void useFormat(std::uint32_t format) = 0;
    virtual void number(int column, double value) = 0;
    // A text cell; an empty text is no cell.
    virtual void text(int column, std::string_view text) = 0;
    // A cell that holds nothing but its format.
    virtual void empty(int column) = 0;
};

// Rows that a worksheet writes straight from where they come from, never held as cells: the
// report's item grid, millions of cells. No row the sheet holds lies among them. The writer
// asks for them in ranges of rows, several ranges at once on its worker threads and the same
// range more than once (first to measure them, then to write each part, and again where a
// range straddles two blocks of compressed content): each call must give the same cells.
class RowSource {
public:
    virtual ~RowSource() = default;
    // The rows it covers, all of them written even where it gives nothing.
    virtual int firstRow() const = 0;
    virtual int lastRow() const = 0;
    // The columns its cells lie in, taken into the sheet's extent.
    virtual int firstColumn() const = 0;
    virtual int lastColumn() const = 0;
    // The rows from `first` to `last`, both included, into the sink.
    virtual void emit(int first, int last, RowSink& sink) const = 0;
};

// One sheet of a workbook. Rows and columns are zero-based (A1 is row 0, column 0). Setting a
// format property on a cell that does not exist yet creates it empty.
class Worksheet {
public:
    Worksheet(const Worksheet&) = delete;
    Worksheet& operator=(const Worksheet&) = delete;

    const std::string& name() const { return m_name; }
    // Zero-based position in the workbook.
    std::size_t index() const { return m_index; }

    void writeNumber(int row, int column, double value);
    // An empty text leaves an empty cell that keeps its format.
    void writeText(int row, int column, std::string_view text);

    void setHorizontalAlignment(int row, int column, HorizontalAlignment alignment);
    // Keeps the font's name, style, colour and position.
    void setFontSize(int row, int column, double points);
    // Replaces the font's style set; keeps name, size, colour and position.
    void setFontStyle(int row, int column, FontStyles style);

    // A custom height.
    void setRowHeight(int row, double points);
    // A custom width; w line units are (w + 0.3) × the default font's size in points.
    void setColumnWidth(int column, double lineUnits);

    // Rows written from the source instead of held ones (none held among its rows when the
    // workbook is saved); the source must outlive every save. Sources come in row order, each
    // below the one before. Throws WorkbookError for a source reaching outside the sheet or
    // not below the one before.
    void streamRows(std::unique_ptr<const RowSource> source);
    const std::vector<std::unique_ptr<const RowSource>>& streamedRows() const { return m_streamed; }

    // Drops the rows above `row`, cells and records: the writer hands a row's memory back as
    // soon as the row is written when the workbook is saved for the last time.
    void releaseRowsBefore(int row);

    const Cell* findCell(int row, int column) const;
    const std::map<int, WorksheetRow>& rows() const { return m_rows; }
    const std::map<int, ColumnRecord>& columns() const { return m_columns; }

    float defaultColumnWidth() const { return m_defaultColumnWidth; } // millimetres
    float defaultRowHeight() const { return m_defaultRowHeight; }     // millimetres
    const PageMargins& pageMargins() const { return m_margins; }

private:
    friend class Workbook;
    Worksheet(Workbook& book, std::string name, std::size_t index);

    WorksheetRow& rowAt(int row);
    Cell& cellAt(int row, int column);

    Workbook& m_book;
    std::string m_name;
    std::size_t m_index;
    std::map<int, WorksheetRow> m_rows;
    std::map<int, ColumnRecord> m_columns;
    std::vector<std::unique_ptr<const RowSource>> m_streamed;
    // The row touched last; the report fills a sheet row by row, so most look-ups hit it.
    std::map<int, WorksheetRow>::iterator m_lastRow;
    float m_defaultColumnWidth;
    float m_defaultRowHeight;
    PageMargins m_margins;
};

enum class WorkbookFormat { Xlsx };

// What saving leaves of the worksheets' rows: all of them, or none, each row released once it
// is written (for a workbook saved a last time, so that the cells and the package are not
// held together).
enum class RowsAfterSaving { Kept, Released };

// The in-memory workbook the spreadsheet report fills and the .xlsx writer saves. It owns its
// worksheets; references to them stay valid while the workbook lives.
class Workbook {
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // Gives the four built-in fonts this name and size; they keep their styles and colours.
    void setDefaultFont(std::string_view name, double size);
    const Font& defaultFont() const { return m_fonts.front(); }

    // Throws WorkbookError for a name already used ("Duplicate worksheet \"%s\".") or one that
    // is not a valid sheet name ("\"%s\" is not a valid worksheet name."). The first sheet added
    // becomes the active one.
    Worksheet& addWorksheet(std::string_view name);
    // Sheet names compare as the spreadsheet programs compare them: regardless of the case of
    // Latin and Cyrillic letters.
    Worksheet* findWorksheet(std::string_view name);
    const Worksheet* findWorksheet(std::string_view name) const;
    std::size_t worksheetCount() const { return m_sheets.size(); }
    Worksheet& worksheet(std::size_t index) { return *m_sheets.at(index); }
    const Worksheet& worksheet(std::size_t index) const { return *m_sheets.at(index); }

    // Null while the workbook has no sheet.
    const Worksheet* activeWorksheet() const { return m_active; }
    void setActiveWorksheet(Worksheet& sheet);

    const std::vector<Font>& fonts() const { return m_fonts; }
    const std::vector<CellFormat>& cellFormats() const { return m_formats; }
    // The format a cell of format `from` takes from Worksheet::setHorizontalAlignment and
    // Worksheet::setFontSize, added to the lists just as those add it: for the cells of a row
    // source.
    std::uint32_t formatWithAlignment(std::uint32_t from, HorizontalAlignment alignment) {
        return changedFormat(from, Change::Alignment, 0, alignment, {});
    }
    std::uint32_t formatWithFontSize(std::uint32_t from, double points) {
        return changedFormat(from, Change::FontSize, points, HorizontalAlignment::Default, {});
    }
    std::uint32_t formatWithFontStyle(std::uint32_t from, FontStyles style) {
        return changedFormat(from, Change::FontStyle, 0, HorizontalAlignment::Default, style);
    }

    // Messages of the writer about texts it had to change; nothing depends on them.
    const std::vector<std::string>& errorLog() const { return m_errorLog; }
    void logError(std::string message) { m_errorLog.push_back(std::move(message)); }

    // The whole file in memory.
    std::string saveToBuffer(WorkbookFormat format, RowsAfterSaving rows = RowsAfterSaving::Kept);
    // Writes the file beside the target while it is built, each part as soon as it and every
    // part before it are compressed, and renames it over the target. Without replace an existing
    // file is a WorkbookError ("File \"%s\" already exists."); a file that cannot be written is a
    // store::WriteError naming it and the reason.
    void writeToFile(const std::filesystem::path& file, WorkbookFormat format, bool replace,
                     const store::FileWriter& writer = store::systemFileWriter(),
                     RowsAfterSaving rows = RowsAfterSaving::Kept);

    // Converts a width in millimetres to characters of the default font.
    double millimetresToCharacters(double millimetres) const;

private:
    friend class Worksheet;

    enum class Change : std::uint8_t { Alignment, FontSize, FontStyle };
    std::uint32_t changedFormat(std::uint32_t format, Change change, double size,
                                HorizontalAlignment alignment, FontStyles style);
    std::uint32_t fontIndex(const Font& font);
    std::uint32_t formatIndex(const CellFormat& format);

    std::vector<Font> m_fonts;
    std::vector<CellFormat> m_formats;
    std::vector<std::unique_ptr<Worksheet>> m_sheets;
    Worksheet* m_active = nullptr;
    std::vector<std::string> m_errorLog;

    // Recent format changes and their results: the report repeats the same few changes on
    // thousands of cells. Cleared when the built-in fonts change.
    struct ChangeMemo {
        std::uint32_t from;
        Change change;
        double size;
        HorizontalAlignment alignment;
        FontStyles style;
        std::uint32_t result;
    };
    std::vector<ChangeMemo> m_changeMemo;
};

} // namespace talvinor::xlsx

#include "xlsx/workbook.h"

#include "store/file_writer.h"
#include "store/utf8_path.h"
#include "text/utf8.h"
#include "xlsx/xlsx_text.h"
#include "xlsx/xlsx_writer.h"

#include <algorithm>
#include <string>

namespace talvinor::xlsx {

namespace {

constexpr std::size_t maxSheetNameLength = 31;
constexpr std::size_t maxChangeMemo = 16;

float pointsToMillimetres(double points) {
    return float(points * millimetresPerPoint);
}

// A page margin in inches, kept in millimetres as a double. The product is taken at extended
// precision; dividing it back the same way gives the inch value's own double again.
double inchesToMillimetres(double inches) {
    return double(static_cast<long double>(inches) * 25.4L);
}

// Simple case folding for the comparison of sheet names: Latin and Cyrillic letters.
char32_t foldCase(char32_t c) {
    if (c >= U'A' && c <= U'Z')
        return c + 0x20;
    if (c >= 0x0410 && c <= 0x042F)
        return c + 0x20;
    if (c >= 0x0400 && c <= 0x040F)
        return c + 0x50;
    return c;
}

bool sameSheetName(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = text::decodeUtf8(a, i);
        const auto cb = text::decodeUtf8(b, j);
        if (!ca.valid || !cb.valid)
            return a == b; // only valid names are stored; fall back to plain bytes
        if (foldCase(ca.codePoint) != foldCase(cb.codePoint))
            return false;
        i += ca.length;
        j += cb.length;
    }
    return i == a.size() && j == b.size();
}

// A name the spreadsheet programs accept: 1 to 31 well-formed characters, none of them a
// control character or one of : \ / ? * [ ], not beginning or ending with an apostrophe.
bool validSheetName(std::string_view name) {
    if (name.empty() || name.front() == '\'' || name.back() == '\'')
        return false;
    std::size_t count = 0;
    for (std::size_t i = 0; i < name.size(); ++count) {
        const auto step = text::decodeUtf8(name, i);
        const char32_t c = step.codePoint;
        if (!step.valid || !xlsx::isWritableCharacter(c) || c == U'\t' || c == U'\n' || c == U'\r')
            return false;
        if (c == U':' || c == U'\\' || c == U'/' || c == U'?' || c == U'*' || c == U'[' ||
            c == U']')
            return false;
        i += step.length;
    }
    return count <= maxSheetNameLength;
}

} // namespace

void CellText::assign(std::string_view text) {
    if (text.size() >= (std::uint64_t(1) << 32))
        throw WorkbookError("A cell text of 4 GiB or more cannot be kept.");
    if (onHeap() && text.size() <= heapSize() && text.size() > tagAt) {
        // The old block is large enough: the text may even be a part of it.
        std::memmove(heapBytes(), text.data(), text.size());
        const auto size = std::uint32_t(text.size());
        std::memcpy(m_bytes + 8, &size, sizeof size);
        return;
    }
    if (text.size() <= tagAt) {
        char copy[tagAt];
        if (!text.empty())
            std::memcpy(copy, text.data(), text.size()); // the text may lie in the old block
        release();
        if (!text.empty())
            std::memcpy(m_bytes, copy, text.size());
        m_bytes[tagAt] = char(text.size());
        return;
    }
    char* bytes = new char[text.size()];
    std::memcpy(bytes, text.data(), text.size());
    release();
    const auto size = std::uint32_t(text.size());
    std::memcpy(m_bytes, &bytes, sizeof bytes);
    std::memcpy(m_bytes + 8, &size, sizeof size);
    m_bytes[tagAt] = onHeapTag;
}

namespace {

Cell newCell(int column) {
    Cell cell;
    cell.column = column;
    return cell;
}

// The room a row of `cells` cells grows to: a quarter more, at least two.
std::size_t grownRoom(std::size_t cells) {
    return cells + std::max<std::size_t>(2, cells / 4);
}

void checkCell(int row, int column) {
    if (row < 0 || row >= maxRows || column < 0 || column >= maxColumns)
        throw WorkbookError("Cell (" + std::to_string(row) + ", " + std::to_string(column) +
                            ") lies outside the worksheet.");
}

} // namespace

// Worksheet ------------------------------------------------------------------------------------

Worksheet::Worksheet(Workbook& book, std::string name, std::size_t index)
    : m_book(book), m_name(std::move(name)), m_index(index), m_lastRow(m_rows.end()),
      m_defaultColumnWidth(pointsToMillimetres(72)), m_defaultRowHeight(pointsToMillimetres(15)),
      m_margins{inchesToMillimetres(0.7),         inchesToMillimetres(0.7),
                inchesToMillimetres(0.787401575), inchesToMillimetres(0.787401575),
                inchesToMillimetres(0.3),         inchesToMillimetres(0.3)} {}

WorksheetRow& Worksheet::rowAt(int row) {
    if (m_lastRow != m_rows.end() && m_lastRow->first == row)
        return m_lastRow->second;
    auto at = m_rows.lower_bound(row);
    if (at == m_rows.end() || at->first != row) {
        // Rows of a sheet tend to be alike: room for as many cells as the row touched last,
        // and a few more. A row that outgrows its room leaves the old block behind unused
        // (the report's finishing pass adds two cells to every row of ten after all of them
        // exist), which costs more than the spare room.
        WorksheetRow fresh;
        if (m_lastRow != m_rows.end())
            fresh.cells.reserve(grownRoom(m_lastRow->second.cells.size()));
        at = m_rows.emplace_hint(at, row, std::move(fresh));
    }
    m_lastRow = at;
    return at->second;
}

Cell& Worksheet::cellAt(int row, int column) {
    checkCell(row, column);
    auto& cells = rowAt(row).cells;
    // A row grows by a quarter rather than doubling: a doubled row of ten holds room for
    // twenty.
    const auto makeRoom = [&cells] {
        if (cells.size() == cells.capacity())
            cells.reserve(grownRoom(cells.size()));
    };
    if (cells.empty() || cells.back().column < column) {
        makeRoom();
        cells.push_back(newCell(column));
        return cells.back();
    }
    if (cells.back().column == column)
        return cells.back();
    auto at = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const Cell& c, int col) { return c.column < col; });
    if (at->column != column) {
        const auto offset = at - cells.begin();
        makeRoom();
        at = cells.insert(cells.begin() + offset, newCell(column));
    }
    return *at;
}

const Cell* Worksheet::findCell(int row, int column) const {
    const auto r = m_rows.find(row);
    if (r == m_rows.end())
        return nullptr;
    const auto& cells = r->second.cells;
    auto at = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const Cell& c, int col) { return c.column < col; });
    return at != cells.end() && at->column == column ? &*at : nullptr;
}

void Worksheet::writeNumber(int row, int column, double value) {
    cellAt(row, column).setNumber(value);
}

void Worksheet::writeText(int row, int column, std::string_view text) {
    cellAt(row, column).setText(text);
}

void Worksheet::setHorizontalAlignment(int row, int column, HorizontalAlignment alignment) {
    auto& cell = cellAt(row, column);
    cell.format = m_book.changedFormat(cell.format, Workbook::Change::Alignment, 0, alignment, {});
}

void Worksheet::setFontSize(int row, int column, double points) {
    auto& cell = cellAt(row, column);
    cell.format = m_book.changedFormat(cell.format, Workbook::Change::FontSize, points,
                                       HorizontalAlignment::Default, {});
}

void Worksheet::setFontStyle(int row, int column, FontStyles style) {
    auto& cell = cellAt(row, column);
    cell.format = m_book.changedFormat(cell.format, Workbook::Change::FontStyle, 0,
                                       HorizontalAlignment::Default, style);
}

RowRecord customRowHeight(double points) {
    return RowRecord{pointsToMillimetres(points), true};
}

void Worksheet::setRowHeight(int row, double points) {
    checkCell(row, 0);
    rowAt(row).record = customRowHeight(points);
}

void Worksheet::streamRows(std::unique_ptr<const RowSource> source) {
    if (!source)
        return;
    checkCell(source->firstRow(), source->firstColumn());
    checkCell(source->lastRow(), source->lastColumn());
    if (source->lastRow() < source->firstRow() ||
        (!m_streamed.empty() && source->firstRow() <= m_streamed.back()->lastRow()))
        throw WorkbookError("Streamed rows of worksheet \"" + m_name +
                            "\" must come in row order, each below the one before.");
    m_streamed.push_back(std::move(source));
}

void Worksheet::releaseRowsBefore(int row) {
    m_rows.erase(m_rows.begin(), m_rows.lower_bound(row));
    m_lastRow = m_rows.end();
}

void Worksheet::setColumnWidth(int column, double lineUnits) {
    checkCell(0, column);
    const double points = (lineUnits + lineUnitPadding) * m_book.defaultFont().size;
    m_columns[column] = ColumnRecord{pointsToMillimetres(points), true};
}

// Workbook -------------------------------------------------------------------------------------

Workbook::Workbook() {
    Font arial;
    arial.name = "Arial";
    arial.size = 10;
    m_fonts = {arial, arial, arial, arial};
    m_fonts[1].style = FontStyle::Underline;
    m_fonts[1].colour = 0xFF0000; // blue
    m_fonts[2].style = FontStyle::Bold;
    m_fonts[3].style = FontStyle::Italic;
    m_formats.push_back(CellFormat{});
}

Workbook::~Workbook() = default;

void Workbook::setDefaultFont(std::string_view name, double size) {
    for (std::size_t i = 0; i < 4; ++i) {
        m_fonts[i].name.assign(name);
        m_fonts[i].size = size;
    }
    m_changeMemo.clear();
}

Worksheet& Workbook::addWorksheet(std::string_view name) {
    if (!validSheetName(name))
        throw WorkbookError("\"" + std::string(name) + "\" is not a valid worksheet name.");
    if (findWorksheet(name))
        throw WorkbookError("Duplicate worksheet \"" + std::string(name) + "\".");
    m_sheets.push_back(
        std::unique_ptr<Worksheet>(new Worksheet(*this, std::string(name), m_sheets.size())));
    if (!m_active)
        m_active = m_sheets.back().get();
    return *m_sheets.back();
}

Worksheet* Workbook::findWorksheet(std::string_view name) {
    for (auto& sheet : m_sheets)
        if (sameSheetName(sheet->name(), name))
            return sheet.get();
    return nullptr;
}

const Worksheet* Workbook::findWorksheet(std::string_view name) const {
    return const_cast<Workbook*>(this)->findWorksheet(name);
}

void Workbook::setActiveWorksheet(Worksheet& sheet) {
    if (&sheet.m_book != this)
        throw WorkbookError("Worksheet \"" + sheet.name() + "\" belongs to another workbook.");
    m_active = &sheet;
}

double Workbook::millimetresToCharacters(double millimetres) const {
    return millimetres * pointsPerMillimetre / (defaultFont().size * characterWidthPerFontPoint);
}

std::uint32_t Workbook::fontIndex(const Font& font) {
    const auto at = std::find(m_fonts.begin(), m_fonts.end(), font);
    if (at != m_fonts.end())
        return std::uint32_t(at - m_fonts.begin());
    m_fonts.push_back(font);
    return std::uint32_t(m_fonts.size() - 1);
}

std::uint32_t Workbook::formatIndex(const CellFormat& format) {
    const auto at = std::find(m_formats.begin(), m_formats.end(), format);
    if (at != m_formats.end())
        return std::uint32_t(at - m_formats.begin());
    m_formats.push_back(format);
    return std::uint32_t(m_formats.size() - 1);
}

std::uint32_t Workbook::changedFormat(std::uint32_t from, Change change, double size,
                                      HorizontalAlignment alignment, FontStyles style) {
    for (const auto& memo : m_changeMemo)
        if (memo.from == from && memo.change == change && memo.size == size &&
            memo.alignment == alignment && memo.style == style)
            return memo.result;

    CellFormat format = m_formats.at(from);
    if (change == Change::Alignment) {
        format.horizontal = alignment;
    } else {
        Font font = m_fonts.at(format.font.value_or(0));
        if (change == Change::FontSize)
            font.size = size;
        else
            font.style = style;
        format.font = fontIndex(font);
    }
    const auto result = formatIndex(format);

    if (m_changeMemo.size() == maxChangeMemo)
        m_changeMemo.clear();
    m_changeMemo.push_back({from, change, size, alignment, style, result});
    return result;
}

std::string Workbook::saveToBuffer(WorkbookFormat format, RowsAfterSaving rows) {
    switch (format) {
    case WorkbookFormat::Xlsx:
        break;
    }
    return xlsx::package(*this, compressionLevel, ooxml::zip::CompressionWorkers::defaultThreads(),
                         rows);
}

namespace {

// The package written into the file as it is laid out.
class FileOutput final : public ooxml::zip::ContainerOutput {
public:
    explicit FileOutput(store::StreamedFile& file) : m_file(file) {}
    void append(std::string_view bytes) override { m_file.write(bytes); }
    void writeAt(std::uint64_t offset, std::string_view bytes) override {
        m_file.writeAt(offset, bytes);
    }

private:
    store::StreamedFile& m_file;
};

} // namespace

void Workbook::writeToFile(const std::filesystem::path& file, WorkbookFormat format, bool replace,
                           const store::FileWriter& writer, RowsAfterSaving rows) {
    switch (format) {
    case WorkbookFormat::Xlsx:
        break;
    }
    std::error_code ec;
    if (!replace && std::filesystem::exists(file, ec))
        throw WorkbookError("File \"" + store::utf8FromPath(file) + "\" already exists.");
    store::StreamedFile out = writer.open(file);
    FileOutput output(out);
    xlsx::package(*this, output, compressionLevel, ooxml::zip::CompressionWorkers::defaultThreads(),
                  rows);
    out.commit();
}

} // namespace talvinor::xlsx

#include "engine/closing_record.h"

#include "engine/contract.h"
#include "engine/number_list.h"
#include "text/large_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace talvinor::engine {

namespace {

// The categories in the order an item is tested against them; bit c of a mask is category c.
constexpr int categoryCount = 5;

// Which category lists hold each item. An item is in a list exactly when it is the decimal
// text of one of the list's numbers or of a number in one of its ranges, or equals one of its
// words; plain items are looked up by number, letter-suffixed items by their text. The lists
// are read straight from their texts, which must outlive the index.
class CategoryIndex {
public:
    CategoryIndex(InventoryRange range, const std::array<std::string_view, categoryCount>& lists) {
        if (range.empty())
            return;
        const auto size = std::size_t(range.size());
        const std::int64_t first = range.first;
        const std::int64_t last = range.last;
        std::vector<std::pair<std::int64_t, std::int64_t>> spans;
        for (std::size_t c = 0; c < categoryCount; ++c) {
            const auto bit = std::uint8_t(1u << c);
            spans.clear();
            forEachListEntry(
                lists[c],
                [&](std::int32_t number) {
                    if (number >= first && number <= last)
                        masks(size)[std::size_t(number - first)] |= bit;
                },
                [&](std::string_view word) {
                    // Only a word with some non-digit can spell a letter-suffixed item.
                    if (!isAllDigits(word))
                        m_wordMasks[word] |= bit;
                },
                [&](NumberRange r) {
                    const std::int64_t lower = std::max<std::int64_t>(r.lower, first);
                    const std::int64_t upper = std::min<std::int64_t>(r.upper, last);
                    if (lower <= upper)
                        spans.emplace_back(lower - first, upper - first);
                });
            // Ranges are clamped to the inventory and merged, so each number is marked once
            // per list however long or overlapping the ranges are.
            std::sort(spans.begin(), spans.end());
            std::int64_t marked = 0; // every offset below this one is marked already
            for (const auto& [lower, upper] : spans) {
                auto& m = masks(size);
                for (std::int64_t offset = std::max(lower, marked); offset <= upper; ++offset)
                    m[std::size_t(offset)] |= bit;
                marked = std::max(marked, upper + 1);
            }
        }
    }

    // Per number of the range from the first; empty when no list holds any number of it.
    const std::vector<std::uint8_t>& numberMasks() const { return m_numberMasks; }

    bool hasWords() const { return !m_wordMasks.empty(); }

    std::uint8_t wordMask(std::string_view item) const {
        const auto found = m_wordMasks.find(item);
        return found == m_wordMasks.end() ? 0 : found->second;
    }

private:
    static bool isAllDigits(std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    }

    std::vector<std::uint8_t>& masks(std::size_t size) {
        if (m_numberMasks.empty())
            m_numberMasks.assign(size, 0);
        return m_numberMasks;
    }

    std::vector<std::uint8_t> m_numberMasks;
    std::unordered_map<std::string_view, std::uint8_t> m_wordMasks;
};

// Short pieces that may be copied 16 bytes at a time: the bytes, padded, and their length.
struct Piece {
    char bytes[16];
    std::size_t size;
};
constexpr std::array<Piece, categoryCount> markers = {
    {{"п", 2}, {"о", 2}, {"н", 2}, {"в", 2}, {"нп", 4}}};
constexpr Piece rowBreak = {"\n\t", 2};
constexpr Piece categoryBreak = {"\n\t\t", 3};

// How the reports' XML writes the apostrophe of a suffix.
constexpr std::string_view escapedApostrophe = "&apos;";

// Only apostrophes, many thousands of letter-suffixed items on one number, get an inventory
// within the item bound past the report bound.
constexpr const char* tooMuchReportText =
    "Опись слишком велика: слишком много литерных дел при одном номере.";

// Appends many short pieces to a text through a small buffer, so that a piece costs a copy
// rather than a call. flush() before the text is read.
class TextSink {
public:
    explicit TextSink(std::string& text) : m_text(text) {}
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    // A piece of at most 16 bytes whose source holds 16 readable bytes.
    void putShort(const char* bytes, std::size_t size) {
        TALVINOR_EXPECTS(size <= 16);
        if (capacity - m_size < 16)
            flush();
        std::memcpy(m_buffer + m_size, bytes, 16);
        m_size += size;
    }
    void putShort(const Piece& piece) { putShort(piece.bytes, piece.size); }

    // A piece of at most 8 bytes held in a word in memory order.
    void putWord(std::uint64_t word, std::size_t size) {
        TALVINOR_EXPECTS(size <= 8);
        if (capacity - m_size < 8)
            flush();
        std::memcpy(m_buffer + m_size, &word, 8);
        m_size += size;
    }

    void put(std::string_view piece) {
        if (piece.size() > capacity - m_size) {
            flush();
            if (piece.size() > capacity) {
                m_text.append(piece);
                return;
            }
        }
        std::memcpy(m_buffer + m_size, piece.data(), piece.size());
        m_size += piece.size();
    }

    void flush() {
        m_text.append(m_buffer, m_size);
        m_size = 0;
    }

private:
    static constexpr std::size_t capacity = 4096;
    std::string& m_text;
    std::size_t m_size = 0;
    char m_buffer[capacity];
};

// The grid cell of an ascending number (its decimal text and a TAB, without a marker). While
// the number has at most seven digits the cell lives in one 64-bit word, in memory order, so
// that stepping it and writing it out are a few register operations and one store; longer
// numbers are written out in full each time.
class DecimalCell {
public:
    explicit DecimalCell(std::int32_t value) { set(value); }

    bool inWord() const { return m_length <= 7; }
    std::uint64_t word() const {
        TALVINOR_EXPECTS(inWord() && size() <= sizeof m_word);
        return m_word;
    }
    const char* bytes() const { return m_bytes; } // 16 bytes readable
    std::size_t size() const { return m_length + 1; }

    void appendDigits(std::string& out) const {
        char digits[16];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, m_value).ptr);
    }

    void increment() {
        ++m_value;
        if (!inWord()) {
            set(m_value);
            return;
        }
        std::size_t at = m_length;
        while (at > 0 && byteAt(at - 1) == '9')
            m_word -= std::uint64_t(9) << shift(--at); // '9' becomes '0'
        if (at == 0)
            set(m_value); // one digit more
        else
            m_word += std::uint64_t(1) << shift(at - 1);
    }

private:
    static unsigned shift(std::size_t at) {
        return std::endian::native == std::endian::little ? unsigned(8 * at)
                                                          : unsigned(8 * (7 - at));
    }
    char byteAt(std::size_t at) const { return char((m_word >> shift(at)) & 0xff); }

    void set(std::int64_t value) {
        m_value = value;
        std::memset(m_bytes, 0, sizeof m_bytes);
        m_length = std::size_t(std::to_chars(m_bytes, m_bytes + 16, value).ptr - m_bytes);
        m_bytes[m_length] = '\t';
        std::memcpy(&m_word, m_bytes, sizeof m_word);
    }

    std::int64_t m_value = 0; // steps once past the last number, which may be INT32_MAX
    std::size_t m_length = 0;
    std::uint64_t m_word = 0;
    char m_bytes[32];
};

// One category-text form: two TABs, then every item with a TAB, LF and two TABs after every
// tenth item. The count is kept here and handed over by finish().
class CategoryText {
public:
    CategoryText(std::int32_t& count, std::string& text) : m_total(count), m_sink(text) {
        text = "\t\t";
    }

    void addCell(const DecimalCell& cell) {
        if (cell.inWord())
            m_sink.putWord(cell.word(), cell.size());
        else
            m_sink.putShort(cell.bytes(), cell.size());
        endItem();
    }
    void addCell(std::string_view cell) {
        m_sink.put(cell);
        endItem();
    }
    void finish() {
        m_sink.flush();
        m_total = m_count;
    }

private:
    void endItem() {
        if (++m_count % 10 == 0)
            m_sink.putShort(categoryBreak);
    }

    std::int32_t& m_total;
    std::int32_t m_count = 0;
    TextSink m_sink;
};

// The exact sizes of the texts that the item loop writes, tallied beforehand from the masks,
// so that each text is allocated once at its final size and never regrows.
class SizeTally {
public:
    // `count` items of `length` bytes each, `apostrophes` of them in its suffix, all in the
    // lists of `mask`.
    void add(std::uint8_t mask, std::int64_t length, std::int64_t count, bool letter,
             std::int64_t apostrophes = 0) {
        if ((mask & (mask - 1)) != 0) {
            m_duplicateBytes += count * length;
            m_duplicateCount += count;
        }
        m_apostrophes += count * apostrophes;
        if (mask != 0) {
            const auto c = std::size_t(std::countr_zero(mask));
            m_categoryBytes[c] += count * (length + 1);
            m_categoryCount[c] += count;
            m_markerBytes += count * std::int64_t(markers[c].size);
            m_categoryApostrophes += count * apostrophes;
        }
        if (letter) {
            m_letterBytes += count * (length + 1);
            m_letterCount += count;
        }
    }

    // The item text the reports write: every item in the grid, the letter-suffixed ones again
    // in their text, the categorised ones again in their category's, each with a separator,
    // and every apostrophe as the XML writes it.
    std::int64_t reportText(const ItemSequence& items) const {
        std::int64_t bytes = items.textLength() + m_letterBytes;
        for (const std::int64_t category : m_categoryBytes)
            bytes += category;
        const std::int64_t apostrophes = 2 * m_apostrophes + m_categoryApostrophes;
        return bytes + apostrophes * (std::int64_t(escapedApostrophe.size()) - 1);
    }

    // The grid: the item sequence's bytes (each item with one separator), the markers, and
    // LF TAB at the start and after every tenth item.
    std::size_t grid(const ItemSequence& items) const {
        return std::size_t(2 + items.textLength() + m_markerBytes + 2 * (items.itemCount() / 10));
    }
    std::size_t category(std::size_t c) const {
        return categoryText(m_categoryBytes[c], m_categoryCount[c]);
    }
    std::size_t letters() const { return categoryText(m_letterBytes, m_letterCount); }
    std::size_t duplicates() const {
        return std::size_t(m_duplicateBytes + 2 * std::max<std::int64_t>(0, m_duplicateCount - 1));
    }

private:
    static std::size_t categoryText(std::int64_t bytes, std::int64_t count) {
        return std::size_t(2 + bytes + 3 * (count / 10));
    }

    std::int64_t m_markerBytes = 0;
    std::int64_t m_apostrophes = 0;         // in the suffixes of all items
    std::int64_t m_categoryApostrophes = 0; // in those of the categorised items
    std::int64_t m_duplicateBytes = 0;
    std::int64_t m_duplicateCount = 0;
    std::int64_t m_letterBytes = 0;
    std::int64_t m_letterCount = 0;
    std::array<std::int64_t, categoryCount> m_categoryBytes = {};
    std::array<std::int64_t, categoryCount> m_categoryCount = {};
};

// Tallies the plain numbers, block by block of equal digit count, from a histogram of their
// masks: one cheap pass over the mask bytes.
void tallyNumbers(SizeTally& tally, InventoryRange range, const CategoryIndex& index) {
    const auto& masks = index.numberMasks();
    std::int64_t low = 1;
    for (int digits = 1; digits <= 10; ++digits, low *= 10) {
        const std::int64_t from = std::max<std::int64_t>(range.first, low);
        const std::int64_t to = std::min<std::int64_t>(range.last, low * 10 - 1);
        if (range.empty() || from > to)
            continue;
        std::array<std::int64_t, 1u << categoryCount> histogram = {};
        if (masks.empty()) {
            histogram[0] = to - from + 1;
        } else {
            // Four histograms in turn, so that runs of equal masks do not wait on one counter.
            std::uint32_t partial[4][1u << categoryCount] = {};
            const std::uint8_t* m = masks.data() + (from - range.first);
            const std::uint8_t* const end = masks.data() + (to - range.first + 1);
            for (; end - m >= 4; m += 4) {
                ++partial[0][m[0]];
                ++partial[1][m[1]];
                ++partial[2][m[2]];
                ++partial[3][m[3]];
            }
            for (; m != end; ++m)
                ++partial[0][*m];
            for (std::size_t mask = 0; mask < histogram.size(); ++mask)
                histogram[mask] = std::int64_t(partial[0][mask]) + partial[1][mask] +
                                  partial[2][mask] + partial[3][mask];
        }
        for (std::size_t mask = 0; mask < histogram.size(); ++mask)
            if (histogram[mask] != 0)
                tally.add(std::uint8_t(mask), digits, histogram[mask], false);
    }
}

std::string countLine(std::string_view indent, std::string_view label, std::int32_t count) {
    std::string line(indent);
    line.append(label);
    line.append(std::to_string(count));
    line.append(" ед.хр.");
    return line;
}

} // namespace

std::string duplicateWarningText(std::string_view duplicates) {
    const bool one = duplicates.find(',') == std::string_view::npos;
    // A message box lays out its text in time that grows faster than its length and cannot
    // show more than a screen of it: a long list is cut after the first items and says how
    // many more there are.
    std::string_view shown = duplicates;
    std::int64_t more = 0;
    std::size_t separator = duplicates.find(", ");
    for (std::size_t items = 1; separator != std::string_view::npos && items < maxShownDuplicates;
         ++items)
        separator = duplicates.find(", ", separator + 2);
    if (separator != std::string_view::npos) {
        // Every separator from here on introduces one item that is not shown.
        shown = duplicates.substr(0, separator);
        for (; separator != std::string_view::npos;
             separator = duplicates.find(", ", separator + 2))
            ++more;
    }
    std::string text;
    text.reserve(shown.size() + 200);
    text.append(one ? "Обращаю внимание,что дело " : "Обращаю внимание,что дела: ");
    text.append(shown);
    if (more > 0)
        text.append(" и ещё ").append(std::to_string(more));
    text.append(one ? " присутствует в нескольких списках."
                    : " присутствуют в нескольких списках.");
    text.append(" Результат может быть некоректным.");
    return text;
}

PreparationResult prepare(const PreparationInput& input, PreparationObserver* observer) {
    // Everything that can refuse the run comes before the first observer call.
    const InventoryRange range = readInventoryRange(input.delo, input.list);
    const ItemSequence items(range, parseNumberList(input.literalist));
    const CategoryIndex index(
        range, {input.passlist, input.obnlist, input.neobnlist, input.outlist, input.unolist});

    // The letter-suffixed items are few: their masks are looked up once, here, and the sizes of
    // all texts follow.
    SizeTally tally;
    tallyNumbers(tally, range, index);
    std::vector<std::uint8_t> letterMasks;
    letterMasks.reserve(std::size_t(items.itemCount() - range.size()));
    std::string letterItem;
    for (const auto& [number, count] : items.letteredNumbers()) {
        const auto digits = std::int64_t(std::to_string(number).size());
        for (std::int32_t k = 0; k < count; ++k) {
            std::uint8_t mask = 0;
            if (index.hasWords()) {
                letterItem = std::to_string(number);
                appendLiterSuffix(letterItem, k);
                mask = index.wordMask(letterItem);
            }
            letterMasks.push_back(mask);
            tally.add(mask, digits + 2 + k / literletterCount, 1, true, k / literletterCount);
        }
    }
    if (tally.reportText(items) > maxReportTextLength)
        throw InventoryTooLarge(tooMuchReportText);

    PreparationResult result;
    EngineGlobals& g = result.globals;
    g.rangecount = range.size();
    if (observer)
        observer->progressRange(g.rangecount);

    std::string* const texts[categoryCount] = {&g.passtext, &g.obntext, &g.neobntext, &g.outtext,
                                               &g.unotext};
    for (std::size_t c = 0; c < categoryCount; ++c)
        texts[c]->reserve(tally.category(c));
    g.litertext.reserve(tally.letters());
    text::reserveLarge(g.gridtext, tally.grid(items));
    result.duplicates.reserve(tally.duplicates());

    CategoryText categories[categoryCount] = {{g.passcount, g.passtext},
                                              {g.obncount, g.obntext},
                                              {g.neobncount, g.neobntext},
                                              {g.outcount, g.outtext},
                                              {g.unocount, g.unotext}};
    CategoryText letters(g.litercount, g.litertext);
    // The grid opens its first row at once; every tenth item closes a row and opens the next.
    g.gridtext = "\n\t";
    TextSink grid(g.gridtext);

    std::int32_t itemcount = 0;
    const auto endItem = [&] {
        if (++itemcount % 10 == 0) {
            grid.putShort(rowBreak);
            if (observer)
                observer->progressPosition(itemcount);
        }
    };
    const auto isDuplicate = [&](std::uint8_t mask) {
        if ((mask & (mask - 1)) == 0) // in one list or none
            return false;
        if (!result.duplicates.empty())
            result.duplicates.append(", ", 2);
        return true;
    };

    if (!range.empty()) {
        DecimalCell number(range.first);
        const auto& lettered = items.letteredNumbers();
        std::size_t nextLettered = 0;
        std::size_t nextLetterMask = 0;
        std::string letterCell;
        const std::uint8_t* const masks =
            index.numberMasks().empty() ? nullptr : index.numberMasks().data();
        for (std::int64_t i = range.first; i <= range.last; ++i, number.increment()) {
            const auto n = static_cast<std::int32_t>(i);
            const std::uint8_t mask = masks ? masks[i - range.first] : 0;
            if (isDuplicate(mask))
                number.appendDigits(result.duplicates);
            if (mask != 0) {
                const auto c = std::size_t(std::countr_zero(mask));
                grid.putShort(markers[c]);
                categories[c].addCell(number);
            }
            if (number.inWord())
                grid.putWord(number.word(), number.size());
            else
                grid.putShort(number.bytes(), number.size());
            endItem();

            if (nextLettered == lettered.size() || lettered[nextLettered].number != n)
                continue;
            for (std::int32_t k = 0; k < lettered[nextLettered].letters; ++k) {
                const std::uint8_t letterMask = letterMasks[nextLetterMask++];
                letterCell.clear();
                number.appendDigits(letterCell);
                appendLiterSuffix(letterCell, k);
                if (isDuplicate(letterMask))
                    result.duplicates.append(letterCell);
                letterCell.push_back('\t');
                letters.addCell(letterCell);
                if (letterMask != 0) {
                    const auto c = std::size_t(std::countr_zero(letterMask));
                    grid.putShort(markers[c]);
                    categories[c].addCell(letterCell);
                }
                grid.put(letterCell);
                endItem();
            }
            ++nextLettered;
        }
    }
    grid.flush();
    letters.finish();
    for (auto& category : categories)
        category.finish();
    g.itemcount = itemcount;

    if (!result.duplicates.empty()) {
        result.duplicateWarning = duplicateWarningText(result.duplicates);
        if (observer)
            observer->duplicateWarning(result.duplicateWarning);
    }
    if (observer)
        observer->progressPosition(g.rangecount);

    g.presentcount = g.itemcount - g.passcount - g.neobncount - g.outcount - g.unocount;

    std::string header = "\t\t\t\tФонд ";
    header.append(input.fond);
    header.append(" опись ");
    header.append(input.Opic);
    result.preview = {std::move(header),
                      "",
                      countLine("\t\t\t", "Всего в наличии: ", g.presentcount),
                      "",
                      countLine("\t\t", "Литерные: ", g.litercount),
                      countLine("\t\t", "Пропущенные(п): ", g.passcount),
                      countLine("\t\t", "Не принятые(нп): ", g.unocount),
                      countLine("\t\t", "Выбывшие(в): ", g.outcount),
                      countLine("\t\t", "Обнаруженные(о): ", g.obncount),
                      countLine("\t\t", "Не обнаруженные(н): ", g.neobncount)};
    return result;
}

} // namespace talvinor::engine

#include "engine/closing_record.h"

#include "engine/contract.h"
#include "engine/number_list.h"
#include "text/large_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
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
constexpr Piece listSeparator = {", ", 2};

// How the reports' XML writes the apostrophe of a suffix.
constexpr std::string_view escapedApostrophe = "&apos;";

// Only apostrophes, many thousands of letter-suffixed items on one number, get an inventory
// within the item bound past the report bound.
constexpr const char* tooMuchReportText =
    "Опись слишком велика: слишком много литерных дел при одном номере.";

// Writes many short pieces to a text's place through a small buffer, so that a piece costs a
// copy rather than a call; the place must hold every byte written. flush() before the text is
// read. Nothing is written past the last piece: the bytes after it may be another writer's.
class TextSink {
public:
    explicit TextSink(char* out) : m_out(out) {}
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
                std::memcpy(m_out, piece.data(), piece.size());
                m_out += piece.size();
                return;
            }
        }
        std::memcpy(m_buffer + m_size, piece.data(), piece.size());
        m_size += piece.size();
    }

    void flush() {
        std::memcpy(m_out, m_buffer, m_size);
        m_out += m_size;
        m_size = 0;
    }

    // One past the last byte flushed.
    const char* end() const { return m_out; }

private:
    static constexpr std::size_t capacity = 4096;
    char* m_out;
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
// tenth item. Writes the cells of one stretch of items, counting on from the cells before;
// the two TABs are the whole text's.
class CategoryText {
public:
    CategoryText(char* out, std::int32_t before) : m_count(before), m_sink(out) {}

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
    const char* finish() {
        m_sink.flush();
        return m_sink.end();
    }

private:
    void endItem() {
        if (++m_count % 10 == 0)
            m_sink.putShort(categoryBreak);
    }

    std::int32_t m_count;
    TextSink m_sink;
};

// The exact sizes of the texts that the item loop writes, tallied beforehand from the masks,
// so that each text is allocated once at its final size and each stretch of items knows where
// its bytes go.
class SizeTally {
public:
    // `count` items of `length` bytes each, `apostrophes` of them in its suffix, all in the
    // lists of `mask`.
    void add(std::uint8_t mask, std::int64_t length, std::int64_t count, bool letter,
             std::int64_t apostrophes = 0) {
        m_itemBytes += count * (length + 1);
        m_itemCount += count;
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

    void add(const SizeTally& other) {
        m_itemBytes += other.m_itemBytes;
        m_itemCount += other.m_itemCount;
        m_markerBytes += other.m_markerBytes;
        m_apostrophes += other.m_apostrophes;
        m_categoryApostrophes += other.m_categoryApostrophes;
        m_duplicateBytes += other.m_duplicateBytes;
        m_duplicateCount += other.m_duplicateCount;
        m_letterBytes += other.m_letterBytes;
        m_letterCount += other.m_letterCount;
        for (std::size_t c = 0; c < categoryCount; ++c) {
            m_categoryBytes[c] += other.m_categoryBytes[c];
            m_categoryCount[c] += other.m_categoryCount[c];
        }
    }

    // The item text the reports write: every item in the grid, the letter-suffixed ones again
    // in their text, the categorised ones again in their category's, each with a separator,
    // and every apostrophe as the XML writes it.
    std::int64_t reportText() const {
        std::int64_t bytes = m_itemBytes + m_letterBytes;
        for (const std::int64_t category : m_categoryBytes)
            bytes += category;
        const std::int64_t apostrophes = 2 * m_apostrophes + m_categoryApostrophes;
        return bytes + apostrophes * (std::int64_t(escapedApostrophe.size()) - 1);
    }

    std::int64_t items() const { return m_itemCount; }
    std::int64_t categoryCells(std::size_t c) const { return m_categoryCount[c]; }
    std::int64_t letters() const { return m_letterCount; }
    std::int64_t duplicates() const { return m_duplicateCount; }

    // The bytes these items write after `itemsBefore` items: each item with one separator, the
    // markers, and LF TAB after every tenth item.
    std::size_t grid(std::int64_t itemsBefore) const {
        return std::size_t(m_itemBytes + m_markerBytes + 2 * tens(itemsBefore, m_itemCount));
    }
    std::size_t category(std::size_t c, std::int64_t cellsBefore) const {
        return std::size_t(m_categoryBytes[c] + 3 * tens(cellsBefore, m_categoryCount[c]));
    }
    std::size_t letterText(std::int64_t lettersBefore) const {
        return std::size_t(m_letterBytes + 3 * tens(lettersBefore, m_letterCount));
    }
    // With ", " before each duplicate but the very first.
    std::size_t duplicateText(std::int64_t duplicatesBefore) const {
        const std::int64_t separators =
            m_duplicateCount - (duplicatesBefore == 0 && m_duplicateCount > 0 ? 1 : 0);
        return std::size_t(m_duplicateBytes + 2 * separators);
    }

private:
    // The multiples of ten in (before, before + count].
    static std::int64_t tens(std::int64_t before, std::int64_t count) {
        return (before + count) / 10 - before / 10;
    }

    std::int64_t m_itemBytes = 0;
    std::int64_t m_itemCount = 0;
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

// Tallies the plain numbers first..last of the range, block by block of equal digit count,
// from a histogram of their masks: one cheap pass over the mask bytes.
void tallyNumbers(SizeTally& tally, std::int64_t first, std::int64_t last, InventoryRange range,
                  const CategoryIndex& index) {
    const auto& masks = index.numberMasks();
    std::int64_t low = 1;
    for (int digits = 1; digits <= 10; ++digits, low *= 10) {
        const std::int64_t from = std::max<std::int64_t>(first, low);
        const std::int64_t to = std::min<std::int64_t>(last, low * 10 - 1);
        if (from > to)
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

// A stretch of the range's numbers with the letter-suffixed items after them: its sizes, the
// counts before it, and where its bytes start in each text.
struct Stretch {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::size_t lettered = 0;   // its first entry of the lettered numbers
    std::size_t letterMask = 0; // the mask of its first letter-suffixed item
    SizeTally tally;
    std::int64_t itemsBefore = 0;
    std::array<std::int64_t, categoryCount> cellsBefore = {};
    std::int64_t lettersBefore = 0;
    std::int64_t duplicatesBefore = 0;
    std::size_t gridAt = 0;
    std::array<std::size_t, categoryCount> categoryAt = {};
    std::size_t lettersAt = 0;
    std::size_t duplicatesAt = 0;
};

// Fewer numbers than this a stretch are written on the calling thread alone: a thread costs
// more than it saves.
constexpr std::int64_t leastStretch = std::int64_t(1) << 16;
// A few threads write the whole range at 10^6 in about a millisecond; more cost more to start
// than they save.
constexpr std::int64_t mostStretches = 8;

std::int64_t numbersPerStretch(InventoryRange range) {
    const std::int64_t numbers = range.size();
    const std::int64_t cores = std::max<std::int64_t>(1, std::thread::hardware_concurrency());
    const std::int64_t count =
        std::clamp<std::int64_t>(numbers / leastStretch, 1, std::min(cores, mostStretches));
    return std::max<std::int64_t>(1, (numbers + count - 1) / count);
}

// Where the item loop writes: the grid, the category texts, the letter-suffixed items' text,
// the duplicates (joined by ", "), each sized to hold all of it.
struct ItemTexts {
    char* grid;
    std::array<char*, categoryCount> categories;
    char* letters;
    char* duplicates;
};

// The item loop over one stretch: every number, its letter-suffixed items after it, each in
// the grid (a row every tenth item), in its category's text, among the duplicates, at the
// stretch's places in the texts.
void writeStretch(const Stretch& stretch, InventoryRange range, const ItemSequence& items,
                  const CategoryIndex& index, const std::vector<std::uint8_t>& letterMasks,
                  const ItemTexts& out) {
    TextSink grid(out.grid + stretch.gridAt);
    TextSink duplicates(out.duplicates + stretch.duplicatesAt);
    CategoryText categories[categoryCount] = {
        {out.categories[0] + stretch.categoryAt[0], std::int32_t(stretch.cellsBefore[0])},
        {out.categories[1] + stretch.categoryAt[1], std::int32_t(stretch.cellsBefore[1])},
        {out.categories[2] + stretch.categoryAt[2], std::int32_t(stretch.cellsBefore[2])},
        {out.categories[3] + stretch.categoryAt[3], std::int32_t(stretch.cellsBefore[3])},
        {out.categories[4] + stretch.categoryAt[4], std::int32_t(stretch.cellsBefore[4])}};
    CategoryText letters(out.letters + stretch.lettersAt, std::int32_t(stretch.lettersBefore));
    std::int64_t itemcount = stretch.itemsBefore;
    const auto endItem = [&] {
        if (++itemcount % 10 == 0)
            grid.putShort(rowBreak);
    };
    std::int64_t duplicatesSoFar = stretch.duplicatesBefore;
    const auto isDuplicate = [&](std::uint8_t mask) {
        if ((mask & (mask - 1)) == 0) // in one list or none
            return false;
        if (duplicatesSoFar++ > 0)
            duplicates.putShort(listSeparator);
        return true;
    };

    DecimalCell number(std::int32_t(stretch.first));
    const auto& lettered = items.letteredNumbers();
    std::size_t nextLettered = stretch.lettered;
    std::size_t nextLetterMask = stretch.letterMask;
    std::string letterCell;
    const std::uint8_t* const masks =
        index.numberMasks().empty() ? nullptr : index.numberMasks().data();
    for (std::int64_t i = stretch.first; i <= stretch.last; ++i, number.increment()) {
        const auto n = static_cast<std::int32_t>(i);
        const std::uint8_t mask = masks ? masks[i - range.first] : 0;
        if (isDuplicate(mask)) {
            // The cell without its TAB.
            if (number.inWord())
                duplicates.putWord(number.word(), number.size() - 1);
            else
                duplicates.putShort(number.bytes(), number.size() - 1);
        }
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
                duplicates.put(letterCell);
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
    grid.flush();
    duplicates.flush();
    TALVINOR_EXPECTS(grid.end() ==
                     out.grid + stretch.gridAt + stretch.tally.grid(stretch.itemsBefore));
    TALVINOR_EXPECTS(duplicates.end() == out.duplicates + stretch.duplicatesAt +
                                             stretch.tally.duplicateText(stretch.duplicatesBefore));
    const char* const lettersEnd = letters.finish();
    (void)lettersEnd;
    TALVINOR_EXPECTS(lettersEnd == out.letters + stretch.lettersAt +
                                       stretch.tally.letterText(stretch.lettersBefore));
    for (std::size_t c = 0; c < categoryCount; ++c) {
        const char* const end = categories[c].finish();
        (void)end;
        TALVINOR_EXPECTS(end == out.categories[c] + stretch.categoryAt[c] +
                                    stretch.tally.category(c, stretch.cellsBefore[c]));
    }
}

// Joins the threads it holds when it goes, so that no thread writes into texts that are gone.
class Joined {
public:
    Joined() = default;
    Joined(const Joined&) = delete;
    Joined& operator=(const Joined&) = delete;
    ~Joined() {
        for (auto& thread : m_threads)
            if (thread.joinable())
                thread.join();
    }

    // Runs the work on a thread of its own; false when the system gives no thread, and the
    // work is the caller's.
    template <typename Work> bool start(Work&& work) {
        try {
            m_threads.emplace_back(std::forward<Work>(work));
            return true;
        } catch (const std::system_error&) {
            m_threads.emplace_back();
            return false;
        }
    }
    void join(std::size_t at) {
        if (m_threads[at].joinable())
            m_threads[at].join();
    }

private:
    std::vector<std::thread> m_threads;
};

// Holds the writing threads until the texts are sized: each arrives, the caller waits for
// them all, sizes the texts and opens; or closes, and they go without writing.
class StartGate {
public:
    // False when the gate was closed instead of opened.
    bool arriveAndWait() {
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_state != State::waiting; });
        return m_state == State::open;
    }
    void waitForArrivals(std::int64_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_arrived >= count; });
    }
    void open() { settle(State::open); }
    void close() { settle(State::closed); }

private:
    enum class State { waiting, open, closed };
    void settle(State state) {
        const std::lock_guard lock(m_mutex);
        if (m_state == State::waiting)
            m_state = state;
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::int64_t m_arrived = 0;
    State m_state = State::waiting;
};

// Closes the gate when the caller leaves early, before the threads are joined.
class GateCloser {
public:
    explicit GateCloser(StartGate& gate) : m_gate(gate) {}
    GateCloser(const GateCloser&) = delete;
    GateCloser& operator=(const GateCloser&) = delete;
    ~GateCloser() { m_gate.close(); }

private:
    StartGate& m_gate;
};

// Takes the memory of the stretch's part of each text.
void populateStretch(const Stretch& stretch, const ItemTexts& out) {
    const SizeTally& tally = stretch.tally;
    text::takeMemoryNow(out.grid + stretch.gridAt, tally.grid(stretch.itemsBefore));
    for (std::size_t c = 0; c < categoryCount; ++c)
        text::takeMemoryNow(out.categories[c] + stretch.categoryAt[c],
                            tally.category(c, stretch.cellsBefore[c]));
    text::takeMemoryNow(out.letters + stretch.lettersAt, tally.letterText(stretch.lettersBefore));
    text::takeMemoryNow(out.duplicates + stretch.duplicatesAt,
                        tally.duplicateText(stretch.duplicatesBefore));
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

    // The range goes in stretches, each tallied on its own so that it knows where its bytes
    // go; the letter-suffixed items are few: their masks are looked up once, here.
    std::vector<Stretch> stretches;
    if (!range.empty()) {
        const std::int64_t perStretch = numbersPerStretch(range);
        for (std::int64_t first = range.first; first <= range.last; first += perStretch) {
            Stretch& stretch = stretches.emplace_back();
            stretch.first = first;
            stretch.last = std::min<std::int64_t>(range.last, first + perStretch - 1);
            tallyNumbers(stretch.tally, stretch.first, stretch.last, range, index);
        }
    }
    std::vector<std::uint8_t> letterMasks;
    letterMasks.reserve(std::size_t(items.itemCount() - range.size()));
    std::string letterItem;
    std::size_t letteredAt = 0;
    for (auto stretch = stretches.begin(); stretch != stretches.end(); ++stretch) {
        const auto& lettered = items.letteredNumbers();
        stretch->lettered = letteredAt;
        stretch->letterMask = letterMasks.size();
        for (; letteredAt < lettered.size() && lettered[letteredAt].number <= stretch->last;
             ++letteredAt) {
            const auto [number, count] = lettered[letteredAt];
            const auto digits = std::int64_t(std::to_string(number).size());
            for (std::int32_t k = 0; k < count; ++k) {
                std::uint8_t mask = 0;
                if (index.hasWords()) {
                    letterItem = std::to_string(number);
                    appendLiterSuffix(letterItem, k);
                    mask = index.wordMask(letterItem);
                }
                letterMasks.push_back(mask);
                stretch->tally.add(mask, digits + 2 + k / literletterCount, 1, true,
                                   k / literletterCount);
            }
        }
    }
    SizeTally tally;
    for (const Stretch& stretch : stretches)
        tally.add(stretch.tally);
    if (tally.reportText() > maxReportTextLength)
        throw InventoryTooLarge(tooMuchReportText);

    // Each stretch starts where the ones before it end; the grid opens its first row at once
    // and each other text with two TABs.
    {
        SizeTally before;
        std::size_t gridAt = 2;
        std::array<std::size_t, categoryCount> categoryAt = {2, 2, 2, 2, 2};
        std::size_t lettersAt = 2;
        std::size_t duplicatesAt = 0;
        for (Stretch& stretch : stretches) {
            stretch.itemsBefore = before.items();
            for (std::size_t c = 0; c < categoryCount; ++c)
                stretch.cellsBefore[c] = before.categoryCells(c);
            stretch.lettersBefore = before.letters();
            stretch.duplicatesBefore = before.duplicates();
            stretch.gridAt = gridAt;
            stretch.categoryAt = categoryAt;
            stretch.lettersAt = lettersAt;
            stretch.duplicatesAt = duplicatesAt;
            gridAt += stretch.tally.grid(stretch.itemsBefore);
            for (std::size_t c = 0; c < categoryCount; ++c)
                categoryAt[c] += stretch.tally.category(c, stretch.cellsBefore[c]);
            lettersAt += stretch.tally.letterText(stretch.lettersBefore);
            duplicatesAt += stretch.tally.duplicateText(stretch.duplicatesBefore);
            before.add(stretch.tally);
        }
    }

    PreparationResult result;
    EngineGlobals& g = result.globals;
    g.rangecount = range.size();
    if (observer)
        observer->progressRange(g.rangecount);

    // Room for every text first, at its final size: the places where the stretches write do
    // not move from here on.
    std::string* const texts[categoryCount] = {&g.passtext, &g.obntext, &g.neobntext, &g.outtext,
                                               &g.unotext};
    for (std::size_t c = 0; c < categoryCount; ++c)
        texts[c]->reserve(2 + tally.category(c, 0));
    g.litertext.reserve(2 + tally.letterText(0));
    text::reserveLarge(g.gridtext, 2 + tally.grid(0));
    result.duplicates.reserve(tally.duplicateText(0));
    const ItemTexts out{g.gridtext.data(),
                        {g.passtext.data(), g.obntext.data(), g.neobntext.data(), g.outtext.data(),
                         g.unotext.data()},
                        g.litertext.data(),
                        result.duplicates.data()};

    // The stretches after the first are written side by side, each on a thread of its own,
    // the first here; the progress follows them in order. Each thread first takes the memory
    // of its part of the texts, so that a fresh process's page faults are spread over the
    // threads too; it writes once the texts are sized.
    std::vector<std::exception_ptr> failures(stretches.size());
    std::vector<char> onThread(stretches.size(), 0);
    StartGate gate;
    Joined writers;
    const GateCloser closer(gate);
    std::int64_t started = 0;
    for (std::size_t s = 1; s < stretches.size(); ++s) {
        onThread[s] = writers.start([&, s] {
            populateStretch(stretches[s], out);
            if (!gate.arriveAndWait())
                return;
            try {
                writeStretch(stretches[s], range, items, index, letterMasks, out);
            } catch (...) {
                failures[s] = std::current_exception();
            }
        });
        started += onThread[s];
    }
    // Alone, the calling thread takes the pages as it sizes the texts.
    if (stretches.size() > 1)
        populateStretch(stretches[0], out);
    gate.waitForArrivals(started);
    for (std::size_t c = 0; c < categoryCount; ++c)
        texts[c]->assign(2 + tally.category(c, 0), '\t');
    g.litertext.assign(2 + tally.letterText(0), '\t');
    g.gridtext.assign("\n\t");
    g.gridtext.resize(2 + tally.grid(0));
    result.duplicates.resize(tally.duplicateText(0));
    // Within the room reserved above, so the texts stayed where they were.
    TALVINOR_EXPECTS(out.grid == g.gridtext.data() && out.duplicates == result.duplicates.data());
    gate.open();

    std::int64_t reported = 0;
    const auto reportProgress = [&](std::size_t s) {
        if (failures[s])
            std::rethrow_exception(failures[s]);
        const std::int64_t end = stretches[s].itemsBefore + stretches[s].tally.items();
        for (; reported + 10 <= end; reported += 10)
            if (observer)
                observer->progressPosition(std::int32_t(reported + 10));
    };
    for (std::size_t s = 0; s < stretches.size(); ++s) {
        if (s > 0 && onThread[s])
            writers.join(s - 1);
        else
            writeStretch(stretches[s], range, items, index, letterMasks, out);
        reportProgress(s);
    }

    g.itemcount = std::int32_t(tally.items());
    std::int32_t* const counts[categoryCount] = {&g.passcount, &g.obncount, &g.neobncount,
                                                 &g.outcount, &g.unocount};
    for (std::size_t c = 0; c < categoryCount; ++c)
        *counts[c] = std::int32_t(tally.categoryCells(c));
    g.litercount = std::int32_t(tally.letters());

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

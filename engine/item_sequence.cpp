#include "engine/item_sequence.h"

#include "engine/integer_text.h"

#include <algorithm>
#include <charconv>

namespace talvinor::engine {

namespace {

constexpr const char* tooManyItems = "Опись слишком велика: не более 2000000 единиц хранения.";
constexpr const char* tooLongItems =
    "Опись слишком велика: слишком много литерных дел при одном номере.";

std::int32_t readFileNumber(std::string_view text) {
    return std::max(integerTextOrZero(text), 0);
}

int decimalLength(std::int64_t value) {
    int length = 1;
    while (value >= 10) {
        value /= 10;
        ++length;
    }
    return length;
}

// Bytes of the plain numbers first..last in the sequence text, each with its space.
std::int64_t plainTextLength(std::int64_t first, std::int64_t last) {
    std::int64_t total = 0;
    std::int64_t low = 1;
    for (int digits = 1; digits <= 10; ++digits, low *= 10) {
        const std::int64_t from = std::max(first, low);
        const std::int64_t to = std::min(last, low * 10 - 1);
        if (from <= to)
            total += (to - from + 1) * (digits + 1);
    }
    return total;
}

// Apostrophes written by the suffixes of the first `count` letter items of one number.
std::int64_t apostrophes(std::int64_t count) {
    const std::int64_t full = count / literletterCount;
    const std::int64_t rest = count % literletterCount;
    return literletterCount * full * (full - 1) / 2 + rest * full;
}

} // namespace

InventoryRange readInventoryRange(std::string_view firstFile, std::string_view lastFile) {
    const std::int32_t first = readFileNumber(firstFile);
    const std::int32_t last = readFileNumber(lastFile);
    if (first == 0 || last == 0 || last < first)
        return {};
    return {first, last};
}

void appendLiterSuffix(std::string& out, std::int32_t k) {
    const auto letter = std::size_t(k % literletterCount);
    out.append(literletters.substr(letter * 2, 2));
    out.append(std::size_t(k / literletterCount), '\'');
}

ItemSequence::ItemSequence(InventoryRange range, const NumberList& literalist) : m_range(range) {
    if (range.empty())
        return;
    const std::int64_t first = range.first;
    const std::int64_t last = range.last;

    // Count first, from the entries alone, so that a refused inventory costs nothing.
    std::vector<std::int64_t> points;
    for (const std::int32_t number : literalist.numbers)
        if (number >= first && number <= last)
            points.push_back(number);
    std::vector<std::int64_t> starts;
    std::vector<std::int64_t> stops; // one past the upper bound
    for (const auto& r : literalist.ranges) {
        const std::int64_t lower = std::max<std::int64_t>(r.lower, first);
        const std::int64_t upper = std::min<std::int64_t>(r.upper, last);
        if (lower <= upper) {
            starts.push_back(lower);
            stops.push_back(upper + 1);
        }
    }
    std::int64_t letters = std::int64_t(points.size());
    for (std::size_t r = 0; r < starts.size(); ++r)
        letters += stops[r] - starts[r];
    const std::int64_t total = last - first + 1 + letters;
    if (total > maxItemCount)
        throw InventoryTooLarge(tooManyItems);
    m_itemCount = static_cast<std::int32_t>(total);
    m_textLength = plainTextLength(first, last);
    if (letters == 0)
        return;

    // Sweep the numbers where something starts, stops or stands alone; between two such places
    // every number is covered by the same ranges.
    std::sort(points.begin(), points.end());
    std::sort(starts.begin(), starts.end());
    std::sort(stops.begin(), stops.end());
    constexpr std::int64_t none = INT64_MAX;
    std::size_t p = 0, s = 0, t = 0;
    const auto head = [](const std::vector<std::int64_t>& v, std::size_t at) {
        return at < v.size() ? v[at] : none;
    };
    std::int32_t active = 0;
    std::int64_t textLength = m_textLength;
    m_lettered.reserve(std::size_t(std::min<std::int64_t>(letters, last - first + 1)));
    // Letter item k of number i is i, a two-byte letter, k div 29 apostrophes and a space.
    const auto emit = [&](std::int64_t number, std::int32_t count) {
        m_lettered.push_back({static_cast<std::int32_t>(number), count});
        textLength += count * (decimalLength(number) + 3) + apostrophes(count);
    };
    for (;;) {
        const std::int64_t x = std::min({head(points, p), head(starts, s), head(stops, t)});
        if (x == none)
            break;
        for (; s < starts.size() && starts[s] == x; ++s)
            ++active;
        for (; t < stops.size() && stops[t] == x; ++t)
            --active;
        std::int32_t alone = 0;
        for (; p < points.size() && points[p] == x; ++p)
            ++alone;
        if (active + alone > 0)
            emit(x, active + alone);
        if (active > 0) {
            const std::int64_t next = std::min({head(points, p), head(starts, s), head(stops, t)});
            for (std::int64_t y = x + 1; y < next; ++y)
                emit(y, active);
        }
    }
    if (textLength > maxItemTextLength)
        throw InventoryTooLarge(tooLongItems);
    m_textLength = textLength;
}

std::int32_t ItemSequence::letterCount(std::int32_t number) const {
    const auto at = std::lower_bound(
        m_lettered.begin(), m_lettered.end(), number,
        [](const LetteredNumber& entry, std::int32_t n) { return entry.number < n; });
    return at != m_lettered.end() && at->number == number ? at->letters : 0;
}

std::string Addlists(const ItemSequence& items) {
    std::string sequence;
    const InventoryRange range = items.range();
    if (range.empty())
        return sequence;
    sequence.reserve(std::size_t(items.textLength()));
    const auto& lettered = items.letteredNumbers();
    std::size_t next = 0;
    char buffer[16];
    for (std::int64_t i = range.first; i <= range.last; ++i) {
        const auto number = static_cast<std::int32_t>(i);
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
        sequence.append(buffer, end);
        sequence.push_back(' ');
        if (next < lettered.size() && lettered[next].number == number) {
            for (std::int32_t k = 0; k < lettered[next].letters; ++k) {
                sequence.append(buffer, end);
                appendLiterSuffix(sequence, k);
                sequence.push_back(' ');
            }
            ++next;
        }
    }
    return sequence;
}

} // namespace talvinor::engine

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

InventoryRange readInventoryRange(std::string_view delo, std::string_view list) {
    const std::int32_t first = readFileNumber(delo);
    const std::int32_t last = readFileNumber(list);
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
    std::int64_t letters = 0;
    for (const auto literal : literalist.literals) {
        const auto number = readDecimalText(literal);
        if (number && *number >= first && *number <= last)
            ++letters;
    }
    for (const auto& r : literalist.ranges) {
        const std::int64_t lower = std::max<std::int64_t>(r.lower, first);
        const std::int64_t upper = std::min<std::int64_t>(r.upper, last);
        if (lower <= upper)
            letters += upper - lower + 1;
    }
    const std::int64_t total = last - first + 1 + letters;
    if (total > maxItemCount)
        throw InventoryTooLarge(tooManyItems);
    m_itemCount = static_cast<std::int32_t>(total);
    m_textLength = plainTextLength(first, last);
    if (letters == 0)
        return;

    // Per-number counts: ranges through a difference array, then the single numbers.
    const auto size = std::size_t(last - first + 1);
    m_letterCounts.assign(size + 1, 0);
    for (const auto& r : literalist.ranges) {
        const std::int64_t lower = std::max<std::int64_t>(r.lower, first);
        const std::int64_t upper = std::min<std::int64_t>(r.upper, last);
        if (lower <= upper) {
            ++m_letterCounts[std::size_t(lower - first)];
            --m_letterCounts[std::size_t(upper - first + 1)];
        }
    }
    std::int32_t running = 0;
    for (auto& count : m_letterCounts) {
        running += count;
        count = running;
    }
    m_letterCounts.pop_back();
    for (const auto literal : literalist.literals) {
        const auto number = readDecimalText(literal);
        if (number && *number >= first && *number <= last)
            ++m_letterCounts[std::size_t(*number - first)];
    }

    // Letter item k of number i is i, a two-byte letter, k div 29 apostrophes and a space.
    std::int64_t textLength = m_textLength;
    for (std::size_t offset = 0; offset < size; ++offset) {
        const std::int64_t count = m_letterCounts[offset];
        if (count != 0) {
            const std::int64_t number = first + std::int64_t(offset);
            textLength += count * (decimalLength(number) + 3) + apostrophes(count);
        }
    }
    if (textLength > maxItemTextLength)
        throw InventoryTooLarge(tooLongItems);
    m_textLength = textLength;
}

std::string Addlists(const ItemSequence& items) {
    std::string sequence;
    const InventoryRange range = items.range();
    if (range.empty())
        return sequence;
    char buffer[16];
    for (std::int64_t i = range.first; i <= range.last; ++i) {
        const auto number = static_cast<std::int32_t>(i);
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
        sequence.append(buffer, end);
        sequence.push_back(' ');
        const std::int32_t letters = items.letterCount(number);
        for (std::int32_t k = 0; k < letters; ++k) {
            sequence.append(buffer, end);
            appendLiterSuffix(sequence, k);
            sequence.push_back(' ');
        }
    }
    return sequence;
}

} // namespace talvinor::engine

#pragma once

#include "engine/list_entry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talvinor::engine {

// A range entry ("7-9") with its bounds read; never empty (lower <= upper).
struct NumberRange {
    std::int32_t lower = 0;
    std::int32_t upper = 0;

    bool operator==(const NumberRange&) const = default;
};

// One number list split into its entries once, so that membership can be tested without
// writing the ranges out. An item is in the list exactly when it is the decimal text of one of
// the numbers or of a number inside one of the ranges, or equals one of the words.
struct NumberList {
    // Entries that are the decimal text of a number ("7"; not "07", "+7" or "$7"), in order.
    std::vector<std::int32_t> numbers;
    // The other non-empty entries without a "-", exactly as typed ("12а", "05", "1,2"); views
    // into the list text, which must outlive this value.
    std::vector<std::string_view> words;
    // Well-formed ranges in list order; malformed and reversed ranges are dropped.
    std::vector<NumberRange> ranges;
};

// The count's view of a list text (see readListEntries): every entry, in order, to one of
// three callbacks: onNumber(std::int32_t) for the decimal text of a number, onWord(
// std::string_view) for any other entry without a "-" (a view into text), onRange(NumberRange)
// for a well-formed range. Empty entries and malformed ranges reach none of them.
template <typename OnNumber, typename OnWord, typename OnRange>
void forEachListEntry(std::string_view text, OnNumber&& onNumber, OnWord&& onWord,
                      OnRange&& onRange) {
    readListEntries(text, [&](const ListEntry& entry) {
        if (entry.reading == EntryReading::number)
            onNumber(entry.lower);
        else if (isWord(entry.reading))
            onWord(entry.text);
        else if (entry.reading == EntryReading::range)
            onRange(NumberRange{entry.lower, entry.upper});
    });
}

// The entries of a list text, sorted by kind (see forEachListEntry).
NumberList parseNumberList(std::string_view text);

// Departure: a bound on what one list may expand to.
// How many numbers the ranges of one Convertpasslist call may write out together. A range
// that would go beyond what is left of this budget writes none of its numbers, like a
// malformed range, so that one short entry ("1-2000000000") cannot produce gigabytes of text.
inline constexpr std::int64_t maxWrittenRangeNumbers = 2'000'000;

// The expanded list: a leading space, then every entry followed by one space, ranges written
// out as their numbers in decimal, malformed ranges left out («3 7-9 12а» gives « 3 7 8 9 12а »).
// Empty entries (runs of spaces) stay as extra spaces. The preparation never needs this text;
// it is the reference form of a list for callers that want to see it.
std::string Convertpasslist(std::string_view text);

} // namespace talvinor::engine

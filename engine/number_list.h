#pragma once

#include <cstdint>
#include <optional>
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
// writing the ranges out. An item is in the list exactly when it equals one of the literals
// or is the decimal text of a number inside one of the ranges.
struct NumberList {
    // Non-empty entries without a "-", exactly as typed ("12а", "05", "1,2"); views into the
    // list text, which must outlive this value. Repeated entries stay repeated.
    std::vector<std::string_view> literals;
    // Well-formed ranges in list order; malformed and reversed ranges are dropped.
    std::vector<NumberRange> ranges;
};

// Splits a list text at its spaces (and at nothing else) into its entries.
NumberList parseNumberList(std::string_view text);

// An entry holding a "-": both sides of its first "-" read as integer texts, or nothing when
// either side is no integer text or the upper bound is below the lower one.
std::optional<NumberRange> readRangeEntry(std::string_view entry);

// The number whose decimal text the entry is ("0", "7", "2147483647"), or nothing for any
// other spelling ("05", "+7", "$7", "7а", ""). Only such an entry can equal a plain item.
std::optional<std::int32_t> readDecimalText(std::string_view entry);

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

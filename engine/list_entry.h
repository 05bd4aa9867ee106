#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talvinor::engine {

// How one entry of a list reads from its own text. The preparation's count and the marks of
// ignored entries both start from this reading, so that no entry is read one way by one and
// another way by the other.
enum class EntryReading : std::uint8_t {
    empty,                // nothing between two spaces, before the first or after the last
    number,               // the decimal text of a number ("7", "0"): lower holds it
    zeroPadded,           // decimal digits with a leading 0 ("05", "00"): a word
    longNumber,           // decimal digits beyond 32 bits ("2147483648"): a word
    word,                 // any other entry without "-" ("12а", "+7", "$7", "1,2")
    range,                // "7-9": both sides of the first "-" integer texts, lower <= upper
    rangeBoundMissing,    // "5-", "-5", "-": a side of the first "-" is empty
    rangeBoundNotANumber, // "7-x", "5а-5в", "1-2-3": a side is no integer text
    rangeBackwards,       // "5-3": lower and upper hold the bounds as typed
};

// The entries the count takes as words: matched by their text only.
constexpr bool isWord(EntryReading reading) {
    return reading == EntryReading::zeroPadded || reading == EntryReading::longNumber ||
           reading == EntryReading::word;
}

// Ranges that give no number: the count drops them, the expanded list leaves them out.
constexpr bool isMalformedRange(EntryReading reading) {
    return reading == EntryReading::rangeBoundMissing ||
           reading == EntryReading::rangeBoundNotANumber || reading == EntryReading::rangeBackwards;
}

// One entry of a list text: the piece between two spaces, where it stands and how it reads.
struct ListEntry {
    std::size_t offset = 0; // in bytes of the list text
    std::string_view text;  // a view into the list text
    EntryReading reading = EntryReading::empty;
    std::int32_t lower = 0; // the number, or a range's lower bound
    std::int32_t upper = 0; // a range's upper bound

    bool operator==(const ListEntry&) const = default;
};

// How an entry holding a "-" reads around its first "-": a range, or why it is none; the
// bounds where both sides are integer texts.
struct RangeReading {
    EntryReading reading = EntryReading::rangeBoundMissing;
    std::int32_t lower = 0;
    std::int32_t upper = 0;
};
RangeReading readRangeEntry(std::string_view entry);

// Cuts a list text at its spaces (and at nothing else) and hands every piece, in order and
// empty ones included, to visit(const ListEntry&). A text of n spaces has n + 1 pieces.
template <typename Visit> void readListEntries(std::string_view text, Visit&& visit) {
    // Lists run to hundreds of thousands of entries: one pass over the characters cuts out and
    // reads each entry; only an entry holding a "-" is looked at again.
    const char* const begin = text.data();
    const char* p = begin;
    const char* const end = p + text.size();
    for (;;) {
        const char* const start = p;
        std::uint64_t value = 0;
        bool digits = true;
        bool dash = false;
        for (; p != end && *p != ' '; ++p) {
            const unsigned digit = unsigned(static_cast<unsigned char>(*p)) - '0';
            if (digit <= 9) {
                value = value * 10 + digit; // wraps harmlessly past 20 digits: unused then
            } else {
                digits = false;
                dash |= *p == '-';
            }
        }
        const auto length = std::size_t(p - start);
        ListEntry entry;
        if (dash) {
            const RangeReading range = readRangeEntry({start, length});
            entry.reading = range.reading;
            entry.lower = range.lower;
            entry.upper = range.upper;
        } else if (length == 0) {
            entry.reading = EntryReading::empty;
        } else if (!digits) {
            entry.reading = EntryReading::word;
        } else if (*start == '0' && length > 1) {
            entry.reading = EntryReading::zeroPadded;
        } else if (length > 10 || value > INT32_MAX) {
            entry.reading = EntryReading::longNumber;
        } else {
            entry.reading = EntryReading::number;
            entry.lower = static_cast<std::int32_t>(value);
        }
        entry.offset = std::size_t(start - begin);
        entry.text = std::string_view(start, length);
        visit(static_cast<const ListEntry&>(entry));
        if (p == end)
            return;
        ++p;
    }
}

} // namespace talvinor::engine

#include "engine/ignored_entries.h"

#include "engine/integer_text.h"
#include "engine/list_entry.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace talvinor::engine {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

unsigned char byteAt(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]);
}

// Characters that documents put where a list wants "-": the hyphen and dash family U+2010 to
// U+2015, the minus sign U+2212, the soft hyphen U+00AD, the small and full-width hyphen-minus.
bool holdsDashLookalike(std::string_view entry) {
    for (std::size_t i = 0; i + 1 < entry.size(); ++i) {
        const unsigned char b = byteAt(entry, i);
        const unsigned char c = byteAt(entry, i + 1);
        if (b == 0xC2 && c == 0xAD)
            return true;
        if (i + 2 >= entry.size())
            continue;
        const unsigned char d = byteAt(entry, i + 2);
        if ((b == 0xE2 && c == 0x80 && d >= 0x90 && d <= 0x95) ||
            (b == 0xE2 && c == 0x88 && d == 0x92) || (b == 0xEF && c == 0xB9 && d == 0xA3) ||
            (b == 0xEF && c == 0xBC && d == 0x8D))
            return true;
    }
    return false;
}

// Characters that look like, or are meant as, a separator but do not separate entries: comma,
// semicolon, tab, and the spaces other than U+0020 (no-break, the U+2000 family, narrow
// no-break, medium mathematical, ideographic).
bool holdsSeparatorLookalike(std::string_view entry) {
    for (std::size_t i = 0; i < entry.size(); ++i) {
        const unsigned char b = byteAt(entry, i);
        if (b == ',' || b == ';' || b == '\t')
            return true;
        if (i + 1 >= entry.size())
            continue;
        const unsigned char c = byteAt(entry, i + 1);
        if (b == 0xC2 && c == 0xA0)
            return true;
        if (i + 2 >= entry.size())
            continue;
        const unsigned char d = byteAt(entry, i + 2);
        if ((b == 0xE2 && c == 0x80 && (d <= 0x8B || d == 0xAF)) ||
            (b == 0xE2 && c == 0x81 && d == 0x9F) || (b == 0xE3 && c == 0x80 && d == 0x80))
            return true;
    }
    return false;
}

// The suffix letter at text[at] (two bytes of UTF-8), as its place in literletters, or -1.
int literLetterIndex(std::string_view text, std::size_t at) {
    const std::string_view letter = text.substr(at, 2);
    for (int i = 0; i < literletterCount; ++i)
        if (literletters.substr(std::size_t(i) * 2, 2) == letter)
            return i;
    return -1;
}

} // namespace

ListEntries::ListEntries(std::string_view text, ListKind kind) : m_kind(kind) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("a list text of 4 GiB or more");

    const auto ignored = [](IgnoredReason reason) {
        return Entry{0, 0, 0, 0, Form::ignored, reason};
    };
    // A word with some non-digit: a letter-suffixed item, or something no item can be.
    const auto word = [&](std::string_view entry) -> Entry {
        std::size_t digits = 0;
        while (digits < entry.size() && isDigit(entry[digits]))
            ++digits;
        if (readIntegerText(entry))
            return ignored(IgnoredReason::otherSpelling);
        if (holdsDashLookalike(entry))
            return ignored(IgnoredReason::dashNotHyphen);
        if (holdsSeparatorLookalike(entry))
            return ignored(IgnoredReason::separatorNotSpace);

        // A number, one letter and nothing after it but apostrophes: shaped like a
        // letter-suffixed item («5а», «5а''»).
        if (digits == 0)
            return ignored(IgnoredReason::notANumber);
        const unsigned char lead = byteAt(entry, digits);
        const bool latin = (lead >= 'a' && lead <= 'z') || (lead >= 'A' && lead <= 'Z');
        const bool cyrillic = lead >= 0xD0 && lead <= 0xD3 && digits + 1 < entry.size() &&
                              (byteAt(entry, digits + 1) & 0xC0) == 0x80;
        const std::size_t afterLetter = digits + (cyrillic ? 2 : 1);
        if ((!latin && !cyrillic) ||
            entry.find_first_not_of('\'', afterLetter) != std::string_view::npos)
            return ignored(IgnoredReason::notANumber);
        if (m_kind == ListKind::letters)
            return ignored(IgnoredReason::letterInLetterList);
        if (digits > 1 && entry[0] == '0')
            return ignored(IgnoredReason::otherSpelling);
        if (latin)
            return ignored(IgnoredReason::latinLetter);
        const unsigned char second = byteAt(entry, digits + 1);
        // Ё, and А to Я.
        if (lead == 0xD0 && (second == 0x81 || (second >= 0x90 && second <= 0xAF)))
            return ignored(IgnoredReason::capitalLetter);
        const int letter = literLetterIndex(entry, digits);
        const std::int64_t apostrophes = std::int64_t(entry.size() - afterLetter);
        // Another Cyrillic letter (ё, й, ъ, ь, і ...) suffixes no item: a place none reaches.
        const std::int64_t k =
            letter < 0 ? INT32_MAX
                       : std::min<std::int64_t>(apostrophes * literletterCount + letter, INT32_MAX);
        // The number is read with a bound: digits beyond 32 bits name no item either.
        const auto number = readIntegerText(entry.substr(0, digits));
        return {0,
                0,
                number.value_or(-1),
                static_cast<std::int32_t>(k),
                Form::letterItem,
                IgnoredReason::noSuchLetterItem};
    };
    // A range that gives no number: a look-alike of "-" or of a space says more than its bounds.
    const auto boundNotANumber = [&](std::string_view entry) -> Entry {
        if (holdsDashLookalike(entry))
            return ignored(IgnoredReason::dashNotHyphen);
        if (holdsSeparatorLookalike(entry))
            return ignored(IgnoredReason::separatorNotSpace);
        return ignored(IgnoredReason::rangeBoundNotANumber);
    };

    readListEntries(text, [&](const ListEntry& entry) {
        Entry e{};
        switch (entry.reading) {
        case EntryReading::empty:
            return;
        case EntryReading::number:
            e = {0, 0, entry.lower, 0, Form::number, IgnoredReason::notANumber};
            break;
        case EntryReading::longNumber: // names no number of any inventory
            e = {0, 0, -1, 0, Form::number, IgnoredReason::notANumber};
            break;
        case EntryReading::zeroPadded:
            e = ignored(IgnoredReason::otherSpelling);
            break;
        case EntryReading::word:
            e = word(entry.text);
            break;
        case EntryReading::range:
            e = {0, 0, entry.lower, entry.upper, Form::range, IgnoredReason::notANumber};
            break;
        case EntryReading::rangeBoundMissing:
            e = ignored(IgnoredReason::rangeBoundMissing);
            break;
        case EntryReading::rangeBoundNotANumber:
            e = boundNotANumber(entry.text);
            break;
        case EntryReading::rangeBackwards:
            e = ignored(IgnoredReason::rangeBackwards);
            break;
        }
        e.offset = static_cast<std::uint32_t>(entry.offset);
        e.length = static_cast<std::uint32_t>(entry.text.size());
        m_entries.push_back(e);
    });
}

ItemLookup::ItemLookup(InventoryRange range, const ListEntries& letterList) : m_range(range) {
    if (range.empty())
        return;
    for (const auto& e : letterList.m_entries) {
        if (e.form == ListEntries::Form::number && e.low >= range.first && e.low <= range.last)
            m_numbers.push_back(e.low);
        else if (e.form == ListEntries::Form::range) {
            m_rangeStarts.push_back(e.low);
            m_rangeStops.push_back(std::int64_t(e.high) + 1);
        }
    }
    std::sort(m_numbers.begin(), m_numbers.end());
    std::sort(m_rangeStarts.begin(), m_rangeStarts.end());
    std::sort(m_rangeStops.begin(), m_rangeStops.end());
}

std::int64_t ItemLookup::letterCount(std::int32_t number) const {
    const auto [from, to] = std::equal_range(m_numbers.begin(), m_numbers.end(), number);
    // Every range that starts at or before the number holds it unless it has stopped already.
    const auto started =
        std::upper_bound(m_rangeStarts.begin(), m_rangeStarts.end(), std::int64_t(number)) -
        m_rangeStarts.begin();
    const auto stopped =
        std::upper_bound(m_rangeStops.begin(), m_rangeStops.end(), std::int64_t(number)) -
        m_rangeStops.begin();
    return std::int64_t(to - from) + (started - stopped);
}

std::vector<IgnoredEntry> ignoredEntries(const ListEntries& entries, const ItemLookup& items) {
    using Form = ListEntries::Form;
    const InventoryRange range = items.range();
    const auto inRange = [&](std::int32_t n) { return n >= range.first && n <= range.last; };
    std::vector<IgnoredEntry> result;
    for (const auto& e : entries.m_entries) {
        IgnoredReason reason = e.reason;
        switch (e.form) {
        case Form::ignored:
            break;
        case Form::number:
            if (!range.empty() && inRange(e.low))
                continue;
            reason = IgnoredReason::outsideInventory;
            break;
        case Form::letterItem:
            if (!range.empty() && inRange(e.low) && e.high < items.letterCount(e.low))
                continue;
            if (range.empty() || !inRange(e.low))
                reason = IgnoredReason::outsideInventory;
            break;
        case Form::range:
            if (!range.empty() && e.high >= range.first && e.low <= range.last)
                continue;
            reason = IgnoredReason::rangeOutsideInventory;
            break;
        }
        if (range.empty() && e.form != Form::ignored)
            reason = IgnoredReason::emptyInventory;
        result.push_back({e.offset, e.length, reason});
    }
    return result;
}

std::vector<IgnoredEntry> ignoredLaterLine(std::string_view line) {
    std::vector<IgnoredEntry> result;
    readListEntries(line, [&](const ListEntry& entry) {
        if (entry.reading != EntryReading::empty)
            result.push_back({entry.offset, entry.text.size(), IgnoredReason::laterLine});
    });
    return result;
}

namespace {

// Why a bound reads as 0 although it is not written as 0; nothing for a bound read as written.
std::optional<BoundReason> boundAsZero(std::string_view text) {
    const std::optional<std::int32_t> value = readIntegerText(text);
    if (!value) {
        const std::size_t digits = text.find_first_not_of(" \t");
        const bool decimal = digits != std::string_view::npos &&
                             text.find_first_not_of("0123456789", digits) == std::string_view::npos;
        return decimal ? BoundReason::tooLarge : BoundReason::notANumber;
    }
    if (*value < 0)
        return BoundReason::negative;
    return std::nullopt;
}

} // namespace

BoundReasons inventoryBoundReasons(std::string_view firstFile, std::string_view lastFile) {
    BoundReasons reasons{boundAsZero(firstFile), boundAsZero(lastFile)};
    if (reasons.first || reasons.last)
        return reasons;
    const std::int32_t first = integerTextOrZero(firstFile);
    const std::int32_t last = integerTextOrZero(lastFile);
    if (first > 0 && last > 0 && last < first)
        reasons = {BoundReason::backwards, BoundReason::backwards};
    return reasons;
}

std::vector<IgnoredEntry> ignoredEntries(std::string_view text, ListKind kind,
                                         std::string_view delo, std::string_view list,
                                         std::string_view literalist) {
    const InventoryRange range = readInventoryRange(delo, list);
    const ListEntries letters(literalist, ListKind::letters);
    return ignoredEntries(ListEntries(text, kind), ItemLookup(range, letters));
}

} // namespace talvinor::engine

#include "engine/number_list.h"

#include <charconv>

namespace talvinor::engine {

namespace {

void appendDecimal(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

} // namespace

NumberList parseNumberList(std::string_view text) {
    NumberList list;
    forEachListEntry(
        text, [&](std::int32_t number) { list.numbers.push_back(number); },
        [&](std::string_view word) { list.words.push_back(word); },
        [&](NumberRange range) { list.ranges.push_back(range); });
    return list;
}

std::string Convertpasslist(std::string_view text) {
    std::string result = " ";
    std::int64_t budget = maxWrittenRangeNumbers;
    readListEntries(text, [&](const ListEntry& entry) {
        if (isMalformedRange(entry.reading))
            return;
        if (entry.reading != EntryReading::range) {
            // Empty entries too: a run of spaces stays as it was typed.
            result.append(entry.text);
            result.push_back(' ');
            return;
        }
        const std::int64_t count = std::int64_t(entry.upper) - entry.lower + 1;
        if (count > budget)
            return;
        budget -= count;
        for (std::int64_t i = entry.lower; i <= entry.upper; ++i) {
            appendDecimal(result, i);
            result.push_back(' ');
        }
    });
    return result;
}

} // namespace talvinor::engine

#include "engine/number_list.h"

#include "engine/integer_text.h"

#include <charconv>

namespace talvinor::engine {

namespace {

// Calls visit(entry) for every piece of text between spaces, empty pieces included: the text
// with one space appended, cut at each space.
template <typename Visit> void forEachEntry(std::string_view text, Visit visit) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = text.find(' ', start);
        if (space == std::string_view::npos) {
            visit(text.substr(start));
            return;
        }
        visit(text.substr(start, space - start));
        start = space + 1;
    }
}

void appendDecimal(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

} // namespace

std::optional<NumberRange> readRangeEntry(std::string_view entry) {
    const std::size_t dash = entry.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const auto lower = readIntegerText(entry.substr(0, dash));
    const auto upper = readIntegerText(entry.substr(dash + 1));
    if (!lower || !upper || *upper < *lower)
        return std::nullopt;
    return NumberRange{*lower, *upper};
}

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
    forEachEntry(text, [&](std::string_view entry) {
        if (entry.find('-') == std::string_view::npos) {
            result.append(entry);
            result.push_back(' ');
            return;
        }
        const auto range = readRangeEntry(entry);
        if (!range)
            return;
        const std::int64_t count = std::int64_t(range->upper) - range->lower + 1;
        if (count > budget)
            return;
        budget -= count;
        for (std::int64_t i = range->lower; i <= range->upper; ++i) {
            appendDecimal(result, i);
            result.push_back(' ');
        }
    });
    return result;
}

} // namespace talvinor::engine

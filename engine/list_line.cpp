#include "engine/list_line.h"

#include "engine/integer_text.h"

#include <cstdint>

namespace talvinor::engine {

namespace {

// Removes the row breaks: while the text holds LF TAB TAB anywhere, the three characters at
// its first LF go. Everything before that LF stays for good, so one pass from the left
// does what the repeated deletions do.
std::string withoutRowBreaks(std::string_view text) {
    const std::size_t lastBreak = text.rfind("\n\t\t");
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    while (lastBreak != std::string_view::npos && from <= lastBreak) {
        const std::size_t lf = text.find('\n', from);
        out.append(text.substr(from, lf - from));
        from = lf + 3;
    }
    if (from < text.size())
        out.append(text.substr(from));
    return out;
}

// Removes TAB TAB pairs as repeated deletions of the first pair do: each run of TABs keeps
// one TAB when its length is odd and none when it is even.
std::string withoutDoubleTabs(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\t') {
            out.push_back(text[i++]);
            continue;
        }
        std::size_t run = 0;
        while (i < text.size() && text[i] == '\t') {
            ++run;
            ++i;
        }
        if (run % 2 == 1)
            out.push_back('\t');
    }
    return out;
}

void appendRun(std::string& out, std::string_view first, std::int64_t value, std::int64_t length,
               std::string_view terminator) {
    if (length == 1) {
        if (first.empty())
            return;
        out.append(first);
    } else if (length == 2) {
        out.append(first);
        out.append(", ");
        out.append(std::to_string(value + 1));
    } else {
        out.append(first);
        out.push_back('-');
        out.append(std::to_string(value + length - 1));
    }
    out.append(terminator);
}

} // namespace

// Departure: a last item without its TAB ends at the end of the text; the reference algorithm
// loops forever there.
std::string Converttoword(std::string_view categoryText) {
    const std::string items = withoutDoubleTabs(withoutRowBreaks(categoryText));
    const std::string_view w = items;

    std::size_t pos = 0;
    auto nextItem = [&]() {
        const std::size_t tab = w.find('\t', pos);
        const std::size_t end = tab == std::string_view::npos ? w.size() : tab;
        const std::string_view item = w.substr(pos, end - pos);
        pos = tab == std::string_view::npos ? w.size() : tab + 1;
        return item;
    };

    std::string line;
    std::string_view runFirst = nextItem();
    std::int64_t runValue = integerTextOrZero(runFirst);
    std::int64_t runLength = 1;
    while (pos < w.size()) {
        const std::string_view item = nextItem();
        const std::int64_t value = integerTextOrZero(item);
        if (runValue + runLength == value) {
            ++runLength;
        } else {
            appendRun(line, runFirst, runValue, runLength, ", ");
            runFirst = item;
            runValue = value;
            runLength = 1;
        }
    }
    appendRun(line, runFirst, runValue, runLength, ";");
    return line;
}

} // namespace talvinor::engine

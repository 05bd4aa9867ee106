#include "engine/list_entry.h"

#include "engine/integer_text.h"

namespace talvinor::engine {

ListEntry readRangeEntry(std::string_view entry) {
    const std::size_t dash = entry.find('-');
    const std::string_view lowerText = entry.substr(0, dash);
    const std::string_view upperText =
        dash == std::string_view::npos ? std::string_view() : entry.substr(dash + 1);
    ListEntry read;
    if (lowerText.empty() || upperText.empty()) {
        read.reading = EntryReading::rangeBoundMissing;
        return read;
    }
    const auto lower = readIntegerText(lowerText);
    const auto upper = readIntegerText(upperText);
    if (!lower || !upper) {
        read.reading = EntryReading::rangeBoundNotANumber;
        return read;
    }
    read.reading = *upper < *lower ? EntryReading::rangeBackwards : EntryReading::range;
    read.lower = *lower;
    read.upper = *upper;
    return read;
}

} // namespace talvinor::engine

#include "engine/list_entry.h"

#include "engine/integer_text.h"

namespace talvinor::engine {

RangeReading readRangeEntry(std::string_view entry) {
    const std::size_t dash = entry.find('-');
    const std::string_view lowerText = entry.substr(0, dash);
    const std::string_view upperText =
        dash == std::string_view::npos ? std::string_view() : entry.substr(dash + 1);
    if (lowerText.empty() || upperText.empty())
        return {EntryReading::rangeBoundMissing};
    const auto lower = readIntegerText(lowerText);
    const auto upper = readIntegerText(upperText);
    if (!lower || !upper)
        return {EntryReading::rangeBoundNotANumber};
    return {*upper < *lower ? EntryReading::rangeBackwards : EntryReading::range, *lower, *upper};
}

} // namespace talvinor::engine

// How a list text is cut into entries and how each entry reads: the one reading that both the
// count and the marks of ignored entries start from.
#include "engine/list_entry.h"

#include <climits>
#include <gtest/gtest.h>
#include <ostream>
#include <string_view>
#include <vector>

namespace talvinor::engine {

void PrintTo(const ListEntry& e, std::ostream* out) {
    static const char* const names[] = {
        "empty",         "number", "zeroPadded",        "longNumber",
        "word",          "range",  "rangeBoundMissing", "rangeBoundNotANumber",
        "rangeBackwards"};
    *out << "{" << e.offset << " «" << e.text << "» " << names[std::size_t(e.reading)] << " "
         << e.lower << ".." << e.upper << "}";
}

namespace {

using Reading = EntryReading;

std::vector<ListEntry> entriesOf(std::string_view text) {
    std::vector<ListEntry> entries;
    readListEntries(text, [&](const ListEntry& e) { entries.push_back(e); });
    return entries;
}

// Every piece between spaces is handed on, empty ones too, with its place in bytes; pieces
// follow each other with exactly one space between them.
TEST(ReadListEntries, EveryPieceWithItsPlaceAndReading) {
    const struct {
        std::string_view text;
        std::vector<ListEntry> entries;
    } cases[] = {
        {"", {{0, "", Reading::empty}}},
        {" 7  05 ",
         {{0, "", Reading::empty},
          {1, "7", Reading::number, 7},
          {3, "", Reading::empty},
          {4, "05", Reading::zeroPadded},
          {7, "", Reading::empty}}},
        {"0 2147483647 2147483648 4294967303 00",
         {{0, "0", Reading::number, 0},
          {2, "2147483647", Reading::number, INT32_MAX},
          {13, "2147483648", Reading::longNumber},
          {24, "4294967303", Reading::longNumber}, // 2^32 + 7: not 7
          {35, "00", Reading::zeroPadded}}},
        // Cyrillic letters take two bytes, the en dash three: it is no "-".
        {"12а +7 5–7 1,2",
         {{0, "12а", Reading::word},
          {5, "+7", Reading::word},
          {8, "5–7", Reading::word},
          {14, "1,2", Reading::word}}},
        {"7-9 $A-$B 4-4 +2-3",
         {{0, "7-9", Reading::range, 7, 9},
          {4, "$A-$B", Reading::range, 10, 11},
          {10, "4-4", Reading::range, 4, 4},
          {14, "+2-3", Reading::range, 2, 3}}},
        {"-5 5- - 7-x 1-2-3 5а-5в 5-3 3--1",
         {{0, "-5", Reading::rangeBoundMissing},
          {3, "5-", Reading::rangeBoundMissing},
          {6, "-", Reading::rangeBoundMissing},
          {8, "7-x", Reading::rangeBoundNotANumber},
          {12, "1-2-3", Reading::rangeBoundNotANumber},
          {18, "5а-5в", Reading::rangeBoundNotANumber},
          {26, "5-3", Reading::rangeBackwards, 5, 3},
          {30, "3--1", Reading::rangeBackwards, 3, -1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "list «" << c.text << "»");
        const std::vector<ListEntry> entries = entriesOf(c.text);
        EXPECT_EQ(entries, c.entries);
        for (const ListEntry& e : entries)
            EXPECT_EQ(e.text.data(), c.text.data() + e.offset) << "a view into the list text";
    }
}

} // namespace
} // namespace talvinor::engine

#include "docx/xml_scan.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvinor::docx {
namespace {

// The changes of a part come out in the order of their places whatever order they came in: an
// insertion before a replacement that begins at its place, insertions at one place in the order
// they came; and the result may grow up to the limit, not one byte beyond.
TEST(Splice, ChangesComeOutInTheOrderOfTheirPlaces) {
    struct Change {
        std::size_t begin, end;
        std::string text;
    };
    struct Case {
        const char* name;
        std::vector<Change> changes;
        std::string result; // empty: refused as too large
        std::size_t maxBytes = 100;
    } cases[] = {
        {"NoChange", {}, "abcdef"},
        {"ReplacementsInAnyOrder", {{4, 5, "E"}, {0, 1, "A"}}, "AbcdEf"},
        {"InsertionsAtOnePlaceInTheirOrder", {{2, 2, "1"}, {2, 2, "2"}}, "ab12cdef"},
        {"InsertionBeforeAReplacementAtItsPlace", {{2, 4, "R"}, {2, 2, "I"}}, "abIRef"},
        {"InsertionAfterAReplacementAtItsEnd", {{4, 4, "I"}, {2, 4, "R"}}, "abRIef"},
        {"RemovalsSideBySide", {{1, 2, ""}, {2, 3, ""}, {3, 3, "x"}}, "axdef"},
        {"GrowsToTheLimit", {{6, 6, "gh"}}, "abcdefgh", 8},
        {"GrowsOneByteBeyondTheLimit", {{6, 6, "ghi"}}, "", 8},
        {"ShrinksBelowWhatItWas", {{0, 6, "x"}}, "x", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Splice splice("abcdef", c.maxBytes);
        try {
            for (const auto& change : c.changes)
                splice.replace(change.begin, change.end, change.text);
        } catch (const std::length_error& e) {
            EXPECT_TRUE(c.result.empty()) << e.what();
            EXPECT_STREQ(e.what(), "the rewritten part would be larger than 8 bytes");
            continue;
        }
        EXPECT_FALSE(c.result.empty()) << "not refused";
        EXPECT_EQ(splice.empty(), c.changes.empty());
        EXPECT_EQ(splice.result(), c.result);
    }
}

TEST(Splice, OverlappingChangesAreRefused) {
    Splice splice("abcdef", 100);
    splice.replace(1, 4, "x");
    splice.replace(3, 5, "y");
    EXPECT_THROW(splice.result(), std::logic_error);
}

} // namespace
} // namespace talvinor::docx

// The memory tests only bound a peak from above: a counter that saw nothing would pass them all.
#include "support/counting_allocator.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace talvinor::test {
namespace {

TEST(CountingAllocator, APeakCountsWhatWasAllocatedSinceItBegan) {
    const auto before = std::make_unique<std::vector<char>>(1 << 20);
    const PeakMemory memory;
    EXPECT_EQ(memory.peak(), 0u);
    {
        const auto block = std::make_unique<char[]>(3 << 20);
        std::string text(1 << 20, 'a');
        EXPECT_GE(memory.peak(), std::size_t(4 << 20));
    }
    // What was freed stays in the peak; a new measure starts from what is in use now.
    EXPECT_GE(memory.peak(), std::size_t(4 << 20));
    EXPECT_EQ(PeakMemory().peak(), 0u);
}

} // namespace
} // namespace talvinor::test

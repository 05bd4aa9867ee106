// Large texts reserved on huge pages: the advice lands on the text's own memory, only where a
// whole huge page fits, and the text keeps what it held.
#include "text/large_text.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#endif

namespace talvinor::text {
namespace {

// Whether the system marks the mapping that holds the address for huge pages ("hg" among
// its flags in /proc/self/smaps).
bool markedForHugePages(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t low = 0, high = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> low >> dash >> high && dash == '-') {
            inside = low <= at && at < high;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return (line + " ").find(" hg ") != std::string::npos;
    }
    return false;
}

class LargeText : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef __linux__
        GTEST_SKIP() << "huge pages are asked for on Linux only";
#else
        if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage"))
            GTEST_SKIP() << "this kernel has no transparent huge pages";
#endif
    }
};

TEST_F(LargeText, ALargeReserveIsMarkedForHugePagesAndKeepsTheText) {
    std::string text = "начало";
    reserveLarge(text, 16u << 20);
    EXPECT_EQ(text, "начало");
    ASSERT_GE(text.capacity(), 16u << 20);
    EXPECT_TRUE(markedForHugePages(text.data() + (8u << 20)));
    text.append(16u << 20, 'x');
    EXPECT_EQ(text.substr(0, 12), "начало");
}

TEST_F(LargeText, RoomWithoutAWholeHugePageIsLeftAsItIs) {
    std::string small;
    reserveLarge(small, 1u << 20);
    ASSERT_GE(small.capacity(), 1u << 20);
    EXPECT_FALSE(markedForHugePages(small.data() + (512u << 10)));

    // A reserve within the room there is changes nothing.
    std::string text(100, 'a');
    const auto capacity = text.capacity();
    reserveLarge(text, 10);
    EXPECT_EQ(text.capacity(), capacity);
    EXPECT_EQ(text, std::string(100, 'a'));
}

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
// The memory is the process's before anything writes it: every page of the range is resident,
// the pages outside it are not.
TEST_F(LargeText, MemoryTakenNowIsResidentBeforeItIsWritten) {
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t pages = 64;
    void* mapped =
        ::mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* bytes = static_cast<char*>(mapped);
    // A system that cannot be asked (older than Linux 5.14) takes the pages as they are written.
    if (::madvise(bytes + page, page, MADV_POPULATE_WRITE) != 0) {
        ::munmap(mapped, pages * page);
        GTEST_SKIP() << "this kernel takes no memory on request";
    }
    // From the middle of page 8 to the middle of page 40: whole pages 9 to 39.
    takeMemoryNow(bytes + 8 * page + page / 2, 32 * page);
    std::vector<unsigned char> resident(pages);
    ASSERT_EQ(::mincore(mapped, pages * page, resident.data()), 0);
    for (std::size_t i = 0; i < pages; ++i) {
        const bool inside = (i >= 9 && i <= 39) || i == 1;
        EXPECT_EQ(bool(resident[i] & 1), inside) << "page " << i;
    }
    ::munmap(mapped, pages * page);
}
#endif

} // namespace
} // namespace talvinor::text

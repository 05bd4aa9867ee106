#include "text/large_text.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace talvinor::text {

namespace {

constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;

} // namespace

void preferHugePages(void* data, std::size_t size) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = (start + size) & ~(hugePage - 1);
    // A refusal (no huge pages in this kernel, memory that is not the process's own heap)
    // only means the pages come one by one, as without the advice.
    if (size >= hugePage && first < end)
        (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

void takeMemoryNow(void* data, std::size_t size) noexcept {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    static const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + size) & ~(page - 1);
    // A refusal (an older system) only means the pages come as they are written.
    if (page > 0 && first < end)
        (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

void reserveLarge(std::string& text, std::size_t size) {
    if (size <= text.capacity())
        return;
    text.reserve(size);
    // What the text already holds is touched; the rest is not.
    preferHugePages(text.data() + text.size(), text.capacity() - text.size());
}

} // namespace talvinor::text

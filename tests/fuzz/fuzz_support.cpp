// What every fuzzer links: an operator new that counts the bytes in use and their peak, so that
// a target can hold the memory of one input against the input's size, and a scratch folder.
#include "fuzz_support.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <system_error>

namespace talvinor::fuzz {
namespace {

std::atomic<std::size_t> g_bytesInUse{0};
std::atomic<std::size_t> g_peakBytes{0};
// Room before each block for its size, keeping the block aligned for any type.
constexpr std::size_t allocationHeader = alignof(std::max_align_t);

} // namespace

void* countedAllocate(std::size_t size) noexcept {
    auto* block = static_cast<unsigned char*>(std::malloc(size + allocationHeader));
    if (!block)
        return nullptr;
    *reinterpret_cast<std::size_t*>(block) = size;
    const auto now = g_bytesInUse.fetch_add(size) + size;
    auto peak = g_peakBytes.load();
    while (now > peak && !g_peakBytes.compare_exchange_weak(peak, now)) {
    }
    return block + allocationHeader;
}

void countedFree(void* pointer) noexcept {
    if (!pointer)
        return;
    auto* block = static_cast<unsigned char*>(pointer) - allocationHeader;
    g_bytesInUse.fetch_sub(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

MemoryUse::MemoryUse() : m_before(g_bytesInUse.load()) {
    g_peakBytes = m_before;
}

std::size_t MemoryUse::peak() const {
    const std::size_t peak = g_peakBytes.load();
    return peak > m_before ? peak - m_before : 0;
}

void MemoryUse::checkWithin(std::size_t bytesPerUnit, std::size_t units, std::size_t fixed,
                            const char* what) const {
    const std::size_t used = peak();
    if (used > fixed + bytesPerUnit * units)
        fail(what, std::to_string(used) + " bytes for " + std::to_string(units) + " units, bound " +
                       std::to_string(fixed + bytesPerUnit * units));
}

std::size_t largeInputLimit(std::size_t bound) {
    static const std::size_t asked = [] {
        const char* text = std::getenv("TALVINOR_FUZZ_LARGE");
        return text ? std::size_t(std::strtoull(text, nullptr, 10)) : SIZE_MAX;
    }();
    return std::min(bound, asked);
}

const std::filesystem::path& workFolder() {
    // Never destroyed: the clean-up at exit still needs it after static objects are gone.
    static const std::filesystem::path* const folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "talvinor-fuzz-XXXXXX").string();
        check(mkdtemp(pattern.data()) != nullptr, "a temporary folder");
        auto* made = new std::filesystem::path(pattern);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(workFolder(), ec);
        });
        return made;
    }();
    return *folder;
}

} // namespace talvinor::fuzz

namespace {
void* allocateOrThrow(std::size_t size) {
    if (void* p = talvinor::fuzz::countedAllocate(size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return talvinor::fuzz::countedAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return talvinor::fuzz::countedAllocate(size);
}
void operator delete(void* p) noexcept {
    talvinor::fuzz::countedFree(p);
}
void operator delete[](void* p) noexcept {
    talvinor::fuzz::countedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    talvinor::fuzz::countedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    talvinor::fuzz::countedFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    talvinor::fuzz::countedFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    talvinor::fuzz::countedFree(p);
}

#include "support/counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace talvinor::test {
namespace {

std::atomic<std::size_t> g_bytesInUse{0};
std::atomic<std::size_t> g_peakBytes{0};
// Room before each block for its size, keeping the block aligned for any type.
constexpr std::size_t allocationHeader = alignof(std::max_align_t);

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

void* allocateOrThrow(std::size_t size) {
    if (void* p = countedAllocate(size))
        return p;
    throw std::bad_alloc();
}

} // namespace

PeakMemory::PeakMemory() : m_before(g_bytesInUse.load()) {
    g_peakBytes = m_before;
}

std::size_t PeakMemory::peak() const {
    const std::size_t peak = g_peakBytes.load();
    return peak > m_before ? peak - m_before : 0;
}

} // namespace talvinor::test

using talvinor::test::allocateOrThrow;
using talvinor::test::countedAllocate;
using talvinor::test::countedFree;

void* operator new(std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return countedAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return countedAllocate(size);
}
void operator delete(void* p) noexcept {
    countedFree(p);
}
void operator delete[](void* p) noexcept {
    countedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    countedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    countedFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    countedFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    countedFree(p);
}

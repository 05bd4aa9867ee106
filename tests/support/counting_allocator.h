#pragma once

#include <cstddef>

namespace talvinor::test {

// Linked into a test program (talvinor_counting_allocator, or counting_allocator.cpp in a
// fuzzer), it replaces operator new and delete with ones that count the bytes in use and their
// peak, so that a test can hold the memory one call takes against the size of its input. On
// Windows the program must carry its C++ library (-static-libstdc++): a DLL keeps its own
// allocator, and a string it allocated would be freed by ours.

// The peak of the bytes in use while it lives, above what was in use when it began. One at a
// time: each resets the peak.
class PeakMemory {
public:
    PeakMemory();
    std::size_t peak() const;

private:
    std::size_t m_before;
};

} // namespace talvinor::test

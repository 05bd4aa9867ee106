#pragma once

#include <cstddef>
#include <string>

namespace talvinor::text {

// Asks the system to back the untouched memory of [data, data + size) with huge pages where it
// offers them (Linux's transparent huge pages), so that filling it costs one page fault per
// 2 MB rather than one per 4 KB. Only the whole 2 MB pages inside the range are asked for; a
// range without one, or a system without huge pages, is left as it is.
void preferHugePages(void* data, std::size_t size) noexcept;

// Asks the system for the memory of [data, data + size) now, as writing it would (Linux's
// MADV_POPULATE_WRITE, on the whole pages inside the range), so that a thread can take the page
// faults of memory another thread fills later; elsewhere, or on an older system, the pages come
// as they are written.
void takeMemoryNow(void* data, std::size_t size) noexcept;

// Reserves room for at least `size` bytes in the text, the large part of it on huge pages (see
// above): a report at 10^6 items fills some 50 MB of texts, most of it in a few large ones.
void reserveLarge(std::string& text, std::size_t size);

} // namespace talvinor::text

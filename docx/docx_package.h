#pragma once

#include "ooxml/zip_archive.h"

#include <cstddef>
#include <cstdint>

namespace talvinor::docx {

// A package that cannot be read or written; the message says which and why. One type with the
// container's own errors, so that a caller catches both alike.
using DocxError = ooxml::zip::ArchiveError;

// Departure: a template is read within bounds (zip bombs, huge parts).
// What reading a package from outside may cost at most: the container's limits, and the size
// of one XML part that is read or rewritten. A part is scanned, never parsed into a tree: the
// scan holds 4 bytes per open element, and a rewrite splices its changes into one copy that
// may grow no larger than the limit. The costliest shapes (tiny elements, whitespace-only
// text, deep nesting, a shown result of many runs) take at most 2.5 bytes per byte of the
// XML parts, the parts themselves included; partMemoryFactor is the bound the tests hold them
// to. A settings part and a document part of 4 MB each stay near 21 MB.
struct PackageLimits : ooxml::zip::ReadLimits {
    std::uint64_t maxXmlBytes = 4u << 20; // a part read, and a part rewritten
};
inline constexpr std::size_t partMemoryFactor = 3;

} // namespace talvinor::docx

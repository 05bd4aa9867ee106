#pragma once

#include "ooxml/zip_archive.h"

#include <cstdint>

namespace talvinor::automation::docx {

// A package that cannot be read or written; the message says which and why. One type with the
// container's own errors, so that a caller catches both alike.
using DocxError = ooxml::zip::ArchiveError;

// Departure: a template is read within bounds (zip bombs, huge parts).
// What reading a package from outside may cost at most: the container's limits, and the
// size of one XML part that is parsed. A parsed part takes up to sixteen times its size (a
// 64-byte node for each "<a/>"), and the settings part stays parsed while a document part is:
// 4 MB each keeps a hostile template near 150 MB, where a real one's parts hold kilobytes.
struct PackageLimits : ooxml::zip::ReadLimits {
    std::uint64_t maxXmlBytes = 4u << 20;
};

} // namespace talvinor::automation::docx

#pragma once

#include "reports/zip_archive.h"

#include <cstdint>

namespace talvinor::reports::docx {

// A package that cannot be read or written; the message says which and why. One type with the
// container's own errors, so that a caller catches both alike.
using DocxError = zip::ArchiveError;

// What reading a package from outside may cost at most: the container's limits, and the
// size of one XML part that is parsed.
struct PackageLimits : zip::ReadLimits {
    std::uint64_t maxXmlBytes = 16u << 20;
};

} // namespace talvinor::reports::docx

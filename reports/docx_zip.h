#pragma once

#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talvinor::reports::docx {

// A package that cannot be read or written; the message says which and why.
class DocxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One entry of a ZIP container, held uncompressed.
struct ZipEntry {
    std::string name;        // as stored; a folder entry ends with '/'
    std::string bytes;       // the uncompressed content
    bool deflated = true;    // Deflate, or stored as it is
    std::time_t modified{0}; // the entry's time; 0 takes the time of writing
};

// What reading a package from outside may cost at most. A hostile package (a zip bomb, a
// central directory with millions of entries) is refused before it can exhaust memory.
struct PackageLimits {
    std::uint64_t maxPackageBytes = 32u << 20; // the file itself
    std::size_t maxEntries = 1000;
    std::uint64_t maxEntryBytes = 64u << 20; // one entry, uncompressed
    std::uint64_t maxTotalBytes = 96u << 20; // all entries, uncompressed
    std::uint64_t maxXmlBytes = 16u << 20;   // one XML part that is parsed
};

// Reads every entry of the container within the limits. The uncompressed sizes are enforced
// while inflating, so a central directory that understates them does not get past. Throws
// DocxError naming `what` (the file) on a malformed, damaged or oversized container.
std::vector<ZipEntry> readZip(std::string_view container, const PackageLimits& limits,
                              std::string_view what);

// The container with the entries in the given order, each Deflate-compressed or stored.
// Throws DocxError when the ZIP library refuses.
std::string writeZip(const std::vector<ZipEntry>& entries);

} // namespace talvinor::reports::docx

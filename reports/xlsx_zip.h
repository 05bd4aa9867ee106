#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talvinor::reports::xlsx {

struct ZipEntry {
    std::string name;
    std::string data;
};

// A ZIP archive of the entries, in their order and with no directory entries, built in memory.
// Every entry is Deflate-compressed at the given level (1 to 9) and dated 1 January 1980, so
// the same entries always give the same bytes. Throws WorkbookError when libzip fails.
std::string zipArchive(const std::vector<ZipEntry>& entries, int level);

} // namespace talvinor::reports::xlsx

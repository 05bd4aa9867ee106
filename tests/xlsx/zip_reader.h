#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace talvinor::test {

struct ZipEntryRead {
    std::string name;
    std::uint16_t method = 0; // ZIP compression method
    std::time_t mtime = 0;
    std::string data; // uncompressed
};

// The entries of a ZIP archive held in memory, in archive order, read with libzip. Fails the
// current test (and returns what it could read) when the archive is unreadable.
std::vector<ZipEntryRead> readZip(const std::string& archive);

// The uncompressed data of one named entry; empty when there is none.
std::string zipEntry(const std::string& archive, const std::string& name);

} // namespace talvinor::test

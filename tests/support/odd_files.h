#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace talvinor::test {

// Things that stand at a name and are no regular file, as another program may leave them where
// a data file or the working file is expected. POSIX only.
struct OddFile {
    const char* name;
    // Makes the thing at the given name.
    std::function<void(const std::filesystem::path&)> make;
    // What the window's box says it is.
    const char* reason;
};

// A FIFO, a link to a device that never ends (/dev/zero) and one that is always empty
// (/dev/null), a socket, and a link to a file of the kernel's that waits (/proc/kmsg); a folder
// is apart, since the working file treats it otherwise.
std::vector<OddFile> oddFiles();

// Opens the FIFO for reading and writing, so that a program that opened it to read would not
// wait for a writer; the descriptor is closed with the object.
class HeldFifo {
public:
    explicit HeldFifo(const std::filesystem::path& fifo);
    ~HeldFifo();
    HeldFifo(const HeldFifo&) = delete;
    HeldFifo& operator=(const HeldFifo&) = delete;

private:
    int m_fd;
};

} // namespace talvinor::test

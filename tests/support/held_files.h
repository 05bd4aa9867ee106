#pragma once

#include <filesystem>
#include <vector>

namespace talvinor::test {

// Files held as another copy of the program holds the temporary file it is writing, in
// whatever PID namespace or on whatever machine it runs: on POSIX a child process keeps each
// open with an exclusive lock of its open file description (F_OFD_SETLK), on Windows each is
// open without sharing. Files that do not exist are made. Held until release() or the end.
class HeldFiles {
public:
    explicit HeldFiles(std::vector<std::filesystem::path> files);
    ~HeldFiles();
    HeldFiles(const HeldFiles&) = delete;
    HeldFiles& operator=(const HeldFiles&) = delete;

    void release();

private:
#ifdef _WIN32
    std::vector<void*> m_handles;
#else
    int m_child = -1; // the holder's process id
    int m_stop = -1;  // closing it lets the holder end
#endif
};

} // namespace talvinor::test

#include "support/held_files.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace talvinor::test {

#ifdef _WIN32

HeldFiles::HeldFiles(std::vector<std::filesystem::path> files) {
    for (const auto& file : files) {
        HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            release();
            throw std::runtime_error("cannot hold " + file.string());
        }
        m_handles.push_back(handle);
    }
}

void HeldFiles::release() {
    for (void* handle : m_handles)
        CloseHandle(HANDLE(handle));
    m_handles.clear();
}

#else

HeldFiles::HeldFiles(std::vector<std::filesystem::path> files) {
    int ready[2];
    int stop[2];
    if (::pipe(ready) != 0)
        throw std::runtime_error("no pipe");
    if (::pipe(stop) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        throw std::runtime_error("no pipe");
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(stop[1]);
        for (const auto& file : files) {
            const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            struct flock lock{};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0)
                ::_exit(1);
        }
        const char held = 'h';
        if (::write(ready[1], &held, 1) != 1)
            ::_exit(1);
        char ignored;
        while (::read(stop[0], &ignored, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    m_child = child;
    m_stop = stop[1];
    char held = 0;
    const bool holding = child > 0 && ::read(ready[0], &held, 1) == 1;
    ::close(ready[0]);
    if (!holding) {
        release();
        throw std::runtime_error("the files could not be held");
    }
}

void HeldFiles::release() {
    if (m_stop >= 0)
        ::close(m_stop);
    m_stop = -1;
    if (m_child > 0)
        ::waitpid(m_child, nullptr, 0);
    m_child = -1;
}

#endif

HeldFiles::~HeldFiles() {
    release();
}

} // namespace talvinor::test

#include "support/odd_files.h"

#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace talvinor::test {

namespace fs = std::filesystem;

namespace {

void makeFifo(const fs::path& at) {
    if (::mkfifo(at.c_str(), 0644) != 0)
        throw std::runtime_error("mkfifo " + at.string() + ": " + std::strerror(errno));
}

// A socket bound to the name; its descriptor is closed at once, the name stays.
void makeSocket(const fs::path& at) {
    // A socket's name is short: bound from its folder, by its file name alone.
    const std::string name = at.filename().string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket name too long: " + name);
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const auto previous = fs::current_path();
    fs::current_path(at.parent_path().empty() ? previous : fs::absolute(at).parent_path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const int bound =
        fd < 0 ? -1 : ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    fs::current_path(previous);
    if (bound != 0)
        throw std::runtime_error("bind " + at.string() + ": " + std::strerror(error));
}

} // namespace

std::vector<OddFile> oddFiles() {
    return {
        {"a FIFO", makeFifo, "это не обычный файл, а именованный канал (FIFO)"},
        {"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
         "это не обычный файл, а устройство"},
        {"a link to /dev/null", [](const fs::path& at) { fs::create_symlink("/dev/null", at); },
         "это не обычный файл, а устройство"},
        {"a socket", makeSocket, "это не обычный файл, а сокет"},
        // Regular by its type, but a read waits for the kernel's next message: never opened.
        {"a link to /proc/kmsg", [](const fs::path& at) { fs::create_symlink("/proc/kmsg", at); },
         "это не обычный файл, а файл системы (/proc, /sys)"},
    };
}

HeldFifo::HeldFifo(const fs::path& fifo) : m_fd(::open(fifo.c_str(), O_RDWR | O_CLOEXEC)) {
    if (m_fd < 0)
        throw std::runtime_error("open " + fifo.string() + ": " + std::strerror(errno));
}

HeldFifo::~HeldFifo() {
    ::close(m_fd);
}

} // namespace talvinor::test
